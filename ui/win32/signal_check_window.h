#pragma once
// The signal check window on Win32: a modeless dialog made in memory (signalCheckTemplate) over the main
// window, the panel of the toolkit-free handlers (ui/signal_check_handler.h). It draws the plot with GDI
// (signal_plot_gdi.h), chooses the report's folder in the system's folder chooser, and hides itself when
// closed (a running check stops), to be shown again from the context menu.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/signal_check_handler.h"
#include "ui/signal_check_view.h"
#include "ui/signal_plot_data.h"

namespace ui::win32 {

class SignalCheckWindow : public SignalCheckView, private SignalCheckPanel {
  public:
    SignalCheckWindow(HINSTANCE instance, HWND owner, int uiLanguage, std::function<void(unsigned)> started,
                      std::function<void(unsigned)> stopped);
    ~SignalCheckWindow() override;
    SignalCheckWindow(const SignalCheckWindow&) = delete;
    SignalCheckWindow& operator=(const SignalCheckWindow&) = delete;

    HWND window() const { return m_window; }

    // SignalCheckView
    void setUnit(const SignalCheckUnit& unit) override { m_handlers.setUnit(unit); }
    void connectionEnded() override { m_handlers.connectionEnded(); }
    unsigned recordingMask() const override { return m_handlers.recordingMask(); }
    void addTick(const device::TickResult& tick) override { m_handlers.addTick(tick); }
    void bringToFront() override;

  private:
    static INT_PTR CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR handle(UINT message, WPARAM wParam, LPARAM lParam);
    void fitWorkArea();
    void layOut();
    void drawPlot(const DRAWITEMSTRUCT& item);
    void chooseFolderAndSave();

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
    void checkStarted(unsigned mask) override { m_started(mask); }
    void checkStopped(unsigned mask) override { m_stopped(mask); }

    SignalCheckHandlers m_handlers;
    std::function<void(unsigned)> m_started;
    std::function<void(unsigned)> m_stopped;
    HWND m_window = nullptr;
    HFONT m_fixedFont = nullptr;
    std::string m_units[device::AXIS_COUNT];
    std::vector<AxisPlot> m_plots;
};

}  // namespace ui::win32
