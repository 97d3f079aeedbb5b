#pragma once
// The signal check window: the axes to check (those in use with an analogue encoder), Start, Stop,
// Save, the live plot, the progress and, after Stop, the summary. It talks to no device: the main
// window feeds it the values of each poll tick (addTick) and, while it records, asks the device for
// the amplitudes of the axes it names (recordingMask), ticking their amplitude boxes on checkStarted
// and restoring them on checkStopped.
#include <QDialog>
#include <QString>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>

#include "device/poll.h"
#include "device/signal_check.h"
#include "device/signal_report.h"
#include "ui/signal_check_view.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace ui {

class SignalPlot;

class SignalCheckDialog : public QDialog, public SignalCheckView {
    Q_OBJECT
  public:
    SignalCheckDialog(int uiLanguage, QWidget* parent);
    ~SignalCheckDialog() override;

    // SignalCheckView
    void setUnit(const SignalCheckUnit& unit) override;
    unsigned recordingMask() const override { return m_running ? m_recorder->setup().axisMask : 0u; }
    void addTick(const device::TickResult& tick) override;
    void connectionEnded() override;
    void bringToFront() override;

    bool running() const { return m_running; }

    // What the buttons do.
    void start();
    void stop();
    void chooseDirectoryAndSave();
    // Writes the report into `directory`; false with the reason shown when it failed.
    bool saveTo(const QString& directory);

    unsigned chosenAxes() const;
    void chooseAxes(unsigned mask);
    const device::SignalRecorder* recorder() const { return m_recorder.get(); }
    QString statusText() const;
    QString summaryText() const;
    SignalPlot* plot() const { return m_plot; }
    QPushButton* button(int textIndex) const;  // SCT_START, SCT_STOP or SCT_SAVE
    // The files the last successful Save wrote.
    const std::vector<std::string>& savedFiles() const { return m_saved; }

  signals:
    void checkStarted(unsigned mask);
    void checkStopped(unsigned mask);

  public slots:
    void reject() override;  // Esc

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QString text(int index) const;
    void updateControls();
    void showProgress();
    device::SignalReportInfo reportInfo() const;
    void finish(int statusTextIndex);

    int m_language;
    SignalCheckUnit m_unit;
    bool m_connected = false;
    bool m_running = false;
    QCheckBox* m_axisBox[device::AXIS_COUNT];
    QPushButton* m_start;
    QPushButton* m_stop;
    QPushButton* m_save;
    QLabel* m_status;
    SignalPlot* m_plot;
    QPlainTextEdit* m_summary;
    std::unique_ptr<device::SignalRecorder> m_recorder;
    SignalCheckUnit m_recordedUnit;  // the unit as it was when the check started
    std::chrono::steady_clock::time_point m_startedAt;
    std::tm m_startedLocal{};
    QString m_lastDirectory;
    std::vector<std::string> m_saved;
};

}  // namespace ui
