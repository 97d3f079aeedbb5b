#pragma once
// The Win32 control layer of the main window: the control operations of control_layer.h on the dialog
// manager's controls (made from the template of dialog_template.h), by their control IDs. The window
// (win32_window.h) hands it the notifications of the controls: a click (BN_CLICKED) and a confirmed
// choice from a list (CBN_SELENDOK). Every control answers the accessibility clients with its accessible
// name and description (win32_accessible.h).
#include <windows.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "ui/control_layer.h"
#include "ui/control_map.h"

namespace ui::win32 {

// UTF-8 and the window system's UTF-16.
std::wstring widen(std::string_view utf8);
std::string narrow(const std::wstring& wide);

class Win32Controls : public ControlLayer {
  public:
    // `window`: the dialog, its controls made; `tips`: a tooltip control for the controls' tooltips.
    Win32Controls(HWND window, HINSTANCE instance);
    ~Win32Controls() override;
    Win32Controls(const Win32Controls&) = delete;
    Win32Controls& operator=(const Win32Controls&) = delete;

    HWND control(int id) const { return GetDlgItem(m_window, id); }
    // A control's notification, from the window's WM_COMMAND. True when a handler took it.
    bool notify(int id, int code);

    std::string text(int id) const override;
    void setText(int id, std::string_view text) override;
    void enable(int id, bool enable = true) override;
    bool isEnabled(int id) const override;
    void hold(int id, bool held) override;
    bool isHeld(int id) const override;
    void show(int id, bool show = true) override;
    bool isShown(int id) const override;
    bool isChecked(int id) const override;
    void setChecked(int id, bool checked) override;
    std::string toolTip(int id) const override;
    void setToolTip(int id, std::string_view text) override;
    void comboReset(int id) override;
    void comboAppend(int id, std::string_view item) override;
    int comboCount(int id) const override;
    std::string comboItem(int id, int index) const override;
    int comboSelection(int id) const override;
    void comboSelect(int id, int index) override;
    void comboRemove(int id, int index) override;
    void comboSetItemToolTip(int id, int index, std::string_view text) override;
    std::string comboItemToolTip(int id, int index) const override;
    void setBarRange(int id, int low, int high) override;
    void setBarPosition(int id, int position) override;
    int barPosition(int id) const override;
    void setBarColour(int id, device::Rgb colour) override;
    device::Rgb barColour(int id) const override;
    void setLamp(int id, bool on) override;
    bool lampOn(int id) const override;
    void mark(int id, bool marked, std::string_view toolTip) override;
    bool isMarked(int id) const override;
    void setAccessibleName(int id, std::string_view name) override;
    std::string accessibleName(int id) const override;
    void setAccessibleDescription(int id, std::string_view description) override;
    std::string accessibleDescription(int id) const override;
    void repaint(int id) override;
    void onClicked(int id, std::function<void()> handler) override;
    void onListChoice(int id, std::function<void()> handler) override;

  private:
    struct State {
        bool enabled = true;  // as the window's rules last set it
        bool held = false;
        std::string toolTip;
        std::vector<std::string> itemToolTips;  // a list's, by item
        device::Rgb barColour{0, 0, 0};
        bool lampOn = false;
        bool marked = false;
        std::string markToolTip;  // what the device holds, while marked
        std::string nameForm;     // the accessible name as set, "%1" for the text; empty: its own text
        std::string description;  // the accessible description as set; empty: its own
    };
    // The control when `id` exists and is of one of `kinds` (any when empty); otherwise reports the misuse.
    HWND use(int id, std::initializer_list<ControlKind> kinds, const char* operation) const;
    State& state(int id) { return m_states[id]; }
    const State* stateOf(int id) const;
    void showToolTip(int id, HWND control);
    // The accessible name and description of the control's state, as screen readers get them.
    std::string spokenNameOf(int id, HWND control) const;
    void giveAccessibleTexts(int id, HWND control);
    HFONT boldFont();
    HBITMAP scaledImage(HINSTANCE instance, int resource) const;
    void fitList(const ControlSpec& spec, HWND list);
    RECT templateRect(const ControlSpec& spec) const;
    int textWidth(HWND control, HFONT font, const std::wstring& text) const;

    HWND m_window;
    HWND m_tips = nullptr;
    HBITMAP m_lampOn = nullptr;
    HBITMAP m_lampOff = nullptr;
    HBITMAP m_logo = nullptr;
    HFONT m_boldFont = nullptr;  // the dialog's font, bold: a marked input's
    std::map<int, State> m_states;
    std::map<int, std::function<void()>> m_clicked;
    std::map<int, std::function<void()>> m_chosen;
};

}  // namespace ui::win32
