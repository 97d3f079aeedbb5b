#pragma once
// The history window on Win32: a port's kept settings, newest first, as the handlers list them, with the
// newest entry selected as it opens; the user picks one to load (Enter loads the selected one). Modal
// over the main window.
#include <windows.h>

#include <string>

#include "ui/history_listing.h"

namespace ui::win32 {

// The path of the entry chosen with Load (or a double click); empty after Close or Esc.
std::string chooseFromHistoryWindow(HINSTANCE instance, HWND owner, const HistoryListing& listing);

}  // namespace ui::win32
