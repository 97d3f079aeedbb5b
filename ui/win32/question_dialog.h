#pragma once
// A question over the main window on Win32, with two buttons of its own texts: a dialog made in memory
// (questionTemplate), modal over its owner. Its loop runs the owner's messages (its timers, the work
// posted to it) while it is open.
#include <windows.h>

#include "ui/dialog_host.h"

namespace ui::win32 {

// True when the user chose the question's `act`; false for its cancel, Esc, its close box, or an
// EndDialog(*open, IDCANCEL) from elsewhere. `open` holds the question's window while it is open (nullptr
// before and after).
bool askQuestionWindow(HINSTANCE instance, HWND owner, const Question& question, HWND* open);

}  // namespace ui::win32
