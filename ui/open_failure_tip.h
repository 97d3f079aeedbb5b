#pragma once
// The state text's tooltip after "Connection error!": the words for the failed open at once, and the
// port doctor's finding added when it has looked at the system. The doctor reads /proc and sysfs, which
// can take a while on a busy machine, so it runs on a thread of its own and never holds up the window;
// a later connection attempt or the window's end simply drops its finding.
#include <QWidget>

#include "device/open_text.h"

namespace ui {

// Sets `target`'s tooltip to the explanation of the failed open of COMn and asks the doctor about it.
// `uiLanguage` is the window's row of the texts table (German for LANG_GERMAN, English otherwise).
void explainFailedOpen(QWidget* target, int portNumber, const serial::OpenFailure& failure, int uiLanguage);

}  // namespace ui
