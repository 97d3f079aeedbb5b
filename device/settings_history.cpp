#include "device/settings_history.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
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
// Beside an entry: what its step left on the device (StepOutcome), a JSON object with the settings the
// device held in its memory and, after a save, those it stored, each as a settings document.
constexpr char OUTCOME_SUFFIX[] = ".after";
constexpr char OUTCOME_HELD_KEY[] = "held";
constexpr char OUTCOME_STORED_KEY[] = "stored";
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
    if (!readSettingsFileText(file.string(), text, why)) {
        why = "cannot be read: " + why;
        return false;
    }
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

// The folder of a port's history: firmware and identity made fit for a file name, and the hash of both.
std::string folderName(const std::string& identity, const std::string& firmwareText) {
    char tag[17];
    std::snprintf(tag, sizeof tag, "%016llx",
                  static_cast<unsigned long long>(hash64(identity + '\n' + firmwareText)));
    return fileNamePart(firmwareText) + "_" + fileNamePart(identity) + "_" + tag;
}

// The note on a folder whose unit file does not name it, which is listed all the same.
std::string damagedUnitFileNote(const fs::path& folder, const std::string& why) {
    return (folder / UNIT_FILE).string() + ": " + why +
           "; the folder's entries are listed all the same, for the port and firmware that its name and "
           "its entries give";
}

// A file of the folder that is no entry and no unit file of its own: an entry's outcome, or what an
// interrupted write left behind (an entry's or an outcome's name with a suffix of its own).
bool isBesideAnEntry(const std::string& name) {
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

std::string outcomePath(const std::string& entryPath) {
    return entryPath + OUTCOME_SUFFIX;
}

// The oldest entries beyond MAX_HISTORY_ENTRIES go with their outcomes, and so do outcomes whose entry
// has gone otherwise (removed by hand, or by a version of the program that kept no outcomes).
void removeOldest(const fs::path& folder) {
    const std::vector<std::string> names = entryNames(folder);
    for (std::size_t i = 0; i + MAX_HISTORY_ENTRIES < names.size(); ++i) {
        serial::os::removeFile((folder / names[i]).string());
        serial::os::removeFile(outcomePath((folder / names[i]).string()));
    }
    std::error_code ec;
    std::vector<fs::path> orphans;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::size_t suffix = std::strlen(OUTCOME_SUFFIX);
        HistoryClock::time_point t;
        if (name.size() > suffix && name.ends_with(OUTCOME_SUFFIX) &&
            parseHistoryEntryName(name.substr(0, name.size() - suffix), t) &&
            !serial::os::pathExists((folder / name.substr(0, name.size() - suffix)).string()))
            orphans.push_back(it->path());
    }
    for (const fs::path& orphan : orphans) serial::os::removeFile(orphan.string());
}

// The settings of one document of an outcome; false with the reason when it is none made with
// `firmwareText`.
bool outcomeSettings(const Json& doc, const std::string& firmwareText, DeviceSettings& settings,
                     std::string& why) {
    SettingsFile parsed;
    std::vector<std::string> errors;
    if (!doc.is_object() ||
        !parseSettingsFile(doc.dump(-1, ' ', false, Json::error_handler_t::replace), parsed, errors)) {
        why = "not an outcome of the history (cut short, or made by something else)";
        return false;
    }
    if (parsed.firmware != firmwareText) {
        why = "made with the firmware \"" + parsed.firmware + "\", not \"" + firmwareText + "\" (foreign file)";
        return false;
    }
    settings = parsed.settings;
    return true;
}

// The outcome beside an entry: none when there is no such file; false with the reason when there is one
// that does not read.
bool readOutcome(const std::string& entryPath, const std::string& firmwareText,
                 std::optional<StepOutcome>& outcome, std::string& why) {
    const std::string path = outcomePath(entryPath);
    outcome.reset();
    if (!serial::os::pathExists(path))
        return true;
    std::string text;
    if (!readSettingsFileText(path, text, why)) {
        why = "cannot be read: " + why;
        return false;
    }
    const Json doc = Json::parse(text, nullptr, false);
    if (!doc.is_object() || !doc.contains(OUTCOME_HELD_KEY)) {
        why = "not an outcome of the history (cut short, or made by something else)";
        return false;
    }
    StepOutcome read;
    if (!outcomeSettings(doc[OUTCOME_HELD_KEY], firmwareText, read.held, why))
        return false;
    if (doc.contains(OUTCOME_STORED_KEY)) {
        read.stored.emplace();
        if (!outcomeSettings(doc[OUTCOME_STORED_KEY], firmwareText, *read.stored, why))
            return false;
    }
    outcome = read;
    return true;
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
        if (name == UNIT_FILE || isBesideAnEntry(name))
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
        if (!readOutcome(entry.path, firmwareText, entry.outcome, why))
            notes.push_back(outcomePath(entry.path) + ": " + why +
                            "; what the step left is not known");
        out.entries.push_back(std::move(entry));
    }
    markHistoryBreaks(out);
}

// The port and firmware of a folder whose unit file does not read: the firmware that its entries name,
// and the identity `identity` when the folder is that one's, or (for a listing of every port) the
// identity as the folder's name spells it. False when the folder's name does not fit its entries.
bool nameFromFolder(const fs::path& folder, const std::string& identity, UnitHistory& history) {
    std::string firmwareText;
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        files.push_back(it->path());
    std::sort(files.begin(), files.end());
    for (auto file = files.rbegin(); file != files.rend() && firmwareText.empty(); ++file) {
        HistoryClock::time_point t;
        std::string text;
        std::string why;
        SettingsFile parsed;
        std::vector<std::string> errors;
        if (parseHistoryEntryName(file->filename().string(), t) &&
            readSettingsFileText(file->string(), text, why) && parseSettingsFile(text, parsed, errors))
            firmwareText = parsed.firmware;
    }
    if (firmwareText.empty())
        return false;
    const std::string name = folder.filename().string();
    if (!identity.empty()) {
        if (name != folderName(identity, firmwareText))
            return false;
        history.identity = identity;
    } else {
        // "<firmware>_<identity>_<16 hex digits>"
        const std::string head = fileNamePart(firmwareText) + "_";
        constexpr std::size_t TAIL = 17;
        if (name.size() <= head.size() + TAIL || name.rfind(head, 0) != 0 || name[name.size() - TAIL] != '_')
            return false;
        history.identity = name.substr(head.size(), name.size() - head.size() - TAIL);
    }
    history.firmware = firmwareText;
    return true;
}

}  // namespace

std::string historyRoot() {
    const std::string data = serial::os::userDataDirectory();
    return data.empty() ? std::string() : (fs::path(data) / HISTORY_FOLDER).string();
}

std::string historyUnitFolder(const HistoryUnit& unit) {
    return folderName(unit.identity, windows1252ToUtf8(unit.firmware));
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
    // A unit file that is gone or damaged is written anew: this is the port and firmware it names.
    const fs::path unitFile = folder / UNIT_FILE;
    const std::string firmwareText = windows1252ToUtf8(unit.firmware);
    std::string namedIdentity;
    std::string namedFirmware;
    const bool named = readUnitFile(unitFile, namedIdentity, namedFirmware, reason) &&
                       namedIdentity == unit.identity && namedFirmware == firmwareText;
    if (!named &&
        !serial::os::replaceFileWhole(unitFile.string(), unitFileText(unit.identity, firmwareText), reason)) {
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

bool noteStepOutcome(const std::string& entryPath, const std::string& firmware, const DeviceSettings& held,
                     bool saved, std::string& error) {
    std::vector<std::string> faults;
    if (!checkBackup(held, faults)) {
        error = "the device reports values a settings file could not restore: " + faults.front();
        return false;
    }
    if (!serial::os::pathExists(entryPath)) {
        error = entryPath + " has gone";
        return false;
    }
    // What an earlier outcome of the same step said was stored stays until a save stores anew.
    std::optional<StepOutcome> before;
    std::string why;
    readOutcome(entryPath, windows1252ToUtf8(firmware), before, why);
    Json doc;
    doc[OUTCOME_HELD_KEY] = settingsToJson(held, firmware);
    if (saved)
        doc[OUTCOME_STORED_KEY] = settingsToJson(held, firmware);
    else if (before.has_value() && before->stored.has_value())
        doc[OUTCOME_STORED_KEY] = settingsToJson(*before->stored, firmware);
    const std::string path = outcomePath(entryPath);
    std::string reason;
    if (!serial::os::replaceFileWhole(path, doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n",
                                      reason)) {
        error = "cannot write " + path + ": " + reason;
        return false;
    }
    return true;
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
    if (!serial::os::isDirectory(folder.string()))
        return history;
    std::string identity;
    std::string firmwareText;
    std::string why;
    if (!readUnitFile(folder / UNIT_FILE, identity, firmwareText, why))
        notes.push_back(damagedUnitFileNote(folder, why));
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
            if (!nameFromFolder(folder, identity, history)) {
                notes.push_back((folder / UNIT_FILE).string() + ": " + why);
                continue;
            }
            notes.push_back(damagedUnitFileNote(folder, why));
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
