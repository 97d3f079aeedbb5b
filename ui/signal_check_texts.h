#pragma once
// The texts of the signal check window and its menu item, by interface language (rows as in UiText:
// English, German, the French slot showing English). Kept apart from UiText, whose 37 entries are fixed.
#include "device/signal_report.h"
#include "ui/texts.h"

namespace ui {

enum SignalCheckTextIndex : int {
    SCT_MENU_ITEM = 0,
    SCT_TITLE,
    SCT_AXES,
    SCT_START,
    SCT_STOP,
    SCT_SAVE,
    SCT_NO_AXIS,
    SCT_READY,
    SCT_RECORDING,         // %1 samples, %2 the travel per axis
    SCT_STOPPED,
    SCT_SAVED,             // %1 the files
    SCT_SAVE_FAILED,       // %1 the reason
    SCT_CONNECTION_ENDED,
    SCT_FULL,
    SCT_CHOOSE_DIRECTORY,
};
inline constexpr int SIGNAL_CHECK_TEXT_COUNT = SCT_CHOOSE_DIRECTORY + 1;

extern const char* const SignalCheckText[UI_LANGUAGE_COUNT][SIGNAL_CHECK_TEXT_COUNT];

// The words of the summary lines in a language.
const device::SummaryLabels& signalSummaryLabels(int language);

}  // namespace ui
