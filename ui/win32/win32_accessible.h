#pragma once
// The names and descriptions screen readers get for the Win32 window's controls. Microsoft Active
// Accessibility names a control that has no text of its own after the static text before it in the
// template; the template's order is the tab order and stays as it is, so that would name the port list
// "State:" and a Type list after the frame of another panel. So each control answers the accessibility
// clients' WM_GETOBJECT itself: with the system's own object for it (role, state, value, children, all as
// before) whose name and description are the ones given here. UI Automation takes a control's own
// object through its MSAA proxy, and reads the same name.
//
// The texts are kept with the control's window and read when a client asks, on the window's thread (the
// thread needs COM, set up as a single-threaded apartment: the objects go to other processes through
// it). The texts go when the window goes.
#include <windows.h>

#include <string>

namespace ui::win32 {

// `control`'s name (empty: the system's own, from its text) and description (empty: none). A combo box's
// edit part, which takes the focus, gets the same. Accessibility clients are told of a change.
void setAccessibleTexts(HWND control, const std::wstring& name, const std::wstring& description);

}  // namespace ui::win32
