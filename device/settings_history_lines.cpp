// The lines of a port's history: which entries follow on the steps before them, whether a device is
// where the steps left it, and what changed at each step.
#include <filesystem>
#include <system_error>

#include "device/settings_history.h"

namespace device {
namespace {

// The device takes no encoder count of 0: a send with no axis in use sends 1, and the device then
// reports X in use. Both are the same settings here.
DeviceSettings asReported(DeviceSettings s) {
    bool anyInUse = false;
    for (int a = 0; a < AXIS_COUNT; ++a) anyInUse = anyInUse || s.active[a] == 1;
    if (!anyInUse)
        s.active[AXIS_X] = 1;
    return s;
}

// The same settings as the device reports them, compared as the window's fields show them (the marks of
// a loaded file compare the same way).
bool sameSettings(const DeviceSettings& a, const DeviceSettings& b) {
    return settingsChanges(asReported(a), asReported(b), true).empty();
}

// Whether `now` is where the steps up to entry `last` left the device: what the newest of them left in
// its memory, or what the last save among them stored (the memory's settings are lost at a power cycle).
// The look back for a save stops at the line's start, and at a step whose outcome is not known (it may
// have saved something else).
Continuity continuityAfter(const std::vector<HistoryEntry>& entries, std::size_t last,
                           const DeviceSettings& now) {
    if (!entries[last].outcome.has_value())
        return Continuity::NotKnown;
    if (sameSettings(entries[last].outcome->held, now))
        return Continuity::Follows;
    for (std::size_t i = last + 1; i-- > 0;) {
        const std::optional<StepOutcome>& outcome = entries[i].outcome;
        if (!outcome.has_value())
            break;
        if (outcome->stored.has_value())
            return sameSettings(*outcome->stored, now) ? Continuity::Follows : Continuity::NotMadeHere;
        if (entries[i].notMadeHere)
            break;
    }
    return Continuity::NotMadeHere;
}

}  // namespace

void markHistoryBreaks(UnitHistory& history) {
    std::vector<HistoryEntry>& entries = history.entries;
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i].notMadeHere =
            i > 0 && continuityAfter(entries, i - 1, entries[i].settings) == Continuity::NotMadeHere;
}

Continuity continuityNow(const UnitHistory& history, const DeviceSettings& now) {
    if (history.entries.empty())
        return Continuity::NotKnown;
    return continuityAfter(history.entries, history.entries.size() - 1, now);
}

Continuity entryFollows(const UnitHistory& history, std::size_t index, const DeviceSettings& now) {
    const std::vector<HistoryEntry>& entries = history.entries;
    if (index >= entries.size())
        return Continuity::NotKnown;
    std::size_t last = index;
    while (last + 1 < entries.size() && !entries[last + 1].notMadeHere) ++last;
    return continuityAfter(entries, last, now);
}

bool isHistoryEntryOf(const std::string& root, const HistoryUnit& unit, const std::string& path) {
    namespace fs = std::filesystem;
    HistoryClock::time_point t;
    std::error_code ec;
    return !root.empty() && parseHistoryEntryName(fs::path(path).filename().string(), t) &&
           fs::equivalent(fs::path(path).parent_path(), fs::path(root) / historyUnitFolder(unit), ec) && !ec;
}

std::optional<std::size_t> findEntry(const UnitHistory& history, const std::string& path) {
    for (std::size_t i = 0; i < history.entries.size(); ++i) {
        std::error_code ec;
        if (std::filesystem::equivalent(history.entries[i].path, path, ec) && !ec)
            return i;
    }
    return std::nullopt;
}

std::vector<std::optional<std::vector<SettingChange>>> changesAtEachStep(const UnitHistory& history,
                                                                         const DeviceSettings* now) {
    std::vector<std::optional<std::vector<SettingChange>>> steps;
    const std::vector<HistoryEntry>& entries = history.entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const DeviceSettings* after = entries[i].outcome.has_value() ? &entries[i].outcome->held
                                      : i + 1 < entries.size()      ? &entries[i + 1].settings
                                                                    : now;
        if (after == nullptr)
            steps.emplace_back();
        else
            steps.emplace_back(settingsChanges(entries[i].settings, *after));
    }
    return steps;
}

}  // namespace device
