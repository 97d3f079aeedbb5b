#pragma once
// What the history window lists of a port's kept settings, worked out by the handlers
// (settings_views.h) and shown by each window toolkit's history window (DialogHost::chooseFromHistory).
// Texts are UTF-8 in the window's language.
#include <string>
#include <vector>

namespace ui {

// One entry of a port's history as the history window lists it, or the break between two lines of it.
struct HistoryRow {
    std::string time;     // when it was kept, local time
    std::string changes;  // what changed at that step; empty when it is not known
    std::string path;     // the entry's file
    // A row of its own, no entry: the settings listed above it were not made here (another unit, or
    // changed elsewhere). `changes` holds the words; `time` and `path` are empty.
    bool notMadeHere = false;
};

struct HistoryListing {
    int language = 0;                // the row of the interface texts (SettingsFilesText)
    std::string unit;                // what the history follows: the port with the firmware
    std::vector<HistoryRow> rows;    // newest first; the first entry's row is selected when it opens
    std::vector<std::string> notes;  // the files skipped, and why
};

}  // namespace ui
