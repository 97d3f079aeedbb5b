#pragma once
// The signal check window in Qt Widgets: the axes to check (those in use with an analogue encoder),
// Start, Stop, Save, the live plot, the progress and, after Stop, the summary. Its handlers are the
// toolkit's free ones (ui/signal_check_handler.h); this is their panel. It talks to no device: the main
// window feeds it the values of each poll tick (addTick) and, while it records, asks the device for the
// amplitudes of the axes it names (recordingMask), ticking their amplitude boxes on checkStarted and
// restoring them on checkStopped.
#include <QDialog>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "device/poll.h"
#include "device/signal_check.h"
#include "ui/signal_check_handler.h"
#include "ui/signal_check_view.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace ui {

class SignalPlot;

class SignalCheckDialog : public QDialog, public SignalCheckView, private SignalCheckPanel {
    Q_OBJECT
  public:
    SignalCheckDialog(int uiLanguage, QWidget* parent);
    ~SignalCheckDialog() override;

    // SignalCheckView
    void setUnit(const SignalCheckUnit& unit) override { m_handlers.setUnit(unit); }
    unsigned recordingMask() const override { return m_handlers.recordingMask(); }
    void addTick(const device::TickResult& tick) override { m_handlers.addTick(tick); }
    void connectionEnded() override { m_handlers.connectionEnded(); }
    void bringToFront() override;

    bool running() const { return m_handlers.running(); }

    // What the buttons do.
    void start() { m_handlers.start(); }
    void stop() { m_handlers.stop(); }
    void chooseDirectoryAndSave();
    // Writes the report into `directory`; false with the reason shown when it failed.
    bool saveTo(const QString& directory) { return m_handlers.saveTo(directory.toStdString()); }

    unsigned chosenAxes() const { return tickedAxes(); }
    void chooseAxes(unsigned mask);
    const device::SignalRecorder* recorder() const { return m_handlers.recorder(); }
    QString statusText() const;
    QString summaryText() const;
    SignalPlot* plot() const { return m_plot; }
    QPushButton* button(int textIndex) const;  // SCT_START, SCT_STOP or SCT_SAVE
    // The files the last successful Save wrote.
    const std::vector<std::string>& savedFiles() const { return m_handlers.savedFiles(); }

  signals:
    // Also the panel's (SignalCheckPanel): the handlers emit them.
    void checkStarted(unsigned mask);
    void checkStopped(unsigned mask);

  public slots:
    void reject() override;  // Esc

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    // SignalCheckPanel
    unsigned tickedAxes() const override;
    void tickAxes(unsigned mask) override;
    void enableAxes(unsigned mask) override;
    void enableButtons(bool start, bool stop, bool save) override;
    void setStatus(const std::string& text) override;
    void setSummary(const std::string& text) override;
    void resetPlot(unsigned mask, const std::string unit[device::AXIS_COUNT]) override;
    void refreshPlot(const device::SignalRecorder& recorder) override;
    std::string plotPng(const device::SignalRecorder& recorder, const std::string unit[device::AXIS_COUNT],
                        std::string& error) override;

    QString text(int index) const;

    SignalCheckHandlers m_handlers;
    QCheckBox* m_axisBox[device::AXIS_COUNT];
    QPushButton* m_start;
    QPushButton* m_stop;
    QPushButton* m_save;
    QLabel* m_status;
    SignalPlot* m_plot;
    QPlainTextEdit* m_summary;
};

}  // namespace ui
