#pragma once
// The signal check window's handlers, without a toolkit: the recording (which axes, started and stopped
// by the user, by a full recorder or by the end of the connection), the texts, the verdict and the
// report. A window toolkit draws the window (ui/qt/signal_check_dialog, ui/win32/signal_check_window)
// and reaches its controls only through SignalCheckPanel; the plot it draws from ui/signal_plot_data.h.
#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "device/poll.h"
#include "device/signal_check.h"
#include "device/signal_report.h"
#include "ui/signal_check_view.h"

namespace ui {

// What the handlers ask of the window around them. Texts are UTF-8.
class SignalCheckPanel {
  public:
    virtual ~SignalCheckPanel() = default;
    // The axis boxes: those ticked (bit i: axis i), ticked as `mask` says, enabled as `mask` says.
    virtual unsigned tickedAxes() const = 0;
    virtual void tickAxes(unsigned mask) = 0;
    virtual void enableAxes(unsigned mask) = 0;
    virtual void enableButtons(bool start, bool stop, bool save) = 0;
    virtual void setStatus(const std::string& text) = 0;
    virtual void setSummary(const std::string& text) = 0;
    // The plot starts over with the axes of `mask`; brought up to date with the recorder.
    virtual void resetPlot(unsigned mask, const std::string unit[device::AXIS_COUNT]) = 0;
    virtual void refreshPlot(const device::SignalRecorder& recorder) = 0;
    // The report's picture as PNG bytes; empty on failure, with the reason in `error`.
    virtual std::string plotPng(const device::SignalRecorder& recorder,
                                const std::string unit[device::AXIS_COUNT], std::string& error) = 0;
    // The main window's side: the check began (its amplitude boxes are ticked) or ended.
    virtual void checkStarted(unsigned mask) = 0;
    virtual void checkStopped(unsigned mask) = 0;
};

class SignalCheckHandlers {
  public:
    SignalCheckHandlers(int uiLanguage, SignalCheckPanel& panel);
    ~SignalCheckHandlers();

    // What the main window tells (SignalCheckView).
    void setUnit(const SignalCheckUnit& unit);
    void connectionEnded();
    unsigned recordingMask() const { return m_running ? m_recorder->setup().axisMask : 0u; }
    void addTick(const device::TickResult& tick);

    // The user's doing: an axis box ticked or not, Start, Stop, the window closed (a check nobody sees
    // would go on ticking the amplitude boxes: closing stops it).
    void axesChanged();
    void start();
    void stop();
    void closing() { stop(); }
    // Writes the report into `directory`; false with the reason shown when it failed.
    bool saveTo(const std::string& directory);

    bool running() const { return m_running; }
    const device::SignalRecorder* recorder() const { return m_recorder.get(); }
    // The files the last successful Save wrote.
    const std::vector<std::string>& savedFiles() const { return m_saved; }
    const std::string& lastDirectory() const { return m_lastDirectory; }
    std::string text(int index) const;

  private:
    void updateControls();
    void showProgress();
    void finish(int statusTextIndex);
    device::SignalReportInfo reportInfo() const;

    int m_language;
    SignalCheckPanel& m_panel;
    SignalCheckUnit m_unit;
    bool m_connected = false;
    bool m_running = false;
    std::unique_ptr<device::SignalRecorder> m_recorder;
    SignalCheckUnit m_recordedUnit;  // the unit as it was when the check started
    std::chrono::steady_clock::time_point m_startedAt;
    std::tm m_startedLocal{};
    std::string m_lastDirectory;
    std::vector<std::string> m_saved;
};

// The name of a unit index ("mm"); empty for one the device does not have.
std::string signalUnitName(int dim);

}  // namespace ui
