#include "ui/win32/win32_window.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>

#include "device/settings_folder.h"
#include "ui/control_ids.h"
#include "ui/resources_ids.h"
#include "ui/settings_files_texts.h"
#include "ui/signal_check_texts.h"
#include "ui/texts.h"
#include "ui/win32/dialog_template.h"
#include "ui/win32/history_dialog.h"
#include "ui/win32/question_dialog.h"

namespace ui::win32 {

namespace {

// Work posted from another thread is waiting (WM_APP + 1); the one-shot timers count up from here, above
// the poll timer's id.
constexpr UINT WM_POSTED_WORK = WM_APP + 1;
// The About box asked for by F1, opened from the window's loop.
constexpr UINT WM_SHOW_ABOUT = WM_APP + 2;
// The window whose dialog loop the key filter watches (one per thread; the program has one).
thread_local MainWindow* keyFilterWindow = nullptr;
constexpr UINT_PTR FIRST_ONE_SHOT_TIMER = 100;
constexpr UINT_PTR ABOUT_COMMAND = id::ABOUT_COMMAND_ID;

INT_PTR CALLBACK aboutProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                EndDialog(window, LOWORD(wParam));
                return TRUE;
            }
            break;
        default:
            break;
    }
    return FALSE;
}

// The window's size in pixels, frame and title bar included, with the dialog font at `points`: its dialog
// units turned into pixels as the dialog manager does (the font's height, and the average width of the
// Latin letters).
SIZE windowSize(const Template& t, int points) {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    HFONT font =
        CreateFontW(-MulDiv(points, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                    OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"MS Shell Dlg");
    HGDIOBJ previous = SelectObject(screen, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(screen, &metrics);
    static constexpr wchar_t LETTERS[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE letters{};
    GetTextExtentPoint32W(screen, LETTERS, 52, &letters);
    SelectObject(screen, previous);
    DeleteObject(font);
    ReleaseDC(nullptr, screen);
    const int baseX = (letters.cx / 26 + 1) / 2;
    const int baseY = metrics.tmHeight;
    RECT r{0, 0, MulDiv(t.w, baseX, 4), MulDiv(t.h, baseY, 8)};
    AdjustWindowRectEx(&r, t.style & ~0xFFFFu, FALSE, t.exStyle);
    return {r.right - r.left, r.bottom - r.top};
}

// The dialog font: 8 points, smaller where the window would not fit the screen's work area (a small
// screen at a high DPI), down to MIN_DIALOG_FONT_POINTS.
int fittingFontPoints(const Template& t) {
    RECT work{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
        return DIALOG_FONT_POINTS;
    for (int points = DIALOG_FONT_POINTS; points > MIN_DIALOG_FONT_POINTS; --points) {
        const SIZE size = windowSize(t, points);
        if (size.cx <= work.right - work.left && size.cy <= work.bottom - work.top)
            return points;
    }
    return MIN_DIALOG_FONT_POINTS;
}

}  // namespace

// A one-shot timer of the window: a WM_TIMER id of its own while it runs. It may outlive the window
// (the handlers' timers end with the window's base class): what it needs of the window is the list.
class MainWindow::Timer : public OneShotTimer {
  public:
    Timer(std::shared_ptr<TimerList> list, UINT_PTR id, std::function<void()> fire)
        : m_list(std::move(list)), m_id(id), m_fire(std::move(fire)) {
        m_list->timers.push_back(this);
    }
    ~Timer() override {
        stop();
        auto& timers = m_list->timers;
        timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
    }
    void start(int ms) override {
        if (m_list->window != nullptr)
            SetTimer(m_list->window, m_id, static_cast<UINT>(std::max(1, ms)), nullptr);
    }
    void stop() override {
        if (m_list->window != nullptr)
            KillTimer(m_list->window, m_id);
    }
    UINT_PTR id() const { return m_id; }
    void fire() {
        stop();
        m_fire();
    }

  private:
    std::shared_ptr<TimerList> m_list;
    UINT_PTR m_id;
    std::function<void()> m_fire;
};

MainWindow::MainWindow(HINSTANCE instance, serial::SerialPort& link, device::DeviceState& state)
    : CPelimorvantConfigurationDlg(*this, link, state), m_instance(instance), m_nextTimerId(FIRST_ONE_SHOT_TIMER) {}

MainWindow::~MainWindow() {
    stopThreads();
    m_posted.close();
}

INT_PTR MainWindow::run() {
    // The controls' objects for screen readers go to other processes through COM (win32_accessible.h).
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&classes);
    Template main = mainTemplate();
    main.fontPoints = fittingFontPoints(main);
    const std::vector<std::uint32_t> bytes = alignedTemplateBytes(main);
    // F1 reaches the control with the keyboard focus, not the window: the dialog loop's messages are
    // looked at before they go there.
    keyFilterWindow = this;
    m_keyFilter = SetWindowsHookExW(WH_MSGFILTER, keyFilter, nullptr, GetCurrentThreadId());
    const INT_PTR result =
        DialogBoxIndirectParamW(m_instance, reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), nullptr, dialogProc,
                                reinterpret_cast<LPARAM>(this));
    if (m_keyFilter != nullptr)
        UnhookWindowsHookEx(m_keyFilter);
    m_keyFilter = nullptr;
    keyFilterWindow = nullptr;
    m_posted.close();
    if (SUCCEEDED(com))
        CoUninitialize();
    return result;
}

// F1 in the main window's dialog loop (not in the About box's or a message box's) asks for the About box.
LRESULT CALLBACK MainWindow::keyFilter(int code, WPARAM wParam, LPARAM lParam) {
    MainWindow* self = keyFilterWindow;
    const auto* message = reinterpret_cast<const MSG*>(lParam);
    // The signal check window is modeless: its keys (Tab, Esc) go through its own dialog handling.
    if (code == MSGF_DIALOGBOX && self != nullptr && self->m_signalCheckWindow != nullptr) {
        HWND check = self->m_signalCheckWindow->window();
        if (check != nullptr && (message->hwnd == check || IsChild(check, message->hwnd)) &&
            IsDialogMessageW(check, const_cast<MSG*>(message)))
            return TRUE;
    }
    if (code == MSGF_DIALOGBOX && self != nullptr && self->m_window != nullptr &&
        message->message == WM_KEYDOWN && message->wParam == VK_F1 &&
        (message->hwnd == self->m_window || IsChild(self->m_window, message->hwnd))) {
        self->askForAbout();
        return TRUE;  // taken
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void MainWindow::askForAbout() {
    if (!m_aboutAsked && m_window != nullptr)
        m_aboutAsked = PostMessageW(m_window, WM_SHOW_ABOUT, 0, 0) != FALSE;
}

INT_PTR CALLBACK MainWindow::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<MainWindow*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->initDialog(window);
        return FALSE;  // the handlers have put the focus on Exit themselves
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, DWLP_USER));
    return self != nullptr ? self->handle(message, wParam, lParam) : FALSE;
}

void MainWindow::initDialog(HWND window) {
    m_window = window;
    m_timerList->window = window;
    m_controls = std::make_unique<Win32Controls>(window, m_instance);
    connectHandlers();
    // The About item at the end of the system menu, after a separator.
    if (HMENU menu = GetSystemMenu(window, FALSE)) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, ABOUT_COMMAND, widen(ABOUT_ITEM_TEXT).c_str());
    }
    m_icon = static_cast<HICON>(LoadImageW(m_instance, MAKEINTRESOURCEW(ICON_APP), IMAGE_ICON, 32, 32, 0));
    m_smallIcon = static_cast<HICON>(LoadImageW(m_instance, MAKEINTRESOURCEW(ICON_APP), IMAGE_ICON, 16, 16, 0));
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon));
    OnInitDialog();
    // From now on (and for the work posted before the window existed) posted work asks for its message.
    m_posted.attach([window] { return PostMessageW(window, WM_POSTED_WORK, 0, 0) != FALSE; });
}

INT_PTR MainWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND: {
            const int control = LOWORD(wParam);
            const int code = HIWORD(wParam);
            if (control == IDCANCEL) {  // Esc and the close box
                OnCancel();
                return TRUE;
            }
            if (lParam == 0 && code == 0)  // a menu's entry
                return runMenuCommand(control) ? TRUE : FALSE;
            // Exit is IDOK: Enter outside a push button clicks it through the dialog manager.
            return m_controls != nullptr && m_controls->notify(control, code) ? TRUE : FALSE;
        }
        case WM_TIMER:
            if (wParam == static_cast<WPARAM>(id::POLL_TIMER_ID)) {
                OnTimer(id::POLL_TIMER_ID);
                return TRUE;
            }
            for (Timer* timer : m_timerList->timers) {
                if (timer->id() == wParam) {
                    timer->fire();
                    return TRUE;
                }
            }
            return FALSE;
        case WM_POSTED_WORK:
            runPosted();
            return TRUE;
        case WM_CONTEXTMENU:
            showContextMenu(lParam);
            return TRUE;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == ABOUT_COMMAND) {
                showAbout();
                return TRUE;
            }
            return FALSE;
        case WM_SETCURSOR:
            if (m_busy) {
                SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32650)));  // IDC_APPSTARTING: busy, still usable
                SetWindowLongPtrW(m_window, DWLP_MSGRESULT, TRUE);
                return TRUE;
            }
            return FALSE;
        case WM_HELP:  // F1 as the system tells it, as in the Linux window
            askForAbout();
            return TRUE;
        case WM_SHOW_ABOUT:
            showAbout();
            m_aboutAsked = false;
            return TRUE;
        case WM_DESTROY:
            m_timerList->window = nullptr;  // its timers go with it
            if (m_icon != nullptr)
                DestroyIcon(m_icon);
            if (m_smallIcon != nullptr)
                DestroyIcon(m_smallIcon);
            m_icon = m_smallIcon = nullptr;
            return FALSE;
        default:
            return FALSE;
    }
}

void MainWindow::runPosted() {
    for (PostedWork::Work& work : m_posted.take()) work();
}

bool MainWindow::runMenuCommand(int command) {
    if (command == static_cast<int>(ABOUT_COMMAND)) {
        showAbout();
        return true;
    }
    if (command == id::SIGNAL_CHECK_COMMAND_ID) {
        openSignalCheck();  // nothing when the check is not available (any more)
        return true;
    }
    for (const SettingsMenuEntry& entry : settingsMenuEntries()) {
        if (entry.command == command) {
            // Chosen from the menu, or sent later: the entry must still be enabled.
            if (entry.enabled)
                (this->*entry.choose)();
            return true;
        }
    }
    return false;
}

void MainWindow::showContextMenu(LPARAM at) {
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr)
        return;
    AppendMenuW(menu, MF_STRING | (signalCheckAvailable() ? MF_ENABLED : MF_GRAYED),
                static_cast<UINT_PTR>(id::SIGNAL_CHECK_COMMAND_ID),
                widen(SignalCheckText[uiLanguage()][SCT_MENU_ITEM]).c_str());
    for (const SettingsMenuEntry& entry : settingsMenuEntries()) {
        const UINT state = entry.enabled ? MF_ENABLED : MF_GRAYED;
        AppendMenuW(menu, MF_STRING | state, static_cast<UINT_PTR>(entry.command),
                    widen(SettingsFilesText[uiLanguage()][entry.text]).c_str());
    }
    AppendMenuW(menu, MF_STRING, ABOUT_COMMAND, widen(ABOUT_ITEM_TEXT).c_str());
    POINT where{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
    if (at == static_cast<LPARAM>(-1)) {  // from the keyboard: at the window's corner
        RECT r{};
        GetWindowRect(m_window, &r);
        where = POINT{r.left + 8, r.top + 8};
    }
    // The entry chosen comes as a WM_COMMAND of the menu.
    TrackPopupMenu(menu, TPM_RIGHTBUTTON, where.x, where.y, 0, m_window, nullptr);
    DestroyMenu(menu);
}

void MainWindow::showAbout() {
    const std::vector<std::uint32_t> bytes = alignedTemplateBytes(
        aboutTemplate(std::string(ABOUT_PRODUCT_LINE_PREFIX) + productVersionText(), ABOUT_SECOND_LINE));
    DialogBoxIndirectParamW(m_instance, reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), m_window, aboutProc, 0);
}

// --- DialogHost -----------------------------------------------------------------------------------------

void MainWindow::setCaption(std::string_view caption) {
    SetWindowTextW(m_window, widen(caption).c_str());
}

void MainWindow::repaintNow() {
    RedrawWindow(m_window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void MainWindow::setBusy(bool busy) {
    m_busy = busy;
    // The cursor over the window changes at once; elsewhere WM_SETCURSOR sets it when it comes back.
    POINT at{};
    HWND under = GetCursorPos(&at) ? WindowFromPoint(at) : nullptr;
    if (under != nullptr && (under == m_window || IsChild(m_window, under)))
        SetCursor(LoadCursorW(nullptr, busy ? IDC_APPSTARTING : IDC_ARROW));
}

void MainWindow::showError(std::string_view caption, std::string_view text) {
    MessageBoxW(m_window, widen(text).c_str(), widen(caption).c_str(), MB_OK | MB_ICONERROR);
}

void MainWindow::showNotice(NoticeKind kind, std::string_view caption, std::string_view text) {
    // A message box of its own, opened from the window's loop once the handler has gone on: the box
    // runs the window's messages (its timer, the session's results) while it is open.
    const UINT icon = kind == NoticeKind::Error     ? MB_ICONERROR
                      : kind == NoticeKind::Warning ? MB_ICONWARNING
                                                    : MB_ICONINFORMATION;
    post([this, icon, caption = widen(caption), text = widen(text)] {
        MessageBoxW(m_window, text.c_str(), caption.c_str(), MB_OK | icon);
    });
}

void MainWindow::closeNotice() {
    // A box once open stays until the user closes it.
}

void MainWindow::endDialog(bool accepted) {
    if (m_question != nullptr)
        EndDialog(m_question, IDCANCEL);
    EndDialog(m_window, accepted ? IDOK : IDCANCEL);
}

// The question's loop runs while the handler waits for the answer: the window's timers and the work
// posted to it go on meanwhile.
void MainWindow::ask(const Question& question, std::function<void(bool)> answered) {
    answered(askQuestionWindow(m_instance, m_window, question, &m_question));
}

int MainWindow::focusedControl() const {
    HWND focused = GetFocus();
    if (focused == nullptr || m_window == nullptr)
        return 0;
    if (focused == m_window)
        return WINDOW_ITSELF;
    // A combo box's edit part is a child of the combo box.
    for (HWND w = focused; w != nullptr && w != m_window; w = GetParent(w)) {
        if (GetParent(w) == m_window) {
            const int id = GetDlgCtrlID(w);
            return findControl(id) != nullptr ? id : 0;
        }
    }
    return 0;
}

void MainWindow::focusControl(int id) {
    if (HWND control = GetDlgItem(m_window, id))
        SendMessageW(m_window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
}

void MainWindow::focusWindow() {
    SetFocus(m_window);
}

void MainWindow::startPollTimer(int periodMs) {
    SetTimer(m_window, static_cast<UINT_PTR>(id::POLL_TIMER_ID), static_cast<UINT>(periodMs), nullptr);
}

void MainWindow::stopPollTimer() {
    if (m_window != nullptr)
        KillTimer(m_window, static_cast<UINT_PTR>(id::POLL_TIMER_ID));
}

std::unique_ptr<OneShotTimer> MainWindow::makeTimer(std::function<void()> fire) {
    return std::make_unique<Timer>(m_timerList, m_nextTimerId++, std::move(fire));
}

void MainWindow::post(std::function<void()> work) {
    m_posted.post(std::move(work));
}

namespace {

// The common file chooser, for a file to write or one to read: the path chosen, empty when cancelled.
std::string chooseFile(HWND owner, const FileChoice& choice, bool toSave) {
    // "Settings files (*.json)", "*.json", "All files (*.*)", "*.*", each ended by a NUL, then one more.
    std::wstring filter = widen(choice.typeName) + L" (" + widen(choice.typePattern) + L")";
    filter += L'\0' + widen(choice.typePattern) + L'\0';
    filter += widen(choice.allFilesName) + L" (*.*)" + L'\0' + L"*.*" + L'\0';
    std::vector<wchar_t> path(32768, L'\0');  // the longest path Windows takes
    const std::wstring offered = toSave ? widen(choice.name) : std::wstring();
    std::copy_n(offered.begin(), std::min(offered.size(), path.size() - 1), path.begin());
    const std::wstring folder = widen(choice.folder);
    const std::wstring title = widen(choice.title);
    std::wstring extension = widen(choice.typePattern);
    extension.erase(0, std::min(extension.size(), extension.find_last_of(L'.') + 1));  // "*.json": "json"

    OPENFILENAMEW ask{};
    ask.lStructSize = sizeof ask;
    ask.hwndOwner = owner;
    ask.lpstrFilter = filter.c_str();
    ask.nFilterIndex = 1;
    ask.lpstrFile = path.data();
    ask.nMaxFile = static_cast<DWORD>(path.size());
    ask.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ask.lpstrTitle = title.c_str();
    ask.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    ask.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST |
                (toSave ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    const BOOL chosen = toSave ? GetSaveFileNameW(&ask) : GetOpenFileNameW(&ask);
    return chosen ? narrow(path.data()) : std::string();
}

}  // namespace

std::string MainWindow::chooseFileToSave(const FileChoice& choice) {
    return chooseFile(m_window, choice, true);
}

std::string MainWindow::chooseFileToOpen(const FileChoice& choice) {
    return chooseFile(m_window, choice, false);
}

std::string MainWindow::rememberedFolder() const {
    return device::rememberedSettingsFolder();
}

void MainWindow::rememberFolder(const std::string& folder) {
    device::rememberSettingsFolder(folder);
}

std::string MainWindow::chooseFromHistory(const HistoryListing& listing) {
    return chooseFromHistoryWindow(m_instance, m_window, listing);
}

// The system's message box names its buttons itself (OK, Cancel, in the system's language): OK stands for
// `send`. Cancel is the default, so that Enter keeps the device as it is.
bool MainWindow::askToSendEntryAnyway(std::string_view caption, std::string_view text, std::string_view,
                                      std::string_view) {
    return MessageBoxW(m_window, widen(text).c_str(), widen(caption).c_str(),
                       MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2) == IDOK;
}

SignalCheckView* MainWindow::signalCheckWindow(std::function<void(unsigned)> started,
                                               std::function<void(unsigned)> stopped) {
    if (m_signalCheckWindow == nullptr)
        m_signalCheckWindow = std::make_unique<SignalCheckWindow>(m_instance, m_window, uiLanguage(),
                                                                  std::move(started), std::move(stopped));
    return m_signalCheckWindow->window() != nullptr ? m_signalCheckWindow.get() : nullptr;
}

}  // namespace ui::win32
