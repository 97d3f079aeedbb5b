#include "device/settings_history.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "device/device_text.h"
#include "device/report_files.h"
#include "device/settings_file.h"
#include "serial/os_files.h"
#include "serial/os_port.h"

namespace device {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr char HISTORY_FOLDER[] = "history";
// The file in a unit's folder that names the unit exactly (the folder's name is made fit for a file name).
constexpr char UNIT_FILE[] = "unit";
constexpr char UNIT_ADAPTER_KEY[] = "adapter";
constexpr char UNIT_FIRMWARE_KEY[] = "firmware";
constexpr char ENTRY_EXTENSION[] = ".json";
// "YYYYMMDD-HHMMSS-mmm.json"
constexpr std::size_t ENTRY_NAME_LENGTH = 24;

// FNV-1a: a short, stable tag that keeps apart two units whose readable names come out the same.
std::uint64_t hash64(const std::string& text) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string unitFileText(const std::string& identity, const std::string& firmwareText) {
    Json doc;
    doc[UNIT_ADAPTER_KEY] = identity;
    doc[UNIT_FIRMWARE_KEY] = firmwareText;
    return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// The identity and firmware text a unit file names; false when it is none.
bool readUnitFile(const fs::path& file, std::string& identity, std::string& firmwareText, std::string& why) {
    std::string text;
    if (!readSettingsFileText(file.string(), text, why))
        return false;
    const Json doc = Json::parse(text, nullptr, false);
    if (!doc.is_object() || !doc.contains(UNIT_ADAPTER_KEY) || !doc[UNIT_ADAPTER_KEY].is_string() ||
        !doc.contains(UNIT_FIRMWARE_KEY) || !doc[UNIT_FIRMWARE_KEY].is_string()) {
        why = "not a unit file of the history (cut short, or made by something else)";
        return false;
    }
    identity = doc[UNIT_ADAPTER_KEY].get<std::string>();
    firmwareText = doc[UNIT_FIRMWARE_KEY].get<std::string>();
    return true;
}

// A file of the folder that an interrupted write left behind: an entry's name with a suffix of its own.
bool isTemporaryFile(const std::string& name) {
    const std::size_t at = name.find(std::string(ENTRY_EXTENSION) + ".");
    return at != std::string::npos || name.rfind(std::string(UNIT_FILE) + ".", 0) == 0;
}

// The entries' names in a unit's folder, oldest first.
std::vector<std::string> entryNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        HistoryClock::time_point t;
        const std::string name = it->path().filename().string();
        if (parseHistoryEntryName(name, t))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void removeOldest(const fs::path& folder) {
    const std::vector<std::string> names = entryNames(folder);
    for (std::size_t i = 0; i + MAX_HISTORY_ENTRIES < names.size(); ++i)
        serial::os::removeFile((folder / names[i]).string());
}

// The entries of one unit's folder; `firmwareText` is what each entry must name.
void readEntries(const fs::path& folder, const std::string& firmwareText, UnitHistory& out,
                 std::vector<std::string>& notes) {
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        files.push_back(it->path());
    if (ec) {
        notes.push_back(folder.string() + ": cannot be read: " + ec.message());
        return;
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        if (name == UNIT_FILE || isTemporaryFile(name))
            continue;
        HistoryEntry entry;
        entry.path = file.string();
        if (!parseHistoryEntryName(name, entry.kept)) {
            notes.push_back(entry.path + ": not a history entry (foreign file)");
            continue;
        }
        std::string text;
        std::string why;
        if (!readSettingsFileText(entry.path, text, why)) {
            notes.push_back(entry.path + ": cannot be read: " + why);
            continue;
        }
        SettingsFile parsed;
        std::vector<std::string> errors;
        if (!parseSettingsFile(text, parsed, errors)) {
            notes.push_back(entry.path + ": not a settings file (cut short, or made by something else): " +
                            errors.front());
            continue;
        }
        if (parsed.firmware != firmwareText) {
            notes.push_back(entry.path + ": made with the firmware \"" + parsed.firmware + "\", not \"" +
                            firmwareText + "\" (foreign file)");
            continue;
        }
        entry.settings = parsed.settings;
        out.entries.push_back(std::move(entry));
    }
}

}  // namespace

std::string historyRoot() {
    const std::string data = serial::os::userDataDirectory();
    return data.empty() ? std::string() : (fs::path(data) / HISTORY_FOLDER).string();
}

std::string historyUnitFolder(const HistoryUnit& unit) {
    const std::string firmwareText = windows1252ToUtf8(unit.firmware);
    char tag[17];
    std::snprintf(tag, sizeof tag, "%016llx",
                  static_cast<unsigned long long>(hash64(unit.identity + '\n' + firmwareText)));
    return fileNamePart(firmwareText) + "_" + fileNamePart(unit.identity) + "_" + tag;
}

std::vector<std::optional<std::vector<SettingChange>>> changesAtEachStep(const UnitHistory& history,
                                                                         const DeviceSettings* now) {
    std::vector<std::optional<std::vector<SettingChange>>> steps;
    const std::vector<HistoryEntry>& entries = history.entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const DeviceSettings* after = i + 1 < entries.size() ? &entries[i + 1].settings : now;
        if (after == nullptr)
            steps.emplace_back();
        else
            steps.emplace_back(settingsChanges(entries[i].settings, *after));
    }
    return steps;
}

std::string historyTimeText(HistoryClock::time_point t) {
    const std::tm local = serial::os::localTime(HistoryClock::to_time_t(t));
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

std::string historyEntryName(HistoryClock::time_point t) {
    using namespace std::chrono;
    const auto ms = time_point_cast<milliseconds>(t);
    const auto day = floor<days>(ms);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> time{ms - day};
    char name[64];
    std::snprintf(name, sizeof name, "%04d%02u%02u-%02d%02d%02d-%03d%s", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()),
                  ENTRY_EXTENSION);
    return name;
}

bool parseHistoryEntryName(const std::string& name, HistoryClock::time_point& t) {
    using namespace std::chrono;
    if (name.size() != ENTRY_NAME_LENGTH || name.compare(19, std::string::npos, ENTRY_EXTENSION) != 0 ||
        name[8] != '-' || name[15] != '-')
        return false;
    const auto number = [&](std::size_t from, std::size_t count, int& value) {
        value = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            if (name[i] < '0' || name[i] > '9')
                return false;
            value = value * 10 + (name[i] - '0');
        }
        return true;
    };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    if (!number(0, 4, y) || !number(4, 2, mo) || !number(6, 2, d) || !number(9, 2, h) || !number(11, 2, mi) ||
        !number(13, 2, s) || !number(16, 3, ms))
        return false;
    const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    if (!date.ok() || h > 23 || mi > 59 || s > 59)
        return false;
    t = time_point_cast<HistoryClock::duration>(sys_days{date} + hours{h} + minutes{mi} + seconds{s} +
                                                milliseconds{ms});
    return true;
}

KeepResult keepSettings(const std::string& root, const HistoryUnit& unit, const DeviceSettings& settings,
                        HistoryClock::time_point now) {
    KeepResult result;
    if (root.empty()) {
        result.error = "the system names no folder for the user's data (neither XDG_DATA_HOME nor HOME)";
        return result;
    }
    const fs::path folder = fs::path(root) / historyUnitFolder(unit);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        result.error = "cannot make " + folder.string() + ": " + ec.message();
        return result;
    }
    std::string reason;
    const fs::path unitFile = folder / UNIT_FILE;
    if (!serial::os::pathExists(unitFile.string()) &&
        !serial::os::replaceFileWhole(
            unitFile.string(), unitFileText(unit.identity, windows1252ToUtf8(unit.firmware)), reason)) {
        result.error = "cannot write " + unitFile.string() + ": " + reason;
        return result;
    }
    // The port is held exclusively while the settings are kept, so nobody else writes this unit's entries.
    fs::path entry = folder / historyEntryName(now);
    while (serial::os::pathExists(entry.string())) {
        now += milliseconds(1);
        entry = folder / historyEntryName(now);
    }
    if (!serial::os::replaceFileWhole(entry.string(), settingsToText(settings, unit.firmware), reason)) {
        result.error = "cannot write " + entry.string() + ": " + reason;
        return result;
    }
    removeOldest(folder);
    result.ok = true;
    result.path = entry.string();
    return result;
}

UnitHistory listUnitHistory(const std::string& root, const HistoryUnit& unit,
                            std::vector<std::string>& notes) {
    UnitHistory history;
    history.identity = unit.identity;
    history.firmware = windows1252ToUtf8(unit.firmware);
    if (root.empty())
        return history;
    const fs::path folder = fs::path(root) / historyUnitFolder(unit);
    history.folder = folder.string();
    if (serial::os::isDirectory(folder.string()))
        readEntries(folder, history.firmware, history, notes);
    return history;
}

std::vector<UnitHistory> listHistory(const std::string& root, const std::string& identity,
                                     std::vector<std::string>& notes) {
    std::vector<UnitHistory> units;
    std::error_code ec;
    if (root.empty() || !serial::os::isDirectory(root))
        return units;
    std::vector<fs::path> folders;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        folders.push_back(it->path());
    if (ec)
        notes.push_back(root + ": cannot be read: " + ec.message());
    for (const fs::path& folder : folders) {
        if (!serial::os::isDirectory(folder.string())) {
            notes.push_back(folder.string() + ": not a unit's folder (foreign file)");
            continue;
        }
        UnitHistory history;
        std::string why;
        if (!readUnitFile(folder / UNIT_FILE, history.identity, history.firmware, why)) {
            notes.push_back((folder / UNIT_FILE).string() + ": " + why);
            continue;
        }
        if (!identity.empty() && history.identity != identity)
            continue;
        history.folder = folder.string();
        readEntries(folder, history.firmware, history, notes);
        units.push_back(std::move(history));
    }
    std::sort(units.begin(), units.end(), [](const UnitHistory& a, const UnitHistory& b) {
        return a.identity != b.identity ? a.identity < b.identity : a.firmware < b.firmware;
    });
    return units;
}

}  // namespace device
