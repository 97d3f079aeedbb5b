// Drives the Windows window program from outside, as a user and a screen reader would: it starts
// pelimorvant-config.exe, finds its dialog, and answers one command per line on stdin with one line on
// stdout, through the standard controls' own messages (no hook in the program under test).
//
//   text ID | enabled ID | shown ID | checked ID | count ID | item ID N | selection ID | bar ID
//   barcolour ID | rect [ID] | caption | click ID | choose ID N | type ID TEXT | cancel | about
//   ended | quit (a program still running after it is stopped)
//   workarea         the room of the screen for windows, "ok WIDTH HEIGHT"
//   press ID         a click whose handler may open a question: posted, answered before it is handled
//   key ID return|escape|f1  the key pressed with the focus in control ID (0: the window), posted
//   close            the window's close box (posted, as the system menu's Close and Alt+F4)
//   command N        a menu's entry N chosen (WM_COMMAND posted to the window, as the menu sends it)
//   popup            the caption of the window open over the main window (a chooser, a message), if any
//   target popup|main  which window the control commands address from now on
//   rows ID | pick ID N   a list view's number of rows; row N selected as with the arrow keys
//   children         the controls of the addressed window, "ID class text" one after the other
//   settext ID TEXT  a control's text as the program sets it (a static text too, enabled or not)
//   fits ID          "ok 1" when a static text's text shows whole in the control: drawn as the static
//                    control draws it (words wrapped onto the next lines), in its font, within its
//                    client area (a push button's: on one line, within its frame); "ok 0" when a part is
//                    cut off
//   choicesfit ID    "ok 1" when every choice of a list shows whole in its field, in the list's font and
//                    bold (a choice that differs from the device's is shown bold); "ok 0 WIDTH ROOM
//                    CHOICE" for the first that does not
//   keyboard ID KEY...  the keys typed as on the keyboard (SendInput, to the window in front: the main
//                    window is brought there), the focus first put in control ID (0: left where it is);
//                    KEY: shift+f10, apps (the Menu key), up, return, escape
//   menu             "ok 1" while a popup menu of the program is open, "ok 0" otherwise
//   accname ID [field] | accdescription ID [field]
//                    the name / description Microsoft Active Accessibility reports for the control, as
//                    a screen reader asks for it (the object of the control's client area, from
//                    AccessibleObjectFromWindow); with "field", for a combo box's edit part
//
// `rect` gives a control's (or without ID the window's) place on the screen, "LEFT TOP WIDTH HEIGHT":
// what it shows (a lamp, the whole window) is read from the X server by the caller.
//
// Answers: "ok" or "ok VALUE" (texts in UTF-8, CR and LF written as \r and \n, a backslash as \\), or
// "error WHY". `ended` answers "ok 1" once the program has ended (and its exit code after it).
#include <windows.h>

#include <commctrl.h>
#include <oleacc.h>

#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "ui/control_ids.h"

namespace {

std::wstring widen(const std::string& utf8) {
    if (utf8.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::string narrow(const std::wstring& wide) {
    if (wide.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr, nullptr);
    return utf8;
}

std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

std::string windowText(HWND window) {
    wchar_t buffer[1024] = {};
    SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(std::size(buffer)), reinterpret_cast<LPARAM>(buffer));
    return narrow(buffer);
}

struct Search {
    DWORD process;
    HWND found;
    HWND owner = nullptr;  // looking for a window this one owns
};

// A popup menu of the program's, open (the system's menu window class).
BOOL CALLBACK findMenu(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t className[16] = {};
    GetClassNameW(window, className, static_cast<int>(std::size(className)));
    if (process != search->process || !IsWindowVisible(window) || std::wstring(className) != L"#32768")
        return TRUE;
    search->found = window;
    return FALSE;
}

// The virtual keys of a key as the driver names it ("shift+f10": Shift held around F10); empty for a
// name it does not know.
std::vector<WORD> keysOf(const std::string& name) {
    if (name == "shift+f10")
        return {VK_SHIFT, VK_F10};
    if (name == "apps")
        return {VK_APPS};
    if (name == "up")
        return {VK_UP};
    if (name == "return")
        return {VK_RETURN};
    if (name == "escape")
        return {VK_ESCAPE};
    return {};
}

// Types a key with its modifiers as the keyboard does: each pressed in turn, then released in reverse.
bool typeKey(const std::vector<WORD>& keys) {
    std::vector<INPUT> inputs;
    for (WORD key : keys) {
        INPUT down{};
        down.type = INPUT_KEYBOARD;
        down.ki.wVk = key;
        inputs.push_back(down);
    }
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
        INPUT up{};
        up.type = INPUT_KEYBOARD;
        up.ki.wVk = *key;
        up.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(up);
    }
    return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
}

// A window the program opened over its main window: visible, enabled (the innermost of nested ones),
// owned by the main window or by one it owns.
BOOL CALLBACK findPopup(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != search->process || window == search->owner || !IsWindowVisible(window) ||
        !IsWindowEnabled(window))
        return TRUE;
    for (HWND owner = GetWindow(window, GW_OWNER); owner != nullptr; owner = GetWindow(owner, GW_OWNER)) {
        if (owner == search->owner) {
            search->found = window;
            return FALSE;
        }
    }
    return TRUE;
}

BOOL CALLBACK listChild(HWND child, LPARAM param) {
    auto* out = reinterpret_cast<std::string*>(param);
    wchar_t className[64] = {};
    GetClassNameW(child, className, static_cast<int>(std::size(className)));
    *out +=
        " [" + std::to_string(GetDlgCtrlID(child)) + " " + narrow(className) + " " + windowText(child) + "]";
    return TRUE;
}

BOOL CALLBACK findDialog(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t className[64] = {};
    GetClassNameW(window, className, static_cast<int>(std::size(className)));
    // The main window is the program's dialog with the port list; the About box and message boxes have none.
    // It is found once it is shown: the dialog manager shows it after every control exists and its
    // initialisation has run (before, the window is there while its controls are still being made).
    if (process == search->process && std::wstring(className) == L"#32770" && IsWindowVisible(window) &&
        GetDlgItem(window, ui::id::PORT_LIST) != nullptr) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

std::string rectText(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return "ok " + std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right - r.left) +
           " " + std::to_string(r.bottom - r.top);
}

// The font a control draws with, made in this process: a font handle belongs to the program that made
// it, its description does not. The dialog's own font when the control's cannot be described.
HFONT copyOfControlFont(HWND control) {
    LOGFONTW font{};
    const auto handle = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    if (handle == nullptr || GetObjectW(handle, sizeof font, &font) != sizeof font) {
        font = LOGFONTW{};
        HDC screen = GetDC(nullptr);
        font.lfHeight = -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72);
        ReleaseDC(nullptr, screen);
        font.lfWeight = FW_NORMAL;
        font.lfCharSet = DEFAULT_CHARSET;
        lstrcpynW(font.lfFaceName, L"MS Shell Dlg", LF_FACESIZE);
    }
    return CreateFontIndirectW(&font);
}

constexpr int BUTTON_TEXT_MARGIN_PX = 3;

bool textFits(HWND control) {
    wchar_t text[1024] = {};
    GetWindowTextW(control, text, static_cast<int>(std::size(text)));
    RECT client{};
    GetClientRect(control, &client);
    HDC dc = GetDC(control);
    HFONT font = copyOfControlFont(control);
    HGDIOBJ previous = SelectObject(dc, font);
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    wchar_t className[16] = {};
    GetClassNameW(control, className, static_cast<int>(std::size(className)));
    // A push button draws its text on one line, within its frame and the focus rectangle inside it.
    const bool button = lstrcmpiW(className, L"Button") == 0 && (style & BS_TYPEMASK) <= BS_DEFPUSHBUTTON;
    if (button)
        InflateRect(&client, -BUTTON_TEXT_MARGIN_PX, -BUTTON_TEXT_MARGIN_PX);
    RECT needed{0, 0, client.right, 0};
    UINT format = DT_CALCRECT | DT_EXPANDTABS | (button ? DT_SINGLELINE : DT_WORDBREAK);
    if ((style & SS_NOPREFIX) != 0)
        format |= DT_NOPREFIX;
    DrawTextW(dc, text, -1, &needed, format);
    SelectObject(dc, previous);
    DeleteObject(font);
    ReleaseDC(control, dc);
    return needed.right - needed.left <= client.right - client.left &&
           needed.bottom - needed.top <= client.bottom - client.top;
}

// The widest that a list's choices need (the control's font, and bold) against the room its field has for
// text: the edit field's client area less its margins.
std::string choicesFit(HWND list) {
    HWND field = FindWindowExW(list, nullptr, L"Edit", nullptr);
    if (field == nullptr)
        return "error no list field";
    RECT client{};
    GetClientRect(field, &client);
    const auto margins = static_cast<DWORD>(SendMessageW(field, EM_GETMARGINS, 0, 0));
    const LONG room = client.right - client.left - LOWORD(margins) - HIWORD(margins);
    HFONT normal = copyOfControlFont(list);
    LOGFONTW description{};
    GetObjectW(normal, sizeof description, &description);
    description.lfWeight = FW_BOLD;
    HFONT bold = CreateFontIndirectW(&description);
    HDC dc = GetDC(list);
    std::string answer = "ok 1";
    const auto count = static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count && answer == "ok 1"; ++i) {
        const auto length =
            static_cast<std::size_t>(SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0));
        std::wstring text(length + 1, L'\0');
        SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        text.resize(length);
        for (HFONT font : {normal, bold}) {
            HGDIOBJ previous = SelectObject(dc, font);
            SIZE size{};
            GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
            SelectObject(dc, previous);
            if (size.cx > room) {
                answer = "ok 0 " + std::to_string(size.cx) + " " + std::to_string(room) + " " + narrow(text);
                break;
            }
        }
    }
    ReleaseDC(list, dc);
    DeleteObject(bold);
    DeleteObject(normal);
    return answer;
}

// What Microsoft Active Accessibility reports of a control: its name or its description ("" for none),
// or "error ..." when the control gives no object.
std::string accessibleText(HWND control, bool description) {
    IAccessible* object = nullptr;
    const HRESULT got = AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT),
                                                   __uuidof(IAccessible), reinterpret_cast<void**>(&object));
    if (FAILED(got) || object == nullptr)
        return "error no accessible object: " + std::to_string(static_cast<unsigned long>(got));
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR text = nullptr;
    const HRESULT asked =
        description ? object->get_accDescription(self, &text) : object->get_accName(self, &text);
    object->Release();
    if (FAILED(asked))
        return "error the object did not answer: " + std::to_string(static_cast<unsigned long>(asked));
    const std::string utf8 = text != nullptr ? narrow(std::wstring(text, SysStringLen(text))) : std::string();
    SysFreeString(text);
    return "ok " + escaped(utf8);
}

class Driver {
  public:
    bool start(const std::wstring& program) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        std::wstring commandLine = L"\"" + program + L"\"";
        if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &m_process))
            return false;
        for (int i = 0; i < 300 && m_dialog == nullptr; ++i) {  // 30 s: Wine's first window is slow
            Search search{m_process.dwProcessId, nullptr};
            EnumWindows(findDialog, reinterpret_cast<LPARAM>(&search));
            m_dialog = search.found;
            if (m_dialog == nullptr)
                Sleep(100);
        }
        if (m_dialog == nullptr)
            TerminateProcess(m_process.hProcess, 1);  // no window to work: nothing left running
        m_target = m_dialog;
        return m_dialog != nullptr;
    }

    std::string answer(const std::string& line) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        int id = 0;
        if (command == "ended") {
            DWORD code = 0;
            if (WaitForSingleObject(m_process.hProcess, 0) != WAIT_OBJECT_0)
                return "ok 0";
            GetExitCodeProcess(m_process.hProcess, &code);
            return "ok 1 " + std::to_string(code);
        }
        if (command == "caption")
            return "ok " + escaped(windowText(m_dialog));
        if (command == "workarea") {
            RECT work{};
            SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
            return "ok " + std::to_string(work.right - work.left) + " " +
                   std::to_string(work.bottom - work.top);
        }
        if (command == "cancel") {
            // Posted: the cancel path may open a question, which a sent message would wait for.
            PostMessageW(m_dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return "ok";
        }
        if (command == "close") {
            PostMessageW(m_dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
            return "ok";
        }
        if (command == "key") {
            std::string which;
            in >> id >> which;
            HWND control = id == 0 ? m_target : GetDlgItem(m_target, id);
            if (control == nullptr)
                return "error no control " + std::to_string(id);
            if (which != "return" && which != "escape" && which != "f1")
                return "error no key " + which;
            const WPARAM vk = which == "return" ? VK_RETURN : which == "escape" ? VK_ESCAPE : VK_F1;
            // The focus to the control as the dialog manager moves it, then the key, through the window's
            // message loop and its dialog handling as a user's key goes.
            if (control != m_target)
                PostMessageW(m_target, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
            PostMessageW(control, WM_KEYDOWN, vk, 1);
            PostMessageW(control, WM_KEYUP, vk, 0xC0000001);
            return "ok";
        }
        if (command == "keyboard") {
            in >> id;
            std::vector<std::vector<WORD>> keys;
            for (std::string name; in >> name;) {
                keys.push_back(keysOf(name));
                if (keys.back().empty())
                    return "error no key " + name;
            }
            SetForegroundWindow(m_dialog);
            if (id != 0) {
                HWND control = GetDlgItem(m_dialog, id);
                if (control == nullptr)
                    return "error no control " + std::to_string(id);
                // Handled before the keys: the window's thread takes posted messages before input.
                PostMessageW(m_dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
            }
            for (const std::vector<WORD>& key : keys) {
                if (!typeKey(key))
                    return "error the keys were not taken";
            }
            return "ok";
        }
        if (command == "menu") {
            Search search{m_process.dwProcessId, nullptr};
            EnumWindows(findMenu, reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr ? "ok 1" : "ok 0";
        }
        if (command == "about") {
            PostMessageW(m_dialog, WM_SYSCOMMAND, ui::id::ABOUT_COMMAND_ID, 0);
            return "ok";
        }
        if (command == "command") {
            in >> id;
            PostMessageW(m_dialog, WM_COMMAND, MAKEWPARAM(id, 0), 0);
            return "ok";
        }
        if (command == "popup") {
            HWND popup = findPopupWindow();
            return popup != nullptr ? "ok " + escaped(windowText(popup)) : "ok";
        }
        if (command == "target") {
            std::string which;
            in >> which;
            if (which == "main") {
                m_target = m_dialog;
                return "ok";
            }
            HWND popup = findPopupWindow();
            if (popup == nullptr)
                return "error no window open over the main window";
            m_target = popup;
            return "ok";
        }
        if (command == "children") {
            std::string out;
            EnumChildWindows(m_target, listChild, reinterpret_cast<LPARAM>(&out));
            return "ok" + escaped(out);
        }
        if (command == "rect" && line.find(' ') == std::string::npos)
            return rectText(m_target);
        if (!(in >> id))
            return "error no control ID";
        HWND control = GetDlgItem(m_target, id);
        if (control == nullptr)
            return "error no control " + std::to_string(id);
        auto send = [&](UINT message, WPARAM w = 0, LPARAM l = 0) { return SendMessageW(control, message, w, l); };
        if (command == "text")
            return "ok " + escaped(windowText(control));
        if (command == "enabled")
            return IsWindowEnabled(control) ? "ok 1" : "ok 0";
        if (command == "shown")
            return (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0 ? "ok 1" : "ok 0";
        if (command == "checked")
            return send(BM_GETCHECK) == BST_CHECKED ? "ok 1" : "ok 0";
        if (command == "count")
            return "ok " + std::to_string(send(CB_GETCOUNT));
        if (command == "selection")
            return "ok " + std::to_string(send(CB_GETCURSEL));
        if (command == "bar")
            return "ok " + std::to_string(send(PBM_GETPOS));
        if (command == "barcolour") {
            const auto c = static_cast<COLORREF>(send(PBM_GETBARCOLOR));
            return "ok " + std::to_string(GetRValue(c)) + " " + std::to_string(GetGValue(c)) + " " +
                   std::to_string(GetBValue(c));
        }
        if (command == "rect")
            return rectText(control);
        if (command == "fits")
            return textFits(control) ? "ok 1" : "ok 0";
        if (command == "accname" || command == "accdescription") {
            std::string part;
            in >> part;
            HWND target = part == "field" ? FindWindowExW(control, nullptr, L"Edit", nullptr) : control;
            if (target == nullptr)
                return "error control " + std::to_string(id) + " has no edit part";
            return accessibleText(target, command == "accdescription");
        }
        if (command == "choicesfit")
            return choicesFit(control);
        if (command == "settext") {
            std::string text;
            std::getline(in >> std::ws, text);
            const std::wstring wide = widen(text);
            send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
            return "ok";
        }
        if (command == "rows")
            return "ok " + std::to_string(send(LVM_GETITEMCOUNT));
        if (command == "pick") {
            int row = 0;
            in >> row;
            // The keys a user would press: Home, then Down to the row (the list selects as it moves).
            auto key = [&](WPARAM vk) {
                PostMessageW(control, WM_KEYDOWN, vk, 1);
                PostMessageW(control, WM_KEYUP, vk, 0xC0000001);
            };
            key(VK_HOME);
            for (int i = 0; i < row; ++i) key(VK_DOWN);
            return "ok";
        }
        if (command == "selected")
            return "ok " + std::to_string(send(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
        if (command == "item") {
            int index = 0;
            in >> index;
            const LRESULT length = send(CB_GETLBTEXTLEN, static_cast<WPARAM>(index));
            if (length == CB_ERR)
                return "error no item " + std::to_string(index);
            std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
            send(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
            text.resize(static_cast<std::size_t>(length));
            return "ok " + escaped(narrow(text));
        }
        if (command == "press") {
            if (!IsWindowEnabled(control))
                return "error control " + std::to_string(id) + " is disabled";
            PostMessageW(m_target, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
            return "ok";
        }
        if (command == "click") {
            if (!IsWindowEnabled(control))
                return "error control " + std::to_string(id) + " is disabled";
            send(BM_CLICK);
            return "ok";
        }
        if (command == "choose") {
            // As the user's choice from the open list: the selection, then the list's confirmation.
            int index = 0;
            in >> index;
            if (!IsWindowEnabled(control))
                return "error control " + std::to_string(id) + " is disabled";
            if (send(CB_SETCURSEL, static_cast<WPARAM>(index)) == CB_ERR)
                return "error no item " + std::to_string(index);
            SendMessageW(m_target, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(control));
            SendMessageW(m_target, WM_COMMAND, MAKEWPARAM(id, CBN_SELENDOK),
                         reinterpret_cast<LPARAM>(control));
            return "ok";
        }
        if (command == "type") {
            std::string text;
            std::getline(in >> std::ws, text);
            if (!IsWindowEnabled(control))
                return "error control " + std::to_string(id) + " is disabled";
            const std::wstring wide = widen(text);
            send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
            return "ok";
        }
        return "error unknown command " + command;
    }

    // The program is not left running when the driver goes: it would hold the tests' output open.
    void stopProgram() {
        if (m_process.hProcess != nullptr && WaitForSingleObject(m_process.hProcess, 2000) != WAIT_OBJECT_0)
            TerminateProcess(m_process.hProcess, 1);
    }

  private:
    HWND findPopupWindow() const {
        Search search{m_process.dwProcessId, nullptr, m_dialog};
        EnumWindows(findPopup, reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    PROCESS_INFORMATION m_process{};
    HWND m_dialog = nullptr;
    HWND m_target = nullptr;  // the window the control commands address: the main window or a popup
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: window_driver PROGRAM.exe\n", stderr);
        return 2;
    }
    // The program's accessible objects come through COM.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Driver driver;
    if (!driver.start(argv[1])) {
        std::puts("error the window did not appear");
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    // The lines are read on a thread of their own: this thread keeps taking its messages meanwhile, since
    // the window's thread may send it some (activation, the input method) and would wait for the answer.
    std::mutex mutex;
    std::deque<std::string> lines;
    bool inputEnded = false;
    HANDLE lineReady = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::thread reader([&] {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(line);
            SetEvent(lineReady);
        }
        const std::lock_guard<std::mutex> lock(mutex);
        inputEnded = true;
        SetEvent(lineReady);
    });
    for (bool quit = false; !quit;) {
        MsgWaitForMultipleObjects(1, &lineReady, FALSE, INFINITE, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        for (;;) {
            std::string line;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                if (lines.empty()) {
                    quit = quit || inputEnded;
                    break;
                }
                line = std::move(lines.front());
                lines.pop_front();
            }
            if (line == "quit") {
                quit = true;
                break;
            }
            std::puts(driver.answer(line).c_str());
            std::fflush(stdout);
        }
    }
    driver.stopProgram();
    // The reader may still wait for input that never comes: the process ends without it.
    std::fflush(stdout);
    std::_Exit(0);
}
