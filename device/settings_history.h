#pragma once
// The history of a unit's settings. Before every Send and Save of the window and every `write` of the
// command-line program, the settings the device held at that moment (as last read from it) are kept in a
// file of their own, in the settings file format (settings_file.h): `pelimorvant-cli write` restores any
// of them, and the window loads one as it loads a file.
//
// A unit is a port's remembered adapter identity together with the device's firmware text, so that a unit
// whose firmware is replaced starts a history of its own. Each unit has a folder below the history folder,
// named after its firmware and identity (made fit for a file name) and a hash of both, holding a file
// "unit" that names them exactly. An entry is named after the moment it was kept, in UTC to the
// millisecond ("20261215-085948-123.json"), so that the names sort in time order; a second entry within
// the same millisecond takes the next free one. Every file is written whole or not at all (os_files.h),
// and after each entry only the newest MAX_HISTORY_ENTRIES of the unit stay.
//
// A listing trusts nothing it finds: a file that is no entry of the unit (cut short, no settings file,
// made with another firmware, unreadable, or named as no entry is) is skipped with a note.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "device/settings.h"
#include "device/settings_compare.h"

namespace device {

inline constexpr std::size_t MAX_HISTORY_ENTRIES = 200;

// The unit whose settings are kept.
struct HistoryUnit {
    std::string identity;  // the port's adapter identity (port_list.h); the port's name when it has none
    std::string firmware;  // the device's version reply, its bytes as they came (Windows-1252)
};

// The history folder below the user's data folder; empty when the system names no such folder.
std::string historyRoot();

using HistoryClock = std::chrono::system_clock;

struct KeepResult {
    bool ok = false;
    std::string path;   // the entry written
    std::string error;  // when not ok: what failed, with the system's reason
};

// Writes `settings` as a new entry of `unit` below `root`, made at `now`, and removes the oldest entries
// beyond MAX_HISTORY_ENTRIES.
KeepResult keepSettings(const std::string& root, const HistoryUnit& unit, const DeviceSettings& settings,
                        HistoryClock::time_point now);

struct HistoryEntry {
    std::string path;
    HistoryClock::time_point kept;  // from the name
    DeviceSettings settings{};
};

// One unit's entries as a listing found them.
struct UnitHistory {
    std::string identity;
    std::string firmware;  // as text (UTF-8)
    std::string folder;
    std::vector<HistoryEntry> entries;  // oldest first
};

// The entries of `unit`; each file skipped adds a note ("<path>: <why>") to `notes`.
UnitHistory listUnitHistory(const std::string& root, const HistoryUnit& unit,
                            std::vector<std::string>& notes);

// The history of every unit below `root`, or of the units of one adapter identity when `identity` is not
// empty, sorted by identity and firmware. Folders and files skipped add notes.
std::vector<UnitHistory> listHistory(const std::string& root, const std::string& identity,
                                     std::vector<std::string>& notes);

// What changed at each entry's step, in the order of the entries: from the entry's settings to the next
// entry's, and from the newest's to `now`, the settings the device holds now (not known when null).
std::vector<std::optional<std::vector<SettingChange>>> changesAtEachStep(const UnitHistory& history,
                                                                         const DeviceSettings* now);

// When an entry was kept, as local time: "2026-12-15 09:59:48".
std::string historyTimeText(HistoryClock::time_point t);

// An entry's file name for `t`, and the moment a name stands for (false for any other name).
std::string historyEntryName(HistoryClock::time_point t);
bool parseHistoryEntryName(const std::string& name, HistoryClock::time_point& t);

// The folder name of a unit below the history folder.
std::string historyUnitFolder(const HistoryUnit& unit);

}  // namespace device
