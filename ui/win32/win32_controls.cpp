/*
 * Carries out the window's control operations on a dialog's Win32 controls, addressed by control
 * ID. An operation first goes through use(), which checks the ID and the control's kind against
 * the control map and hands back the window handle, or null, on which the operation does nothing
 * or returns a neutral value. What Win32 does not keep for a control (hold, marks, tooltips, lamp
 * state, accessible texts) lives in m_states, and changes there are pushed out by showToolTip and
 * giveAccessibleTexts. Notifications come the other way: notify() looks up the handler stored by
 * onClicked or onListChoice and runs it. Lists are also resized by fitList as their items change,
 * measured from the template so that repeated calls do not add up.
 */
#include "ui/win32/win32_controls.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "ui/resources_ids.h"
#include "ui/win32/dialog_template.h"
#include "ui/win32/win32_accessible.h"

namespace ui::win32 {

namespace {

using Kinds = std::initializer_list<ControlKind>;
// An empty set tells use() to accept a control whatever its kind.
constexpr Kinds ANY_KIND = {};
// The kinds whose window text means something. spokenNameOf consults this set too, so a kind added
// here also gets its text into its accessible name.
constexpr Kinds TEXT_KINDS = {ControlKind::PushButton, ControlKind::DefaultPushButton, ControlKind::GroupBox,
                              ControlKind::CheckBox,   ControlKind::PushLikeCheckBox,  ControlKind::TextLeft,
                              ControlKind::TextRight,  ControlKind::SortedComboBox,    ControlKind::ComboBox,
                              ControlKind::EditField};
constexpr Kinds CHECK_KINDS = {ControlKind::CheckBox, ControlKind::PushLikeCheckBox};
constexpr Kinds CLICK_KINDS = {ControlKind::PushButton, ControlKind::DefaultPushButton, ControlKind::CheckBox,
                               ControlKind::PushLikeCheckBox};
constexpr Kinds COMBO_KINDS = {ControlKind::SortedComboBox, ControlKind::ComboBox};
constexpr Kinds BAR_KINDS = {ControlKind::Bar};
// The logo is a Bitmap as well, so it passes this set; setLamp has to turn it away by its image.
constexpr Kinds LAMP_KINDS = {ControlKind::Bitmap};

// What a list grown into free room keeps clear before the next control, a group's frame or the text of
// its label: the frame's line and a little air.
constexpr int LIST_GROW_GAP_DLU = 2;
// Pixels an item of the drop-down keeps free on either side of its text.
constexpr int LIST_ITEM_MARGIN_PX = 3;

bool isList(ControlKind kind) {
    return kind == ControlKind::SortedComboBox || kind == ControlKind::ComboBox;
}

// The place of `control` in the client area of `window`.
RECT placeIn(HWND window, HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

bool sameLine(const RECT& a, const RECT& b) {
    return a.top < b.bottom && b.top < a.bottom;
}

// The buffer has one character more than the reported length, for the terminator. The reported
// length can be larger than the real one, so the string is cut to the count that was really
// copied; without that it would end in null characters.
std::wstring windowText(HWND control) {
    const int length = GetWindowTextLengthW(control);
    std::wstring text(static_cast<std::size_t>(std::max(0, length)) + 1, L'\0');
    const int got = GetWindowTextW(control, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(0, got)));
    return text;
}

}  // namespace

std::wstring widen(std::string_view utf8) {
    // The conversion call rejects a length of 0, so empty text is answered here. With an explicit
    // length the call neither needs nor counts a terminator, and n is exactly the size of the
    // result.
    if (utf8.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

// The mirror of widen: the first call measures, the second fills. The result is in UTF-8 bytes, so
// its size can be larger than the number of UTF-16 units: one "é" becomes two bytes.
std::string narrow(const std::wstring& wide) {
    if (wide.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr, nullptr);
    return utf8;
}

// The dialog and its controls must exist already: the images are scaled by the dialog's units, and
// the loop takes over the controls it finds. An ID of the map that the dialog does not have is
// passed over here without a report; use() reports it when it is first operated on.
Win32Controls::Win32Controls(HWND window, HINSTANCE instance) : m_window(window) {
    m_lampOn = scaledImage(instance, BITMAP_LAMP_ON);
    m_lampOff = scaledImage(instance, BITMAP_LAMP_OFF);
    m_logo = scaledImage(instance, BITMAP_LOGO);
    // Owned by the dialog, so the system destroys it along with the dialog. If it cannot be made,
    // showToolTip does nothing and the texts are still kept in the state.
    m_tips = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr, instance, nullptr);
    if (m_tips != nullptr)
        SendMessageW(m_tips, TTM_SETMAXTIPWIDTH, 0, 600);  // tooltips of several lines
    for (const ControlSpec& spec : controlMap()) {
        HWND control = GetDlgItem(window, spec.id);
        if (control == nullptr)
            continue;
        // The bars in the colours of the amplitude bands, not the visual style's own.
        if (spec.kind == ControlKind::Bar)
            SetWindowTheme(control, L"", L"");
        // The images at the window's scale; the control takes the size of its image.
        if (HBITMAP image = spec.image == BITMAP_LOGO ? m_logo : m_lampOff;
            spec.kind == ControlKind::Bitmap && image)
            SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(image));
        // The template may start a control disabled. Recording that here keeps a later hold and
        // release from enabling it, since hold() works from this flag and its default is true.
        state(spec.id).enabled = IsWindowEnabled(control) != FALSE;
        giveAccessibleTexts(spec.id, control);
    }
}

// The static controls and marked inputs only borrow these bitmaps and the font, so they are freed
// here, by their one owner.
Win32Controls::~Win32Controls() {
    if (m_lampOn != nullptr)
        DeleteObject(m_lampOn);
    if (m_lampOff != nullptr)
        DeleteObject(m_lampOff);
    if (m_logo != nullptr)
        DeleteObject(m_logo);
    if (m_boldFont != nullptr)
        DeleteObject(m_boldFont);
}

// The gate of the control operations. A null return means the ID is unknown, the kind does not fit
// or the window has no such control; callers must check it before they send a message. With
// controlMisuseFatal() on, the misuse ends the program after a line on stderr, for which alone
// `operation` is passed.
HWND Win32Controls::use(int id, std::initializer_list<ControlKind> kinds, const char* operation) const {
    const ControlSpec* spec = findControl(id);
    const bool fits = spec != nullptr && (kinds.size() == 0 ||
                                          std::find(kinds.begin(), kinds.end(), spec->kind) != kinds.end());
    HWND control = fits ? GetDlgItem(m_window, id) : nullptr;
    if (control != nullptr)
        return control;
    if (controlMisuseFatal()) {
        std::fprintf(stderr, "control layer: %s on control %d, %s\n", operation, id,
                     spec != nullptr ? "of another kind" : "which the window does not have");
        std::abort();
    }
    return nullptr;
}

// Looks up without creating an entry, which is what lets the const queries use it; state() adds a
// default entry instead. Null means nothing has been recorded for the ID.
const Win32Controls::State* Win32Controls::stateOf(int id) const {
    const auto it = m_states.find(id);
    return it != m_states.end() ? &it->second : nullptr;
}

// Each kind listens to one code: a list to CBN_SELENDOK, the rest to BN_CLICKED. Other codes,
// unknown IDs and controls without a handler return false, which leaves the notification to the
// caller.
bool Win32Controls::notify(int id, int code) {
    const ControlSpec* spec = findControl(id);
    if (spec == nullptr)
        return false;
    const bool isList = spec->kind == ControlKind::SortedComboBox || spec->kind == ControlKind::ComboBox;
    if (code != (isList ? CBN_SELENDOK : BN_CLICKED))
        return false;
    const auto& handlers = isList ? m_chosen : m_clicked;
    const auto it = handlers.find(id);
    if (it == handlers.end())
        return false;
    // A copy: the handler may set this control's handler anew.
    const std::function<void()> handler = it->second;
    // May change the controls and the handler maps in any way; nothing after it relies on `it` or
    // `handlers`.
    handler();
    return true;
}

std::string Win32Controls::text(int id) const {
    HWND control = use(id, TEXT_KINDS, "text");
    return control != nullptr ? narrow(windowText(control)) : std::string();
}

void Win32Controls::setText(int id, std::string_view text) {
    HWND control = use(id, TEXT_KINDS, "setText");
    if (control == nullptr)
        return;
    SetWindowTextW(control, widen(text).c_str());
    // A name form can contain the control's text, so the name given to the accessibility clients
    // has to be built again. Without a form the system's own object reads the new text by itself.
    if (!state(id).nameForm.empty())
        giveAccessibleTexts(id, control);
}

// Stores the form, not the finished name, so that setText can rebuild the name later. An empty
// `name` goes back to the control's own text.
void Win32Controls::setAccessibleName(int id, std::string_view name) {
    if (HWND control = use(id, ANY_KIND, "setAccessibleName")) {
        state(id).nameForm = std::string(name);
        giveAccessibleTexts(id, control);
    }
}

std::string Win32Controls::accessibleName(int id) const {
    HWND control = use(id, ANY_KIND, "accessibleName");
    return control != nullptr ? spokenNameOf(id, control) : std::string();
}

void Win32Controls::setAccessibleDescription(int id, std::string_view description) {
    if (HWND control = use(id, ANY_KIND, "setAccessibleDescription")) {
        state(id).description = std::string(description);
        giveAccessibleTexts(id, control);
    }
}

std::string Win32Controls::accessibleDescription(int id) const {
    const State* s = use(id, ANY_KIND, "accessibleDescription") != nullptr ? stateOf(id) : nullptr;
    // A description that was never set, or was set to empty, falls back to the control's own one.
    return s == nullptr || s->description.empty() ? ownDescription(id) : s->description;
}

// A name set is spoken with the control's text in it; without one, the control's text is its name, as the
// system's own object gives it (without the & of a mnemonic).
std::string Win32Controls::spokenNameOf(int id, HWND control) const {
    const ControlSpec* spec = findControl(id);
    const bool hasText =
        spec != nullptr && std::find(TEXT_KINDS.begin(), TEXT_KINDS.end(), spec->kind) != TEXT_KINDS.end();
    const std::string text = hasText ? narrow(windowText(control)) : std::string();
    const State* s = stateOf(id);
    if (s == nullptr || s->nameForm.empty()) {
        std::string own = text;
        // Only the first & is taken out: "&Close" is reported as "Close".
        const std::size_t mnemonic = own.find('&');
        if (mnemonic != std::string::npos)
            own.erase(mnemonic, 1);
        return own;
    }
    return spokenName(s->nameForm, text);
}

// Hands the current state on to the accessibility object. It has to be called after each change of
// the name form or description, and after a change of text while a form is set. An empty name is
// passed on purpose: it leaves the naming to the system's own object.
void Win32Controls::giveAccessibleTexts(int id, HWND control) {
    const State& s = state(id);
    setAccessibleTexts(control, s.nameForm.empty() ? std::wstring() : widen(spokenNameOf(id, control)),
                       widen(s.description.empty() ? ownDescription(id) : s.description));
}

// Whether a control takes input depends on two separate flags, `enabled` and `held`, and it does
// so only when enabled and not held. Here the wish is recorded even during a hold: enable(id,
// true) on a held control changes nothing on screen until hold(id, false) lets it through.
void Win32Controls::enable(int id, bool on) {
    if (HWND control = use(id, ANY_KIND, "enable")) {
        State& s = state(id);
        s.enabled = on;
        EnableWindow(control, on && !s.held);
    }
}

// Asks the window, not the recorded flag, so a held control reports false even when the rules last
// enabled it.
bool Win32Controls::isEnabled(int id) const {
    HWND control = use(id, ANY_KIND, "isEnabled");
    return control != nullptr && IsWindowEnabled(control) != FALSE;
}

// Leaves `enabled` untouched, so a release restores what was last asked for: a control disabled
// during the hold stays disabled after it.
void Win32Controls::hold(int id, bool held) {
    if (HWND control = use(id, ANY_KIND, "hold")) {
        State& s = state(id);
        s.held = held;
        EnableWindow(control, s.enabled && !held);
    }
}

bool Win32Controls::isHeld(int id) const {
    const State* s = use(id, ANY_KIND, "isHeld") != nullptr ? stateOf(id) : nullptr;
    return s != nullptr && s->held;
}

void Win32Controls::show(int id, bool on) {
    // SW_SHOWNA shows the control without activating it, so the focus stays where the user has it.
    if (HWND control = use(id, ANY_KIND, "show"))
        ShowWindow(control, on ? SW_SHOWNA : SW_HIDE);
}

bool Win32Controls::isShown(int id) const {
    HWND control = use(id, ANY_KIND, "isShown");
    // Reads the control's own style bit. IsWindowVisible would also be false while the dialog
    // itself is hidden, and would then report shown controls as hidden.
    return control != nullptr && (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0;
}

bool Win32Controls::isChecked(int id) const {
    HWND control = use(id, CHECK_KINDS, "isChecked");
    return control != nullptr && SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Win32Controls::setChecked(int id, bool checked) {
    // BM_SETCHECK notifies nobody, like the original check-state message.
    if (HWND control = use(id, CHECK_KINDS, "setChecked"))
        SendMessageW(control, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Returns the control's own tooltip only; the text added by a mark is not part of it.
std::string Win32Controls::toolTip(int id) const {
    const State* s = use(id, ANY_KIND, "toolTip") != nullptr ? stateOf(id) : nullptr;
    return s != nullptr ? s->toolTip : std::string();
}

void Win32Controls::setToolTip(int id, std::string_view text) {
    HWND control = use(id, ANY_KIND, "setToolTip");
    if (control == nullptr)
        return;
    state(id).toolTip = std::string(text);
    showToolTip(id, control);
}

// Builds the tooltip from the state, so the state must be updated before the call. With "Gain" as
// its own text and "Device: 5" from the mark, the tip has two lines; with only one of them set,
// that one stands alone.
void Win32Controls::showToolTip(int id, HWND control) {
    if (m_tips == nullptr)
        return;
    // A marked input's tooltip says what the device holds, after the control's own.
    const State& s = state(id);
    std::string shown = s.toolTip;
    if (s.marked && !s.markToolTip.empty())
        shown = shown.empty() ? s.markToolTip : shown + "\n" + s.markToolTip;
    std::wstring text = widen(shown);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = m_window;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    // With TTF_IDISHWND the tool is the control's window itself, and TTF_SUBCLASS lets the tooltip
    // control watch its mouse messages, so the dialog has to relay none.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.lpszText = text.data();
    // Removing first covers both cases: a control without a tool yet is not affected, and an
    // existing one is not registered twice. An empty text ends here, without a tooltip.
    SendMessageW(m_tips, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    if (!text.empty())
        SendMessageW(m_tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void Win32Controls::comboReset(int id) {
    if (HWND control = use(id, COMBO_KINDS, "comboReset")) {
        // CB_RESETCONTENT empties the edit part too, so the text is saved before and written back
        // after.
        const std::wstring edit = windowText(control);
        SendMessageW(control, CB_RESETCONTENT, 0, 0);
        SetWindowTextW(control, edit.c_str());
        state(id).itemToolTips.clear();
        // With no items nothing is wanted beyond the template, so the list shrinks back to its
        // template width. The dereference holds because use() has already found the control in the
        // map.
        fitList(*findControl(id), control);
    }
}

// A bitmap resource scaled with the dialog units: the images are drawn for IMAGE_BASE_UNIT_X_PX pixels to
// 4 horizontal dialog units (96 DPI), so that at 144 DPI a lamp is as much bigger as the text beside it.
HBITMAP Win32Controls::scaledImage(HINSTANCE instance, int resource) const {
    auto image =
        static_cast<HBITMAP>(LoadImageW(instance, MAKEINTRESOURCEW(resource), IMAGE_BITMAP, 0, 0, 0));
    // 4 by 8 dialog units are one base unit each way, so base.right is the window's horizontal
    // base unit in pixels.
    RECT base{0, 0, 4, 8};
    MapDialogRect(m_window, &base);
    BITMAP size{};
    // The first load is kept when the scale already fits or the size cannot be read; a failed load
    // returns null, which the constructor tolerates. The caller owns the bitmap.
    if (image == nullptr || base.right == IMAGE_BASE_UNIT_X_PX || GetObjectW(image, sizeof size, &size) == 0)
        return image;
    DeleteObject(image);
    // Height is scaled by the horizontal unit too, which keeps the proportions. Were the base 6
    // and the window's unit 9, an image of 20 by 10 pixels would load as 30 by 15.
    return static_cast<HBITMAP>(LoadImageW(instance, MAKEINTRESOURCEW(resource), IMAGE_BITMAP,
                                           MulDiv(size.bmWidth, base.right, IMAGE_BASE_UNIT_X_PX),
                                           MulDiv(size.bmHeight, base.right, IMAGE_BASE_UNIT_X_PX), 0));
}

// Made on first use from the dialog's font, then reused and freed by the destructor. Null when the
// dialog has no font set or the bold one cannot be made, so callers check it.
HFONT Win32Controls::boldFont() {
    const HFONT normal = reinterpret_cast<HFONT>(SendMessageW(m_window, WM_GETFONT, 0, 0));
    if (m_boldFont == nullptr && normal != nullptr) {
        LOGFONTW font{};
        GetObjectW(normal, sizeof font, &font);
        font.lfWeight = FW_BOLD;
        m_boldFont = CreateFontIndirectW(&font);
    }
    return m_boldFont;
}

// The place the template gives, in pixels, whatever has been moved or resized since. MapDialogRect
// needs a real dialog window.
RECT Win32Controls::templateRect(const ControlSpec& spec) const {
    RECT r{spec.x, spec.y, spec.x + spec.w, spec.y + spec.h};
    MapDialogRect(m_window, &r);
    return r;
}

int Win32Controls::textWidth(HWND control, HFONT font, const std::wstring& text) const {
    HDC dc = GetDC(control);
    HGDIOBJ previous = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    // The old font must go back into the device context before it is released, and `font` must not
    // stay selected, as a selected font cannot be deleted.
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    return size.cx;
}

// A list's field as wide as its widest choice needs, bold too (a choice that is not the device's is shown
// bold), the template's width at least: grown to the right into the free room up to LIST_GROW_GAP_DLU
// before the next control on its line or its group's frame, and where that is not enough to the left
// into what its label leaves free after its text. The drop-down is as wide as the widest choice: it
// floats over the window.
void Win32Controls::fitList(const ControlSpec& spec, HWND list) {
    // A list without an edit part is left as it is, because the room for text below is measured on
    // that part.
    HWND field = FindWindowExW(list, nullptr, L"Edit", nullptr);
    const HFONT normal = reinterpret_cast<HFONT>(SendMessageW(m_window, WM_GETFONT, 0, 0));
    if (field == nullptr || normal == nullptr)
        return;
    int widest = 0;
    const auto count = static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        const auto length = SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
        if (length == CB_ERR)
            continue;
        // CB_GETLBTEXTLEN does not count the terminator that CB_GETLBTEXT writes, hence one
        // character more, cut off again afterwards.
        std::wstring item(static_cast<std::size_t>(length) + 1, L'\0');
        SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
        item.resize(static_cast<std::size_t>(length));
        for (HFONT font : {normal, boldFont()}) {
            if (font != nullptr)
                widest = std::max(widest, textWidth(list, font, item));
        }
    }
    // Room for a vertical scroll bar is added whenever there are items, needed or not. A widest
    // text of 100 pixels and a scroll bar of 17 give 100 + 6 + 17 + 2 = 125.
    const auto scrollBar = count > 0 ? GetSystemMetrics(SM_CXVSCROLL) : 0;
    SendMessageW(list, CB_SETDROPPEDWIDTH,
                 static_cast<WPARAM>(widest + 2 * LIST_ITEM_MARGIN_PX + scrollBar + 2), 0);

    // The starting point is the template's place and not the present one; otherwise each call
    // would widen a list that an earlier call had already widened.
    const RECT own = templateRect(spec);
    RECT gapRect{0, 0, LIST_GROW_GAP_DLU, 0};
    MapDialogRect(m_window, &gapRect);
    const LONG gap = gapRect.right;
    // The room for text in the field at the template's width: the field's share of the list stays as
    // the list's width changes.
    RECT now = placeIn(m_window, list);
    RECT fieldClient{};
    GetClientRect(field, &fieldClient);
    const auto margins = static_cast<DWORD>(SendMessageW(field, EM_GETMARGINS, 0, 0));
    // Example: the list is now 120 wide, its field 100 with margins of 2 and 2, and the template's
    // width is 80. Then room is 100 - 4 - 120 + 80 = 56, and a widest choice of 70 leaves 14
    // wanted.
    const LONG room = fieldClient.right - LOWORD(margins) - HIWORD(margins) - (now.right - now.left) +
                      (own.right - own.left);
    const LONG wanted = std::max<LONG>(0, widest - room);
    // The template's left and right with the present top and bottom, as the template's height of a
    // list includes its opened part.
    const RECT closed{own.left, now.top, own.right, now.bottom};

    LONG rightEdge = LONG_MAX;
    LONG nearestLeftEnd = LONG_MIN;  // the control nearest on its left, on its line
    LONG leftEdge = own.left;
    for (const ControlSpec& other : controlMap()) {
        if (other.id == spec.id)
            continue;
        const RECT frame = templateRect(other);
        if (other.kind == ControlKind::GroupBox) {
            // Only a frame that encloses the whole closed list limits it. With nested groups the
            // smallest right edge wins.
            if (frame.left <= closed.left && closed.right <= frame.right && frame.top <= closed.top &&
                closed.bottom <= frame.bottom)
                rightEdge = std::min(rightEdge, frame.right - gap);
            continue;
        }
        HWND control = GetDlgItem(m_window, other.id);
        if (control == nullptr)
            continue;
        // Lists stand in the template with their opened height; on the line only the closed one counts.
        const RECT place = isList(other.kind) ? placeIn(m_window, control) : frame;
        if (!sameLine(place, closed))
            continue;
        // Controls to the right limit the growth by the nearest left edge. One that overlaps the
        // list's template width falls into neither branch and sets no limit.
        if (place.left >= closed.right) {
            rightEdge = std::min(rightEdge, place.left - gap);
        } else if (place.right <= closed.left && place.right > nearestLeftEnd) {
            nearestLeftEnd = place.right;
            // A label leaves free what its text does not take; any other control nothing.
            leftEdge = own.left;
            if (other.kind == ControlKind::TextLeft) {
                const HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
                const LONG textEnd =
                    place.left + textWidth(control, font != nullptr ? font : normal, windowText(control));
                leftEdge = std::min(own.left, textEnd + gap);
            }
        }
    }
    // Neither a group nor a control limits the right side, so the dialog's own edge does.
    if (rightEdge == LONG_MAX) {
        RECT client{};
        GetClientRect(m_window, &client);
        rightEdge = client.right - gap;
    }
    // Right first, then left for the rest. With the template at 100..180, 30 wanted, rightEdge 200
    // and leftEdge 85, right becomes 200, 10 remain and left becomes 90. The outer max and min
    // keep the list from becoming narrower than the template, even where a limit lies inside it.
    const LONG right = std::max(own.right, std::min(own.right + wanted, rightEdge));
    const LONG left = std::min(own.left, std::max(own.left - (wanted - (right - own.right)), leftEdge));
    SetWindowPos(list, nullptr, left, now.top, right - left, now.bottom - now.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Controls::comboAppend(int id, std::string_view item) {
    HWND control = use(id, COMBO_KINDS, "comboAppend");
    if (control == nullptr)
        return;
    // Adding an entry changes neither the selection nor the text; a sorted list puts it in its place.
    const std::wstring edit = windowText(control);
    const LRESULT selected = SendMessageW(control, CB_GETCURSEL, 0, 0);
    const std::wstring wide = widen(item);
    const LRESULT at = SendMessageW(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    // Kept parallel to the items: the empty tip goes in where the item went. If "B" lands at 1
    // between "A" and "C", the tip of "C" moves to 2 with it. A failed add returns a negative
    // value and inserts nothing.
    std::vector<std::string>& tips = state(id).itemToolTips;
    if (at >= 0 && static_cast<std::size_t>(at) <= tips.size())
        tips.insert(tips.begin() + at, std::string());
    fitList(*findControl(id), control);
    // Done after fitList, so that whatever the adding or the resizing did to an unselected list's
    // text is undone as well.
    if (selected == CB_ERR) {
        SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        SetWindowTextW(control, edit.c_str());
    }
}

int Win32Controls::comboCount(int id) const {
    HWND control = use(id, COMBO_KINDS, "comboCount");
    return control != nullptr ? static_cast<int>(SendMessageW(control, CB_GETCOUNT, 0, 0)) : 0;
}

// An index outside the list makes the control answer CB_ERR, which becomes an empty string; an
// item with empty text looks the same to the caller.
std::string Win32Controls::comboItem(int id, int index) const {
    HWND control = use(id, COMBO_KINDS, "comboItem");
    if (control == nullptr)
        return {};
    const LRESULT length = SendMessageW(control, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == CB_ERR)
        return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(control, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return narrow(text);
}

// -1 means that no item is chosen; the edit part may still hold text, which text() returns.
int Win32Controls::comboSelection(int id) const {
    HWND control = use(id, COMBO_KINDS, "comboSelection");
    if (control == nullptr)
        return -1;
    const LRESULT selected = SendMessageW(control, CB_GETCURSEL, 0, 0);
    return selected == CB_ERR ? -1 : static_cast<int>(selected);
}

// CB_SETCURSEL sends no notification, so the onListChoice handler does not run for a choice made
// by the program.
void Win32Controls::comboSelect(int id, int index) {
    if (HWND control = use(id, COMBO_KINDS, "comboSelect")) {
        // An index outside the list selects none and empties the text.
        const int count = static_cast<int>(SendMessageW(control, CB_GETCOUNT, 0, 0));
        const bool inside = index >= 0 && index < count;
        SendMessageW(control, CB_SETCURSEL, inside ? static_cast<WPARAM>(index) : static_cast<WPARAM>(-1), 0);
        if (!inside)
            SetWindowTextW(control, L"");
    }
}

void Win32Controls::comboRemove(int id, int index) {
    HWND control = use(id, COMBO_KINDS, "comboRemove");
    if (control == nullptr)
        return;
    // Text and selection are read before the deletion, which can change both.
    const std::wstring edit = windowText(control);
    const LRESULT selected = SendMessageW(control, CB_GETCURSEL, 0, 0);
    SendMessageW(control, CB_DELETESTRING, static_cast<WPARAM>(index), 0);
    std::vector<std::string>& tips = state(id).itemToolTips;
    // Takes out the tip of the removed item so that later ones keep matching: removing 1 from
    // three items moves the tip of item 2 to 1.
    if (index >= 0 && static_cast<std::size_t>(index) < tips.size())
        tips.erase(tips.begin() + index);
    // A choice that is gone leaves nothing chosen; the text stays.
    if (selected == index)
        SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SetWindowTextW(control, edit.c_str());
}

// Tips have a slot only for items added through comboAppend; another index is ignored.
void Win32Controls::comboSetItemToolTip(int id, int index, std::string_view text) {
    if (use(id, COMBO_KINDS, "comboSetItemToolTip") == nullptr)
        return;
    std::vector<std::string>& tips = state(id).itemToolTips;
    if (index >= 0 && static_cast<std::size_t>(index) < tips.size())
        tips[static_cast<std::size_t>(index)] = std::string(text);
}

std::string Win32Controls::comboItemToolTip(int id, int index) const {
    const State* s = use(id, COMBO_KINDS, "comboItemToolTip") != nullptr ? stateOf(id) : nullptr;
    if (s == nullptr || index < 0 || static_cast<std::size_t>(index) >= s->itemToolTips.size())
        return {};
    return s->itemToolTips[static_cast<std::size_t>(index)];
}

void Win32Controls::setBarRange(int id, int low, int high) {
    // The 32-bit message takes the full int range, negative values included, where PBM_SETRANGE
    // has only 16 bits for each limit.
    if (HWND control = use(id, BAR_KINDS, "setBarRange"))
        SendMessageW(control, PBM_SETRANGE32, static_cast<WPARAM>(low), static_cast<LPARAM>(high));
}

// The control clamps the position to its range, so the range should be set first; barPosition then
// returns the clamped value.
void Win32Controls::setBarPosition(int id, int position) {
    if (HWND control = use(id, BAR_KINDS, "setBarPosition"))
        SendMessageW(control, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

int Win32Controls::barPosition(int id) const {
    HWND control = use(id, BAR_KINDS, "barPosition");
    return control != nullptr ? static_cast<int>(SendMessageW(control, PBM_GETPOS, 0, 0)) : 0;
}

// The colour shows only because the constructor took the visual style off the bars; a themed
// progress bar ignores PBM_SETBARCOLOR. The copy in the state is what barColour returns.
void Win32Controls::setBarColour(int id, device::Rgb colour) {
    if (HWND control = use(id, BAR_KINDS, "setBarColour")) {
        state(id).barColour = colour;
        SendMessageW(control, PBM_SETBARCOLOR, 0, static_cast<LPARAM>(RGB(colour.r, colour.g, colour.b)));
    }
}

device::Rgb Win32Controls::barColour(int id) const {
    const State* s = use(id, BAR_KINDS, "barColour") != nullptr ? stateOf(id) : nullptr;
    return s != nullptr ? s->barColour : device::Rgb{0, 0, 0};
}

void Win32Controls::setLamp(int id, bool on) {
    HWND control = use(id, LAMP_KINDS, "setLamp");
    const ControlSpec* spec = findControl(id);
    // The logo passes the check of the kind but must never get a lamp's image, so it counts as
    // misuse, with the same fatal report as in use().
    if (control == nullptr || spec == nullptr || spec->image == BITMAP_LOGO) {
        if (control != nullptr && controlMisuseFatal()) {
            std::fprintf(stderr, "control layer: setLamp on control %d, the logo\n", id);
            std::abort();
        }
        return;
    }
    state(id).lampOn = on;
    SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(on ? m_lampOn : m_lampOff));
}

// Answers from the state, not from the image shown; false until setLamp has switched the lamp on.
bool Win32Controls::lampOn(int id) const {
    const State* s = use(id, LAMP_KINDS, "lampOn") != nullptr ? stateOf(id) : nullptr;
    return s != nullptr && s->lampOn;
}

// Shows the mark in two ways, a bold font and an added tooltip text. Unmarking drops the text and
// puts the dialog's font back.
void Win32Controls::mark(int id, bool marked, std::string_view toolTip) {
    HWND control = use(id, ANY_KIND, "mark");
    if (control == nullptr)
        return;
    State& s = state(id);
    s.marked = marked;
    s.markToolTip = marked ? std::string(toolTip) : std::string();
    const HFONT normal = reinterpret_cast<HFONT>(SendMessageW(m_window, WM_GETFONT, 0, 0));
    const HFONT bold = marked ? boldFont() : nullptr;
    // If no bold font can be made, the control keeps the normal one and the mark shows in the
    // tooltip alone.
    const HFONT wanted = bold != nullptr ? bold : normal;
    if (wanted != nullptr)
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(wanted), TRUE);
    // Must come after the state is set, as the tooltip is built from `marked` and `markToolTip`.
    showToolTip(id, control);
}

bool Win32Controls::isMarked(int id) const {
    const State* s = use(id, ANY_KIND, "isMarked") != nullptr ? stateOf(id) : nullptr;
    return s != nullptr && s->marked;
}

void Win32Controls::repaint(int id) {
    // RDW_UPDATENOW paints before the call returns, so the change is visible even if the caller
    // goes on working without handling messages.
    if (HWND control = use(id, ANY_KIND, "repaint"))
        RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// One handler for each control: a second call replaces the first. It may be called from inside the
// running handler, as notify() works on a copy.
void Win32Controls::onClicked(int id, std::function<void()> handler) {
    if (use(id, CLICK_KINDS, "onClicked") != nullptr)
        m_clicked[id] = std::move(handler);
}

// Kept in a map of its own, from which notify() reads when the control is a list.
void Win32Controls::onListChoice(int id, std::function<void()> handler) {
    if (use(id, COMBO_KINDS, "onListChoice") != nullptr)
        m_chosen[id] = std::move(handler);
}

}  // namespace ui::win32
