#pragma once
// The history window on Win32: a unit's kept settings, newest first, as the handlers list them; the
// user picks one to load. Modal over the main window.
#include <windows.h>

#include <string>

#include "ui/history_listing.h"

namespace ui::win32 {

// The path of the entry chosen with Load (or a double click); empty after Close or Esc.
std::string chooseFromHistoryWindow(HINSTANCE instance, HWND owner, const HistoryListing& listing);

}  // namespace ui::win32
