#pragma once
// The texts of the settings files in the window: the three context menu items, the file choosers, the
// messages, the marks of the fields a loaded file changes and the history window, by interface language
// (rows as in UiText: English, German, the French slot showing English). Kept apart from UiText, whose
// 37 entries are fixed. "%1", "%2", "%3" stand for the values named beside each text.
#include "ui/texts.h"

namespace ui {

enum SettingsFilesTextIndex : int {
    SFT_MENU_SAVE = 0,
    SFT_MENU_LOAD,
    SFT_MENU_HISTORY,
    SFT_FILE_TYPE,  // the file choosers' type of file, and their choice of every file
    SFT_ALL_FILES,
    SFT_SAVED,  // %1 the file
    // A message's head, then ": " and why (one of the reasons below or the system's words), then the
    // details the shared checks give, one per line.
    SFT_NOT_SAVED,   // %1 the file
    SFT_NOT_LOADED,  // %1 the file
    SFT_NOT_KEPT,    // a history entry could not be written; the Send or Save goes on
    SFT_LINK_LOST,   // reasons
    SFT_NOT_ALL_READ,
    SFT_NOT_RESTORABLE,
    SFT_OTHER_FIRMWARE,  // %1 the file, %2 its firmware text, %3 the device's
    SFT_MARK_TIP,        // %1 the device's value
    SFT_ON,              // a check box's value in SFT_MARK_TIP
    SFT_OFF,
    SFT_HISTORY_TITLE,
    SFT_HISTORY_UNIT,  // what the history follows: %1 the firmware text, %2 the port
    SFT_HISTORY_TIME,  // column heads
    SFT_HISTORY_CHANGES,
    SFT_HISTORY_NO_CHANGE,
    SFT_HISTORY_EMPTY,
    SFT_HISTORY_SKIPPED,  // %1 the count; the notes follow
    SFT_HISTORY_LOAD,
    SFT_HISTORY_CLOSE,
    // Units sharing a port's history: the break between lines of the history (a row of the history
    // window), the question before an entry is sent to a device that does not follow on it, with its
    // buttons, and the warning when what a step left could not be noted.
    SFT_NOT_MADE_HERE,
    SFT_ENTRY_NOT_FOLLOWED,
    SFT_SEND_ANYWAY,
    SFT_CANCEL,
    SFT_OUTCOME_NOT_NOTED,
};
inline constexpr int SETTINGS_FILES_TEXT_COUNT = SFT_OUTCOME_NOT_NOTED + 1;

extern const char* const SettingsFilesText[UI_LANGUAGE_COUNT][SETTINGS_FILES_TEXT_COUNT];

}  // namespace ui
