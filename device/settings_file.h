#pragma once
// The settings file: the device's configuration as JSON, and the checks a file must pass before anything
// of it is sent. One format for `read` and `write` of the command-line program, the window's "Save
// settings to file..." and "Load settings from file..." and the history of a unit's settings, so that
// each reads what the others write.
//
// Checking runs in two stages. The first needs nothing but the file (syntax, unknown or missing keys,
// types, the in-use chain, the machine-zero mode against its offset) and runs before the port is even
// opened. The second compares values with the ranges the window enforces; a value outside them is still
// accepted when it equals what the device itself reports, so that every backup restores.
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "device/settings.h"
#include "device/settings_io.h"

namespace device {

using Json = nlohmann::ordered_json;

// Stable names of the machine-zero modes, indexed by originMode.
inline constexpr const char* MACHINE_ZERO_MODE_KEYS[device::MACHINE_ZERO_MODE_COUNT] = {
    "not_used", "per_instruction", "per_reference_switch", "per_reference_mark"};

// Key names (one place; messages and tests use them too).
namespace key {
inline constexpr char FIRMWARE[] = "firmware";
inline constexpr char DECIMAL_PLACES[] = "decimal_places";
inline constexpr char AXES[] = "axes";
inline constexpr char IN_USE[] = "in_use";
inline constexpr char TYPE[] = "type";
inline constexpr char SIGNAL_PERIOD[] = "signal_period_mm";
inline constexpr char REVERSE[] = "reverse";
inline constexpr char UNIT[] = "unit";
inline constexpr char MACHINE_ZERO[] = "machine_zero";
inline constexpr char MODE[] = "mode";
inline constexpr char OFFSET[] = "offset_mm";
}  // namespace key
inline constexpr const char* AXIS_KEYS[device::AXIS_COUNT] = {"x", "y", "z"};

// A file larger than this is refused before it is parsed.
inline constexpr std::size_t MAX_SETTINGS_FILE_BYTES = 1u << 20;
// A settings document nests four levels deep (the document, "axes", an axis, "machine_zero"); a wrong
// value may add a few. Anything deeper is refused while it is parsed, long before the checks and the
// messages, which walk a value recursively, could exhaust the stack.
inline constexpr std::size_t MAX_SETTINGS_DEPTH = 8;
// A key or value quoted in a message is cut after this many characters (a file may hold a value of
// half a megabyte).
inline constexpr std::size_t MAX_QUOTED_CHARS = 40;

// The document `read` writes. A value outside its list (a unit index the tool does not know, a direction
// other than 0 or 1) is written as the device's raw number, so that it survives a restore unchanged.
Json settingsToJson(const device::DeviceSettings& settings, const std::string& firmware);
// Indented text with a final newline. The firmware text is the device's Windows-1252 bytes decoded
// exactly; DEL and C1 characters in it are written as \u escapes (see terminal_text.h).
std::string settingsToText(const device::DeviceSettings& settings, const std::string& firmware);

// A file after the first stage. `settings` holds every value the file gives (deviceEncType unused);
// the flags say where a raw number stood in place of the usual boolean or unit name.
struct SettingsFile {
    device::DeviceSettings settings{};
    bool reverseRaw[device::AXIS_COUNT] = {};
    bool unitRaw[device::AXIS_COUNT] = {};
    std::string firmware;  // informational; not sent
};

// First stage. Appends one message per fault ("axes.y.unit: ..."), each naming its key and quoting at
// most MAX_QUOTED_CHARS characters of the value with control characters escaped; true when there was
// none. Any text at all gives messages, never an exception: syntax, invalid UTF-8, NUL bytes, nesting
// deeper than MAX_SETTINGS_DEPTH, numbers beyond a double, a key given twice in one object.
bool parseSettingsFile(const std::string& text, SettingsFile& out, std::vector<std::string>& errors);

// Second stage, against the settings the device reports now.
bool checkAgainstDevice(const SettingsFile& file, const device::DeviceSettings& deviceNow,
                        std::vector<std::string>& errors);

// Whether `read` may write a backup of the settings the device reports: every value must be one a
// command can send (no nan, no inf), and the backup must pass both stages against a device reporting
// these same settings, so that it always restores. Appends one message per value at fault.
bool checkBackup(const device::DeviceSettings& settings, std::vector<std::string>& errors);

// The whole file at `path`, or one byte more than MAX_SETTINGS_FILE_BYTES when it is larger (the first
// stage then refuses it unread). False with the system's reason (or "is a directory").
bool readSettingsFileText(const std::string& path, std::string& text, std::string& error);
// Writes `text` to `path` whole or not at all: a failure never leaves a half-written file behind.
bool writeSettingsFile(const std::string& path, const std::string& text, std::string& error);

// "<firmware>_settings_<YYYYMMDD>.json": the name a new settings file of the unit is offered under, from
// its firmware text (made fit for a file name) and the local date of `when`.
std::string settingsFileName(std::string_view firmware, std::time_t when);

}  // namespace device
