#pragma once
// The main window on Win32: a modal dialog made from template 102 (dialog_template.h), around the
// handlers (CPelimorvantConfigurationDlg) and their host. The dialog manager does the keyboard (Tab in
// template order, Enter as the default button Exit, Esc as cancel); the window routes the controls'
// notifications to the control layer, the poll timer's WM_TIMER to OnTimer, the work the worker and the
// port watcher post to it (a message of its own), and the system menu's About item (also F1).
#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "ui/dialog_host.h"
#include "ui/main_dialog.h"
#include "ui/win32/posted_work.h"
#include "ui/win32/signal_check_window.h"
#include "ui/win32/win32_controls.h"

namespace ui::win32 {

class MainWindow : public DialogHost, public CPelimorvantConfigurationDlg {
  public:
    MainWindow(HINSTANCE instance, serial::SerialPort& link, device::DeviceState& state);
    ~MainWindow() override;

    // Shows the window and runs it until it ends; IDOK after Exit, IDCANCEL after Esc or the close box.
    INT_PTR run();
    HWND window() const { return m_window; }
    void showAbout();

    // DialogHost
    Win32Controls& controls() override { return *m_controls; }
    const Win32Controls& controls() const override { return *m_controls; }
    void setCaption(std::string_view caption) override;
    void repaintNow() override;
    void setBusy(bool busy) override;
    void showError(std::string_view caption, std::string_view text) override;
    void showNotice(NoticeKind kind, std::string_view caption, std::string_view text) override;
    void closeNotice() override;
    void endDialog(bool accepted) override;
    void ask(const Question& question, std::function<void(bool)> answered) override;
    int focusedControl() const override;
    void focusControl(int id) override;
    void focusWindow() override;
    void startPollTimer(int periodMs) override;
    void stopPollTimer() override;
    std::unique_ptr<OneShotTimer> makeTimer(std::function<void()> fire) override;
    void post(std::function<void()> work) override;
    std::string chooseFileToSave(const FileChoice& choice) override;
    std::string chooseFileToOpen(const FileChoice& choice) override;
    std::string rememberedFolder() const override;
    void rememberFolder(const std::string& folder) override;
    std::string chooseFromHistory(const HistoryListing& listing) override;
    bool askToSendEntryAnyway(std::string_view caption, std::string_view text, std::string_view send,
                              std::string_view cancel) override;
    SignalCheckView* signalCheckWindow(std::function<void(unsigned)> started,
                                       std::function<void(unsigned)> stopped) override;

  private:
    class Timer;
    // The one-shot timers alive, by their WM_TIMER ids, and the window they run on. Shared with the
    // timers: the handlers' timers are members of the base class, which ends after this one's members.
    struct TimerList {
        HWND window = nullptr;
        std::vector<Timer*> timers;
    };
    static INT_PTR CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK keyFilter(int code, WPARAM wParam, LPARAM lParam);
    void askForAbout();
    INT_PTR handle(UINT message, WPARAM wParam, LPARAM lParam);
    void initDialog(HWND window);
    void runPosted();
    void showContextMenu(LPARAM at);
    // A command of the context menu or the system menu's About; false for one the window does not have.
    bool runMenuCommand(int command);

    HINSTANCE m_instance;
    HWND m_window = nullptr;
    std::unique_ptr<Win32Controls> m_controls;
    HICON m_icon = nullptr;
    HICON m_smallIcon = nullptr;
    bool m_busy = false;
    HWND m_question = nullptr;  // the question open over the window, if any
    HHOOK m_keyFilter = nullptr;  // sees the keys of the window's dialog loop: F1
    bool m_aboutAsked = false;    // the About box is asked for or open: F1 and its help request are one
    UINT_PTR m_nextTimerId;
    std::shared_ptr<TimerList> m_timerList = std::make_shared<TimerList>();
    std::unique_ptr<SignalCheckWindow> m_signalCheckWindow;  // made when first opened

    // Work posted from other threads, run on the window's thread.
    PostedWork m_posted;
};

}  // namespace ui::win32
