/*
 * Runs the modeless signal check window: clicks go to m_handlers, which is given this object so
 * that it can read and change the controls through it. For the plot, resetPlot and refreshPlot
 * turn a recorder into m_plots and invalidate the plot's control; the WM_DRAWITEM that follows
 * draws from m_plots, never from the recorder. resetPlot also stores the units that refreshPlot
 * uses, so it has to come first. Closing only hides the window; the destructor destroys it.
 */
#include "ui/win32/signal_check_window.h"

#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>

#include "ui/signal_check_texts.h"
#include "ui/win32/dialog_template.h"
#include "ui/win32/signal_plot_gdi.h"
#include "ui/win32/win32_controls.h"

namespace ui::win32 {

namespace {

namespace item = signal_check_item;

// What the summary's fixed-width columns are written in.
constexpr int SUMMARY_FONT_POINTS = 9;
// The gap the layout keeps at the window's edges and between its rows, in dialog units.
constexpr int EDGE_DLU = 7;
constexpr int GAP_DLU = 4;
constexpr int SUMMARY_HEIGHT_DLU = 85;

// Reads a control's text. The buffer has room for the ending null, and the string is then cut to
// the number of characters really copied, since the length asked for first may be larger than the
// text.
std::wstring windowText(HWND control) {
    const int length = GetWindowTextLengthW(control);
    std::wstring text(static_cast<std::size_t>(std::max(0, length)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(std::max(0, GetWindowTextW(control, text.data(), length + 1))));
    return text;
}

// The summary's lines end in LF; the edit field breaks lines at CR LF only.
std::wstring withCrLf(const std::string& text) {
    // Working byte by byte is right for UTF-8, where a line feed is never part of a longer
    // character. "a\nb" becomes "a\r\nb"; a text that already had CR LF would get a second CR, so
    // the input must use LF alone.
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return widen(out);
}

}  // namespace

// The handlers come first because the template's texts are read from them. When the dialog cannot
// be made, m_window stays null, which bringToFront and the destructor test for.
SignalCheckWindow::SignalCheckWindow(HINSTANCE instance, HWND owner, int uiLanguage,
                                     std::function<void(unsigned)> started,
                                     std::function<void(unsigned)> stopped)
    : m_handlers(uiLanguage, *this), m_started(std::move(started)), m_stopped(std::move(stopped)) {
    const SignalCheckTexts texts{m_handlers.text(SCT_TITLE), m_handlers.text(SCT_AXES),
                                 m_handlers.text(SCT_START), m_handlers.text(SCT_STOP),
                                 m_handlers.text(SCT_SAVE)};
    const std::vector<std::uint32_t> bytes = alignedTemplateBytes(signalCheckTemplate(texts));
    m_window = CreateDialogIndirectParamW(instance, reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), owner,
                                          dialogProc, reinterpret_cast<LPARAM>(this));
    if (m_window == nullptr)
        return;
    HDC screen = GetDC(nullptr);
    // A negative height asks for the size of the characters without the internal leading. 9 points
    // are 12 pixels at 96 DPI and 15 at 120 DPI.
    m_fixedFont = CreateFontW(-MulDiv(SUMMARY_FONT_POINTS, GetDeviceCaps(screen, LOGPIXELSY), 72), 0, 0, 0,
                              FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, L"Courier New");
    ReleaseDC(nullptr, screen);
    // The control uses the font without owning it, so it has to live until the window is
    // destroyed.
    if (m_fixedFont != nullptr)
        SendDlgItemMessageW(m_window, item::SUMMARY, WM_SETFONT, reinterpret_cast<WPARAM>(m_fixedFont),
                            FALSE);
    m_handlers.axesChanged();
    // The size is settled before the controls are placed. A changed size lays them out through
    // WM_SIZE already; the call after this one serves the window that kept its size.
    fitWorkArea();
    layOut();
}

// A small screen at a high DPI (1366 x 768 at 125 %) has less room than the template asks for: the window
// is made as big as the screen's work area allows, and centred on it; the plot takes what is left.
void SignalCheckWindow::fitWorkArea() {
    RECT work{};
    RECT place{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0) || !GetWindowRect(m_window, &place))
        return;
    const LONG width = std::min(place.right - place.left, work.right - work.left);
    const LONG height = std::min(place.bottom - place.top, work.bottom - work.top);
    // A window that fits is left where it is. Otherwise, one of 900 x 800 on a work area of 1366 x
    // 728 at 0, 0 becomes 900 x 728 and is placed at 233, 0.
    if (width == place.right - place.left && height == place.bottom - place.top)
        return;
    SetWindowPos(m_window, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

SignalCheckWindow::~SignalCheckWindow() {
    if (m_window != nullptr) {
        // Cleared first, so that the messages DestroyWindow sends find no object in dialogProc and
        // do not reach one that is being destroyed.
        SetWindowLongPtrW(m_window, DWLP_USER, 0);
        DestroyWindow(m_window);
    }
    if (m_fixedFont != nullptr)
        DeleteObject(m_fixedFont);
}

void SignalCheckWindow::bringToFront() {
    if (m_window == nullptr)
        return;
    // SW_SHOW brings back a window hidden by closing, SW_RESTORE one that was minimised.
    ShowWindow(m_window, IsIconic(m_window) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(m_window);
}

INT_PTR CALLBACK SignalCheckWindow::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        // Set here because messages reach handle before CreateDialogIndirectParamW has returned
        // the window to the constructor.
        reinterpret_cast<SignalCheckWindow*>(lParam)->m_window = window;
        return TRUE;
    }
    auto* self = reinterpret_cast<SignalCheckWindow*>(GetWindowLongPtrW(window, DWLP_USER));
    // Messages that arrive before WM_INITDIALOG, or after the destructor has cleared the pointer,
    // are left to the dialog manager.
    return self != nullptr ? self->handle(message, wParam, lParam) : FALSE;
}

INT_PTR SignalCheckWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            // BN_CLICKED is 0, and the IDCANCEL command for Esc carries 0 as well, so it passes
            // this test, while other notifications of the controls stop here.
            if (HIWORD(wParam) != BN_CLICKED)
                return FALSE;
            if (id == item::START)
                m_handlers.start();
            else if (id == item::STOP)
                m_handlers.stop();
            else if (id == item::SAVE)
                chooseFolderAndSave();
            else if (id == item::AXIS_BOX[0] || id == item::AXIS_BOX[1] || id == item::AXIS_BOX[2])
                m_handlers.axesChanged();
            else if (id == IDCANCEL)  // Esc, the close box
                SendMessageW(m_window, WM_CLOSE, 0, 0);
            else
                return FALSE;
            return TRUE;
        }
        case WM_CLOSE:
            // A check nobody sees would go on ticking the amplitude boxes: closing stops it.
            m_handlers.closing();
            ShowWindow(m_window, SW_HIDE);
            // TRUE keeps the dialog manager from its default for WM_CLOSE, which would send
            // IDCANCEL and so lead back here.
            return TRUE;
        case WM_SIZE:
            layOut();
            return TRUE;
        case WM_DRAWITEM: {
            const auto* drawn = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (drawn->CtlID != static_cast<UINT>(item::PLOT))
                return FALSE;
            drawPlot(*drawn);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

// The rows keep their heights; the plot takes what the window's height leaves, all of them its width.
void SignalCheckWindow::layOut() {
    RECT client{};
    GetClientRect(m_window, &client);
    RECT units{EDGE_DLU, GAP_DLU, SUMMARY_HEIGHT_DLU, 0};
    MapDialogRect(m_window, &units);
    const int edge = units.left;
    const int gap = units.top;
    // Gives a control's rectangle in the window's client coordinates, which SetWindowPos expects
    // for a child; GetWindowRect gives screen coordinates.
    auto place = [&](int id) {
        RECT r{};
        GetWindowRect(GetDlgItem(m_window, id), &r);
        MapWindowPoints(nullptr, m_window, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    const int width = std::max(0, static_cast<int>(client.right) - 2 * edge);
    // The buttons at the right edge, in their order.
    int right = static_cast<int>(client.right) - edge;
    // Placed from right to left, so Start ends up leftmost. With the edge at 500, buttons 60 wide
    // and a gap of 4, Save is at 440, Stop at 376 and Start at 312.
    for (int id : {item::SAVE, item::STOP, item::START}) {
        const RECT r = place(id);
        right -= r.right - r.left;
        SetWindowPos(GetDlgItem(m_window, id), nullptr, right, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        right -= gap;
    }
    const RECT status = place(item::STATUS);
    SetWindowPos(GetDlgItem(m_window, item::STATUS), nullptr, edge, status.top, width,
                 status.bottom - status.top, SWP_NOZORDER);
    const int summaryHeight = units.right;
    // The summary stands at the bottom edge but never rises into the status row; in a very low
    // window it runs past the bottom instead. With the status ending at 60, a gap of 6, an edge of
    // 10 and a summary 140 high, a client height of 400 puts it at 250 and leaves the plot 178. At
    // a height of 200 it stays at 66 and the plot gets 0.
    const int summaryTop = std::max(static_cast<int>(status.bottom) + gap,
                                    static_cast<int>(client.bottom) - edge - summaryHeight);
    const int plotTop = static_cast<int>(status.bottom) + gap;
    SetWindowPos(GetDlgItem(m_window, item::PLOT), nullptr, edge, plotTop, width,
                 std::max(0, summaryTop - gap - plotTop), SWP_NOZORDER);
    SetWindowPos(GetDlgItem(m_window, item::SUMMARY), nullptr, edge, summaryTop, width, summaryHeight,
                 SWP_NOZORDER);
    // No erasing is asked for, since drawPlot covers the whole control.
    InvalidateRect(GetDlgItem(m_window, item::PLOT), nullptr, FALSE);
}

// Drawn into a bitmap first and copied whole: a plot redrawn at every tick does not flicker.
void SignalCheckWindow::drawPlot(const DRAWITEMSTRUCT& drawn) {
    const RECT& r = drawn.rcItem;
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    HDC memory = CreateCompatibleDC(drawn.hDC);
    // layOut may leave the plot no height or width; the bitmap still gets at least one pixel each
    // way.
    HBITMAP bitmap = CreateCompatibleBitmap(drawn.hDC, std::max(1, width), std::max(1, height));
    HGDIOBJ previous = SelectObject(memory, bitmap);
    // The bitmap has its own origin at 0, 0; the copy below moves the picture to the control's
    // place.
    drawSignalPlot(memory, RECT{0, 0, width, height}, m_plots);
    BitBlt(drawn.hDC, r.left, r.top, width, height, memory, 0, 0, SRCCOPY);
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

// The system's folder chooser (the file dialog picking folders), opened at the folder saved into last.
void SignalCheckWindow::chooseFolderAndSave() {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Filled only when a folder was chosen. It is declared out here so that saving starts after
    // the dialog and COM have been let go.
    std::wstring folder;
    IFileOpenDialog* dialog = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                   reinterpret_cast<void**>(&dialog)))) {
        FILEOPENDIALOGOPTIONS options = 0;
        dialog->GetOptions(&options);
        // Added to the options the dialog already has. FOS_FORCEFILESYSTEM limits the choice to
        // items of the file system, whose path is asked for below.
        dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
        dialog->SetTitle(widen(m_handlers.text(SCT_CHOOSE_DIRECTORY)).c_str());
        IShellItem* last = nullptr;
        // When the last folder no longer exists, no shell item is made and the dialog opens where
        // it would by itself.
        if (!m_handlers.lastDirectory().empty() &&
            SUCCEEDED(SHCreateItemFromParsingName(widen(m_handlers.lastDirectory()).c_str(), nullptr,
                                                  IID_IShellItem, reinterpret_cast<void**>(&last)))) {
            dialog->SetFolder(last);
            last->Release();
        }
        IShellItem* chosen = nullptr;
        // Show also reports a cancelled dialog as a failure, so the folder stays empty and nothing
        // is saved.
        if (SUCCEEDED(dialog->Show(m_window)) && SUCCEEDED(dialog->GetResult(&chosen))) {
            PWSTR path = nullptr;
            if (SUCCEEDED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
                // The string is copied before its memory, which belongs to the caller, is freed.
                folder = path;
                CoTaskMemFree(path);
            }
            chosen->Release();
        }
        dialog->Release();
    }
    // Each successful CoInitializeEx needs its own CoUninitialize, also when COM was already
    // running on this thread. A failed one must not be paired.
    if (SUCCEEDED(com))
        CoUninitialize();
    if (!folder.empty())
        m_handlers.saveTo(narrow(folder));
}

unsigned SignalCheckWindow::tickedAxes() const {
    // Bit n stands for axis n: with the first and third boxes ticked the mask is 1 + 4 = 5.
    // AXIS_BOX has three ids, so AXIS_COUNT must not be larger.
    unsigned mask = 0;
    for (int axis = 0; axis < device::AXIS_COUNT; ++axis) {
        if (IsDlgButtonChecked(m_window, item::AXIS_BOX[axis]) == BST_CHECKED)
            mask |= 1u << axis;
    }
    return mask;
}

// Setting a tick from code sends no BN_CLICKED, so this does not call axesChanged again.
void SignalCheckWindow::tickAxes(unsigned mask) {
    for (int axis = 0; axis < device::AXIS_COUNT; ++axis)
        CheckDlgButton(m_window, item::AXIS_BOX[axis],
                       (mask & (1u << axis)) != 0 ? BST_CHECKED : BST_UNCHECKED);
}

// Changes only whether the boxes can be used: a disabled box keeps its tick, and tickedAxes still
// counts it.
void SignalCheckWindow::enableAxes(unsigned mask) {
    for (int axis = 0; axis < device::AXIS_COUNT; ++axis)
        EnableWindow(GetDlgItem(m_window, item::AXIS_BOX[axis]), (mask & (1u << axis)) != 0);
}

void SignalCheckWindow::enableButtons(bool start, bool stop, bool save) {
    EnableWindow(GetDlgItem(m_window, item::START), start);
    EnableWindow(GetDlgItem(m_window, item::STOP), stop);
    EnableWindow(GetDlgItem(m_window, item::SAVE), save);
}

void SignalCheckWindow::setStatus(const std::string& text) {
    const std::wstring wide = widen(text);
    // An unchanged text is not set again, which spares the control a needless repaint.
    if (windowText(GetDlgItem(m_window, item::STATUS)) != wide)
        SetDlgItemTextW(m_window, item::STATUS, wide.c_str());
}

void SignalCheckWindow::setSummary(const std::string& text) {
    SetDlgItemTextW(m_window, item::SUMMARY, withCrLf(text).c_str());
}

void SignalCheckWindow::resetPlot(unsigned mask, const std::string unit[device::AXIS_COUNT]) {
    // The array arrives as a plain pointer, so the caller must give AXIS_COUNT strings.
    std::copy(unit, unit + device::AXIS_COUNT, m_units);
    device::SignalCheckSetup setup;
    setup.axisMask = mask;
    // A new recorder without samples gives the plots as they are before a check, for the axes in
    // the mask.
    m_plots = signalPlots(device::SignalRecorder(setup), m_units);
    InvalidateRect(GetDlgItem(m_window, item::PLOT), nullptr, FALSE);
}

void SignalCheckWindow::refreshPlot(const device::SignalRecorder& recorder) {
    m_plots = signalPlots(recorder, m_units);
    InvalidateRect(GetDlgItem(m_window, item::PLOT), nullptr, FALSE);
}

std::string SignalCheckWindow::plotPng(const device::SignalRecorder& recorder,
                                       const std::string unit[device::AXIS_COUNT], std::string& error) {
    // Works from the recorder and units it is given, so the picture does not depend on m_plots or
    // on the window's size.
    return signalPlotPng(recorder, unit, error);
}

}  // namespace ui::win32
