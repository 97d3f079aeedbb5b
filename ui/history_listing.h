#pragma once
// What the history window lists of a unit's kept settings, worked out by the handlers
// (settings_views.h) and shown by each window toolkit's history window (DialogHost::chooseFromHistory).
// Texts are UTF-8 in the window's language.
#include <string>
#include <vector>

namespace ui {

// One entry of a unit's history as the history window lists it.
struct HistoryRow {
    std::string time;     // when it was kept, local time
    std::string changes;  // what changed at that step; empty when it is not known
    std::string path;     // the entry's file
};

struct HistoryListing {
    int language = 0;                // the row of the interface texts (SettingsFilesText)
    std::string unit;                // "<firmware> on <port>"
    std::vector<HistoryRow> rows;    // newest first
    std::vector<std::string> notes;  // the files skipped, and why
};

}  // namespace ui
