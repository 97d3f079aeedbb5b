#pragma once
// The history of the settings on a port. Before every Send and Save of the window and every `write` of
// the command-line program, the settings the device held at that moment (as last read from it) are kept
// in a file of their own, in the settings file format (settings_file.h): `pelimorvant-cli write` restores
// any of them, and the window loads one as it loads a file.
//
// The device reports no serial number, so a history follows a port, not a unit: the port's remembered
// adapter identity together with the device's firmware text (a unit whose firmware is replaced starts a
// history of its own). Every unit connected to the same adapter with the same firmware shares it. Each
// such history has a folder below the history folder, named after its firmware and identity (made fit for
// a file name) and a hash of both, holding a file "unit" that names them exactly. An entry is named after
// the moment it was kept, in UTC to the millisecond ("20261215-085948-123.json"), so that the names sort
// in time order; a second entry within the same millisecond takes the next free one. Every file is
// written whole or not at all (os_files.h), and after each entry only the newest MAX_HISTORY_ENTRIES of
// the folder stay.
//
// Beside an entry, "<entry>.after" holds what the device held after the entry's step, as the tool read it
// back, and what it stored if the step saved (StepOutcome). That is how another unit on the port, or
// settings changed elsewhere, are noticed: a device whose settings are not what the steps before left
// starts a new line of the history (HistoryEntry::notMadeHere), and what changed at a step is never told
// across such a break. Entries kept before outcomes were recorded have none; nothing is claimed about them.
//
// A listing trusts nothing it finds: a file that is no entry of the folder (cut short, no settings file,
// made with another firmware, unreadable, or named as no entry is) is skipped with a note, and so is an
// outcome that does not read (its entry is listed without it). A folder whose "unit" file is damaged or
// gone is still listed, by its name and its entries' firmware, with a note.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "device/settings.h"
#include "device/settings_compare.h"

namespace device {

inline constexpr std::size_t MAX_HISTORY_ENTRIES = 200;

// What a history follows: a port with a firmware. The name stays from the time a history was taken for a
// unit's own; the device cannot tell one unit from another.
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
// beyond MAX_HISTORY_ENTRIES (with their outcomes).
KeepResult keepSettings(const std::string& root, const HistoryUnit& unit, const DeviceSettings& settings,
                        HistoryClock::time_point now);

// What the device held after an entry's step, as the tool last read it: the step's read-back, and then
// what the tool itself changed on it before the next step (an axis switched on).
struct StepOutcome {
    DeviceSettings held{};                 // in the device's working memory
    std::optional<DeviceSettings> stored;  // what it keeps over a power cycle, when a step of the line saved
};

// Records `held` as what the device holds after the step of the entry at `entryPath` (the entry's
// firmware, Windows-1252 bytes, as in keepSettings). `saved`: the device confirmed storing them; else
// what the outcome said was stored stays. False with the reason when it cannot be written.
bool noteStepOutcome(const std::string& entryPath, const std::string& firmware, const DeviceSettings& held,
                     bool saved, std::string& error);

struct HistoryEntry {
    std::string path;
    HistoryClock::time_point kept;  // from the name
    DeviceSettings settings{};      // what the device held before the step
    std::optional<StepOutcome> outcome;  // not known: kept before outcomes were recorded, or no read-back
    // These settings are not what the steps before left on the port: another unit, or settings changed
    // elsewhere. A new line of the history begins here.
    bool notMadeHere = false;
};

// One port's history as a listing found it.
struct UnitHistory {
    std::string identity;
    std::string firmware;  // as text (UTF-8)
    std::string folder;
    std::vector<HistoryEntry> entries;  // oldest first
};

// The entries of `unit`; each file skipped adds a note ("<path>: <why>") to `notes`.
UnitHistory listUnitHistory(const std::string& root, const HistoryUnit& unit,
                            std::vector<std::string>& notes);

// The history of every port below `root`, or of the ports of one adapter identity when `identity` is
// not empty, sorted by identity and firmware. Folders and files skipped add notes.
std::vector<UnitHistory> listHistory(const std::string& root, const std::string& identity,
                                     std::vector<std::string>& notes);

// Sets each entry's notMadeHere from the outcomes of the entries before it (a listing does so).
void markHistoryBreaks(UnitHistory& history);

// Whether a device holding some settings is where the history's steps left it.
enum class Continuity {
    Follows,      // it holds what the steps left (in its memory, or as stored by their last save)
    NotMadeHere,  // the history knows what the steps left, and the device holds other settings
    NotKnown,     // nothing recorded says what the steps left (no outcome, or no entry)
};

// The device holding `now` after the newest entry's step.
Continuity continuityNow(const UnitHistory& history, const DeviceSettings& now);

// Whether `now` is where the line of steps that entry `index` belongs to left the device: the condition
// for writing the entry back without asking. A line runs from an entry that is notMadeHere (or the
// first) up to the next such entry.
Continuity entryFollows(const UnitHistory& history, std::size_t index, const DeviceSettings& now);

// Whether `path` names an entry's file in the history of `unit` below `root` (however the path is spelt).
bool isHistoryEntryOf(const std::string& root, const HistoryUnit& unit, const std::string& path);

// The index of the entry whose file is `path` (the same file, however named); none when it is no entry.
std::optional<std::size_t> findEntry(const UnitHistory& history, const std::string& path);

// What changed at each entry's step, in the order of the entries: from the entry's settings to its
// outcome; without one, to the next entry's settings, and for the newest to `now`, the settings the
// device holds now (not known when null). Never across a break: a step whose outcome is unknown reaches
// the next entry only when that entry is not notMadeHere, which it can only be after an outcome.
std::vector<std::optional<std::vector<SettingChange>>> changesAtEachStep(const UnitHistory& history,
                                                                         const DeviceSettings* now);

// When an entry was kept, as local time: "2026-12-15 09:59:48".
std::string historyTimeText(HistoryClock::time_point t);

// An entry's file name for `t`, and the moment a name stands for (false for any other name).
std::string historyEntryName(HistoryClock::time_point t);
bool parseHistoryEntryName(const std::string& name, HistoryClock::time_point& t);

// The folder name of a port's history below the history folder.
std::string historyUnitFolder(const HistoryUnit& unit);

}  // namespace device
