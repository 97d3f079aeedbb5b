#pragma once
// The control layer: every operation the main window's handlers do on a control, by its control ID,
// with texts in UTF-8. The handlers know the window only through this and the dialog host
// (dialog_host.h); each window toolkit has its own implementation, chosen by the build: Qt Widgets
// (ui/qt/dialog_layer.h) on Linux, Win32 (ui/win32/win32_controls.h) on Windows.
//
// An operation on an ID the window lacks, or on a control of another kind (setChecked on a static text,
// a list operation on a button), is a programming error. By default it stops the program with the ID,
// the operation and the control's kind, so that debug builds and every test fail at the call; a release
// build of a window program turns that off (setControlMisuseFatal(false)), and the call does nothing.
//
// Behaviour every implementation keeps: combo boxes are editable drop-downs whose typed text starts
// nothing (only a choice from the list reaches a handler); the port list keeps its entries sorted as
// text; a check box counts as clicked whenever its state changes by anything but setChecked (the mouse,
// the keyboard, an accessibility client), and setChecked, like the original check-state message,
// notifies nobody; nothing moves when the window is resized.
#include <functional>
#include <string>
#include <string_view>

#include "device/display.h"

namespace ui {

class ControlLayer {
  public:
    virtual ~ControlLayer() = default;

    virtual std::string text(int id) const = 0;
    virtual void setText(int id, std::string_view text) = 0;
    // Enables or disables a control as the window's rules say. While the control is held (below), the
    // rule's state is kept and takes effect when the hold ends.
    virtual void enable(int id, bool enable = true) = 0;
    // Whether the user can use the control now (false while it is held).
    virtual bool isEnabled(int id) const = 0;
    // Holds a control disabled while the window waits for the device to answer an operation whose
    // result would overwrite what the user did with it meanwhile; released, it takes the state the
    // window's rules gave it in between.
    virtual void hold(int id, bool held) = 0;
    virtual bool isHeld(int id) const = 0;
    virtual void show(int id, bool show = true) = 0;
    virtual bool isShown(int id) const = 0;
    virtual bool isChecked(int id) const = 0;
    virtual void setChecked(int id, bool checked) = 0;
    virtual std::string toolTip(int id) const = 0;
    virtual void setToolTip(int id, std::string_view text) = 0;

    virtual void comboReset(int id) = 0;
    virtual void comboAppend(int id, std::string_view item) = 0;
    virtual int comboCount(int id) const = 0;
    virtual std::string comboItem(int id, int index) const = 0;
    virtual int comboSelection(int id) const = 0;  // -1: none
    virtual void comboSelect(int id, int index) = 0;
    // Removes an item; the edit text stays as it was.
    virtual void comboRemove(int id, int index) = 0;
    virtual void comboSetItemToolTip(int id, int index, std::string_view text) = 0;
    virtual std::string comboItemToolTip(int id, int index) const = 0;

    virtual void setBarRange(int id, int low, int high) = 0;
    virtual void setBarPosition(int id, int position) = 0;
    virtual int barPosition(int id) const = 0;
    virtual void setBarColour(int id, device::Rgb colour) = 0;
    virtual device::Rgb barColour(int id) const = 0;
    virtual void setLamp(int id, bool on) = 0;
    virtual bool lampOn(int id) const = 0;

    // Marks an input (a check box, a list or a field) as set otherwise than the device holds it: its text
    // bold, and `toolTip` (what the device holds) as its tooltip, beside a list's own (its whole choice
    // where the field cuts it). Unmarked, it looks as before.
    virtual void mark(int id, bool marked, std::string_view toolTip) = 0;
    virtual bool isMarked(int id) const = 0;

    // What a screen reader is told of a control: AT-SPI gets it through Qt, Microsoft Active Accessibility
    // and UI Automation on Windows. The name: empty for the control's own text; "%1" in it stands for the
    // control's text and follows it, so that a live text is spoken whole ("State: %1" is spoken "State:
    // OK"). The description, read after the name: empty for the control's own, "<ID> <role>" (control_map.h).
    // accessibleName gives the name as a screen reader gets it, the text put in.
    virtual void setAccessibleName(int id, std::string_view name) = 0;
    virtual std::string accessibleName(int id) const = 0;
    virtual void setAccessibleDescription(int id, std::string_view description) = 0;
    virtual std::string accessibleDescription(int id) const = 0;

    // Paints the control now, before the handler goes on (a state text that must be seen at once).
    virtual void repaint(int id) = 0;

    // Handlers: a click of a button or check box, a confirmed choice from a combo box's list.
    virtual void onClicked(int id, std::function<void()> handler) = 0;
    virtual void onListChoice(int id, std::function<void()> handler) = 0;
};

// What the control layers share of the accessibility operations above: a name with the control's text in
// it ("%1" replaced), and a control's own description, "<ID> <role>".
std::string spokenName(std::string_view name, std::string_view text);
std::string ownDescription(int id);

// Whether a misused control operation stops the program (the default) or does nothing.
void setControlMisuseFatal(bool fatal);
bool controlMisuseFatal();

}  // namespace ui
