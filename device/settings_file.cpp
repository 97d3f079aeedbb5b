/*
 * Converts device settings to the JSON settings file and back, and checks a file in two stages
 * before it is used. parseSettingsFile is stage one: DocumentWalk follows the parser to catch
 * repeated keys and excessive depth, then Reader checks keys, types and the rules that need no
 * device. checkAgainstDevice is stage two and must run on a successfully parsed file; it checks
 * ranges but lets an unusual value pass when the device already has it. Faults are appended to the
 * caller's list with the path of their key, and a stage succeeds when it added none. checkBackup
 * sends a record through the writer and both stages to see whether its own file could be restored.
 */
#include "device/settings_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <set>

#include "device/report_files.h"
#include "device/terminal_text.h"
#include "device/wire_precision.h"
#include "serial/os_files.h"

namespace device {
namespace {

using device::AXIS_COUNT;

// The match is exact, including case and the bytes of the micro sign; -1 stands for an unknown
// name.
int unitIndex(const std::string& name) {
    for (int i = 0; i < device::UNIT_COUNT; ++i)
        if (name == device::UnitList[i])
            return i;
    return -1;
}

// The position found is stored as originMode, so MACHINE_ZERO_MODE_KEYS must keep the order of the
// OriginMode values.
int modeIndex(const std::string& name) {
    for (int i = 0; i < device::MACHINE_ZERO_MODE_COUNT; ++i)
        if (name == MACHINE_ZERO_MODE_KEYS[i])
            return i;
    return -1;
}

std::string quotedList(const char* const* items, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += std::string(i == 0 ? "" : ", ") + "\"" + items[i] + "\"";
    return text;
}

// A value as a message quotes it: a text cut short and escaped, a container by its kind only (it may be
// large), a number or literal as JSON writes it (short).
std::string shown(const Json& value) {
    switch (value.type()) {
        case Json::value_t::string:
            return "\"" + utf8ForTerminal(value.get_ref<const std::string&>(), MAX_QUOTED_CHARS) + "\"";
        case Json::value_t::array:
            return value.empty() ? "an empty array" : "an array";
        case Json::value_t::object:
            return value.empty() ? "an empty object" : "an object";
        default:
            return value.dump();
    }
}

// Keys come from the file like values do, so a message cuts and escapes them the same way.
std::string keyShown(const std::string& key) {
    return utf8ForTerminal(key, MAX_QUOTED_CHARS);
}

// Follows the parser through the document: the key path of the value being read (for messages), the
// nesting depth, which it bounds, and the keys of every open object, since the parser itself would
// quietly keep the last of two equal keys.
class DocumentWalk {
  public:
    // Thrown out of the parser callback to stop parsing at once. It is not a Json::exception, so
    // parseSettingsFile catches it separately.
    struct TooDeep {};

    explicit DocumentWalk(std::vector<std::string>& errors) : m_errors(errors) {}

    // Returning true tells the parser to keep the value; the walk only observes and leaves the
    // resulting document as it is.
    bool onEvent(Json::parse_event_t event, const Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start:
            case Json::parse_event_t::array_start: {
                // Tested before the push, so exactly MAX_SETTINGS_DEPTH open containers are
                // accepted and the next one throws. The frames still hold the way to it, which
                // path() then reports.
                if (m_frames.size() >= MAX_SETTINGS_DEPTH)
                    throw TooDeep{};
                Frame frame;
                frame.object = event == Json::parse_event_t::object_start;
                m_frames.push_back(std::move(frame));
                break;
            }
            case Json::parse_event_t::key: {
                // A key event occurs only inside an open object, so there is a frame to take.
                Frame& top = m_frames.back();
                top.key = parsed.get<std::string>();
                top.hasKey = true;
                // The key is stored in the frame first, so path() already names the repeated key.
                // Parsing goes on, so later faults are found too.
                if (!top.keys.insert(top.key).second)
                    m_errors.push_back(path() + ": given more than once in the same object");
                break;
            }
            case Json::parse_event_t::object_end:
            case Json::parse_event_t::array_end:
                // The closed container was itself a value of the one around it, so its frame must
                // go before the parent's element index moves on.
                m_frames.pop_back();
                nextElement();
                break;
            case Json::parse_event_t::value:
                nextElement();
                break;
        }
        return true;
    }

    // "axes.x.type", "axes.x[2]"; "(top level)" outside every object.
    std::string path() const {
        // An object whose first key has not been read yet adds nothing. Frames with key "axes",
        // key "x" and array index 2 give "axes.x[2]".
        std::string text;
        for (const Frame& frame : m_frames) {
            if (!frame.object)
                text += "[" + std::to_string(frame.index) + "]";
            else if (frame.hasKey)
                text += (text.empty() ? "" : ".") + keyShown(frame.key);
        }
        return text.empty() ? "(top level)" : text;
    }

  private:
    struct Frame {
        bool object = false;
        bool hasKey = false;
        std::string key;        // the key whose value is being read
        std::size_t index = 0;  // in an array: the element being read
        std::set<std::string> keys;
    };

    // Only arrays need counting, since in an object the next key event names the next value. In
    // [5, {...}, 7] the index becomes 1 after the 5, stays 1 throughout the object and becomes 2
    // when it closes.
    void nextElement() {
        if (!m_frames.empty() && !m_frames.back().object)
            ++m_frames.back().index;
    }

    std::vector<std::string>& m_errors;
    // Innermost container last. The frames survive an exception from the parser, which is why the
    // catch blocks can still ask for path().
    std::vector<Frame> m_frames;
};

// The parser's message without its tag, with the input it quotes (the token being read, which may be
// the whole rest of a large file, with any bytes at all) cut short and escaped. The message is the
// parser's fixed text, then "last read: '<token>'" or "parsing '<token>'", then possibly "; expected "
// and one of the parser's token names, which tells where the token ends even when it holds quotes.
std::string parserMessage(const Json::exception& e) {
    // A tail is cut off only when it ends in one of these names, so they must match the parser's
    // wording exactly. For example, "...; last read: '{x'; expected string literal" is split into
    // the message up to the closing quote and the tail "; expected string literal".
    static const char* const TOKEN_NAMES[] = {"<uninitialized>",
                                              "true literal",
                                              "false literal",
                                              "null literal",
                                              "string literal",
                                              "number literal",
                                              "'['",
                                              "'{'",
                                              "']'",
                                              "'}'",
                                              "':'",
                                              "','",
                                              "<parse error>",
                                              "end of input",
                                              "'[', '{', or a literal",
                                              "unknown token"};
    std::string message = e.what();
    // The tag has the form "[json.exception.<kind>.<number>] "; it is removed together with the "]
    // " that closes it.
    const std::size_t tagEnd = message.find("] ");
    if (message.rfind("[json.exception.", 0) == 0 && tagEnd != std::string::npos)
        message.erase(0, tagEnd + 2);
    std::string expected;
    // Matched against the end of the message, not searched for, because the quoted token may
    // itself contain "; expected ".
    for (const char* name : TOKEN_NAMES) {
        const std::string tail = std::string("; expected ") + name;
        if (message.size() >= tail.size() &&
            message.compare(message.size() - tail.size(), tail.size(), tail) == 0) {
            expected = tail;
            message.resize(message.size() - tail.size());
            break;
        }
    }
    for (const char* marker : {"; last read: '", "number overflow parsing '"}) {
        // The first occurrence is the parser's own, as the token comes after it. When the marker
        // is absent, `from` is a meaningless wrapped number, and the npos test below skips it
        // before it is used.
        const std::size_t at = message.find(marker);
        const std::size_t from = at + std::strlen(marker);
        if (at == std::string::npos || message.size() <= from || message.back() != '\'')
            continue;
        // Takes what lies between the marker's opening quote and the last character, which was
        // just tested to be the closing quote; quotes inside the token stay part of it.
        const std::string token = message.substr(from, message.size() - 1 - from);
        return message.substr(0, from) + utf8ForTerminal(token, MAX_QUOTED_CHARS) + "'" + expected;
    }
    // No quoted token was recognised, so the whole text is escaped and cut, at a larger limit to
    // leave room for the parser's own words.
    return utf8ForTerminal(message + expected, 4 * MAX_QUOTED_CHARS);
}

// Walks one document and collects every fault with the dotted path of its key.
class Reader {
  public:
    explicit Reader(std::vector<std::string>& errors) : m_errors(errors) {}

    void fail(const std::string& path, const std::string& message) {
        m_errors.push_back(path + ": " + message);
    }

    // Unknown keys are faults; missing required keys too. True when `object` is an object.
    bool checkKeys(const Json& object, const std::string& path, std::initializer_list<const char*> required,
                   std::initializer_list<const char*> optional = {}) {
        // The one fault that gives false: without an object there are no members to look at, so
        // the caller has to skip this branch.
        if (!object.is_object()) {
            fail(path.empty() ? "(top level)" : path, "must be an object, not " + shown(object));
            return false;
        }
        // Required and optional keys together, for the hint in the unknown-key message.
        std::string known;
        for (const char* k : required) known += std::string(known.empty() ? "" : ", ") + k;
        for (const char* k : optional) known += std::string(known.empty() ? "" : ", ") + k;
        for (const auto& item : object.items()) {
            bool isKnown = false;
            for (const char* k : required) isKnown = isKnown || item.key() == k;
            for (const char* k : optional) isKnown = isKnown || item.key() == k;
            if (!isKnown)
                fail(join(path, keyShown(item.key())), "unknown key (known here: " + known + ")");
        }
        for (const char* k : required)
            if (!object.contains(k))
                fail(join(path, k), "missing");
        // True even when keys were missing or unknown, so that the remaining members are still
        // checked. Callers must therefore test contains() before they read a member.
        return true;
    }

    // The top level has an empty path, so its keys come out without a leading dot.
    static std::string join(const std::string& path, const std::string& name) {
        return path.empty() ? name : path + "." + name;
    }

    // `out` is written only on success, so a refused value leaves the default in place. A number
    // written as 2.0 is a floating-point value to the parser and is refused as not whole.
    bool getInt(const Json& value, const std::string& path, int& out) {
        if (value.is_number_integer()) {
            // Non-negative numbers are held unsigned and must be compared that way:
            // 18446744073709551615 taken as a signed 64-bit value would turn into -1 and seem to
            // fit.
            const bool fits =
                value.is_number_unsigned()
                    ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT_MAX)
                    : value.get<std::int64_t>() >= INT_MIN && value.get<std::int64_t>() <= INT_MAX;
            if (fits) {
                out = static_cast<int>(value.get<std::int64_t>());
                return true;
            }
            fail(path, shown(value) + " is out of range");
            return false;
        }
        fail(path, "must be a whole number, not " + shown(value));
        return false;
    }

    // Whole numbers are accepted as well, so 10 is read as 10.0. Unlike getInt, this may leave a
    // non-finite value in `out` when it returns false.
    bool getNumber(const Json& value, const std::string& path, double& out) {
        if (!value.is_number()) {
            fail(path, "must be a number, not " + shown(value));
            return false;
        }
        out = value.get<double>();
        if (!std::isfinite(out)) {
            fail(path, shown(value) + " is out of range");
            return false;
        }
        return true;
    }

    // The numbers 0 and 1 do not count as booleans here; readAxis handles a numeric "reverse"
    // itself.
    bool getBool(const Json& value, const std::string& path, bool& out) {
        if (!value.is_boolean()) {
            fail(path, "must be true or false, not " + shown(value));
            return false;
        }
        out = value.get<bool>();
        return true;
    }

  private:
    std::vector<std::string>& m_errors;
};

// Reads one axis into `out` and carries on after a faulty member, so one pass can report several
// faults. Ranges are left to checkAgainstDevice. `inUse` and `inUseRead` go back to the caller,
// which needs the neighbouring axes to judge them.
void readAxis(Reader& reader, const Json& axisJson, int a, SettingsFile& out, bool& inUse, bool& inUseRead) {
    const std::string path = std::string(key::AXES) + "." + AXIS_KEYS[a];
    if (!reader.checkKeys(
            axisJson, path,
            {key::IN_USE, key::TYPE, key::SIGNAL_PERIOD, key::REVERSE, key::UNIT, key::MACHINE_ZERO}))
        return;
    device::DeviceSettings& s = out.settings;
    const auto at = [&](const char* name) { return Reader::join(path, name); };

    if (axisJson.contains(key::IN_USE)) {
        // After a wrong type `inUse` keeps the caller's false and the axis is stored as inactive;
        // `inUseRead` tells that this was not read from the file.
        inUseRead = reader.getBool(axisJson[key::IN_USE], at(key::IN_USE), inUse);
        s.active[a] = inUse ? 1 : 0;
    }
    if (axisJson.contains(key::TYPE))
        reader.getInt(axisJson[key::TYPE], at(key::TYPE), s.encType[a]);
    if (axisJson.contains(key::SIGNAL_PERIOD))
        reader.getNumber(axisJson[key::SIGNAL_PERIOD], at(key::SIGNAL_PERIOD), s.encPeriod[a]);
    if (axisJson.contains(key::REVERSE)) {
        const Json& value = axisJson[key::REVERSE];
        // A number is stored even if it is 0 or 1. The reverseRaw flag makes stage two accept it
        // only when it equals the direction the device has now.
        if (value.is_number_integer()) {  // a raw direction as `read` writes it; checked in stage two
            out.reverseRaw[a] = reader.getInt(value, at(key::REVERSE), s.encDir[a]);
        } else {
            bool reverse = false;
            if (reader.getBool(value, at(key::REVERSE), reverse))
                s.encDir[a] = reverse ? 1 : 0;
        }
    }
    if (axisJson.contains(key::UNIT)) {
        const Json& value = axisJson[key::UNIT];
        // settingsToJson writes a unit index outside UnitList as a number, so the same form has to
        // be readable here; an index of 7, for instance, is kept until stage two compares it with
        // the device.
        if (value.is_number_integer()) {  // a raw unit index as `read` writes it; checked in stage two
            out.unitRaw[a] = reader.getInt(value, at(key::UNIT), s.dim[a]);
        } else if (!value.is_string()) {
            reader.fail(at(key::UNIT), "must be one of " + quotedList(device::UnitList, device::UNIT_COUNT) +
                                           ", not " + shown(value));
        } else if ((s.dim[a] = unitIndex(value.get<std::string>())) < 0) {
            // The condition has already stored -1 as the unit. The fault recorded here makes the
            // parse return false, and after that `out` must not be used.
            reader.fail(at(key::UNIT),
                        shown(value) + " is not one of " + quotedList(device::UnitList, device::UNIT_COUNT));
        }
    }
    if (!axisJson.contains(key::MACHINE_ZERO))
        return;
    const Json& zero = axisJson[key::MACHINE_ZERO];
    const std::string zeroPath = at(key::MACHINE_ZERO);
    if (!reader.checkKeys(zero, zeroPath, {key::MODE, key::OFFSET}))
        return;
    // The rule that ties mode and offset together is applied only when both were read, so that a
    // faulty member does not cause a second, misleading message.
    bool modeRead = false;
    bool offsetRead = false;
    if (zero.contains(key::MODE)) {
        const Json& value = zero[key::MODE];
        const std::string modePath = Reader::join(zeroPath, key::MODE);
        const std::string allowed = quotedList(MACHINE_ZERO_MODE_KEYS, device::MACHINE_ZERO_MODE_COUNT);
        // No raw number is accepted here, unlike for the unit and the direction: commands exist
        // only for the four modes, so another mode could not be sent.
        if (!value.is_string())
            reader.fail(modePath, "must be one of " + allowed + ", not " + shown(value));
        else if ((s.originMode[a] = modeIndex(value.get<std::string>())) < 0)
            reader.fail(modePath, shown(value) + " is not one of " + allowed);
        else
            modeRead = true;
    }
    if (zero.contains(key::OFFSET))
        offsetRead =
            reader.getNumber(zero[key::OFFSET], Reader::join(zeroPath, key::OFFSET), s.originOffset[a]);
    // The device keeps no mode number: "not used" and "per instruction" are the same commands and are told
    // apart by the offset alone, so a file that pairs them otherwise could never read back as written.
    if (modeRead && offsetRead) {
        const std::string offsetPath = Reader::join(zeroPath, key::OFFSET);
        if (s.originMode[a] == device::MODE_NOT_USED && s.originOffset[a] != 0.0)
            reader.fail(offsetPath,
                        "must be 0 with mode \"not_used\" (the device tells \"not_used\" from "
                        "\"per_instruction\" by the offset alone); use \"per_instruction\" to keep "
                        "an offset");
        // Zero and a value that becomes zero get different messages. With four decimals an offset
        // of 0.00004 is not 0 in the file but goes out as 0.0000, and the mode would read back as
        // "not_used".
        if (s.originMode[a] == device::MODE_PER_INSTRUCTION && s.originOffset[a] == 0.0)
            reader.fail(offsetPath,
                        "must not be 0 with mode \"per_instruction\" (with offset 0 the device "
                        "reports \"not_used\")");
        else if (s.originMode[a] == device::MODE_PER_INSTRUCTION &&
                 asSent(s.originOffset[a], offsetDecimals()) == 0.0)
            reader.fail(offsetPath, shown(zero[key::OFFSET]) + " goes out as 0 (the command carries " +
                                        std::to_string(offsetDecimals()) +
                                        " decimals), and with offset 0 the device reports \"not_used\", "
                                        "not \"per_instruction\"");
    }
}

}  // namespace

// Writes what the record holds without checking it. A direction, unit or mode outside its list
// becomes a plain number, so an unusual device value stays visible in place of being dropped or
// mapped to a valid one.
Json settingsToJson(const device::DeviceSettings& s, const std::string& firmware) {
    Json doc;
    // JSON text has to be UTF-8, so the firmware text is converted from its single-byte encoding
    // first.
    doc[key::FIRMWARE] = windows1252ToUtf8(firmware);
    doc[key::DECIMAL_PLACES] = s.resolution;
    Json& axes = doc[key::AXES] = Json::object();
    for (int a = 0; a < AXIS_COUNT; ++a) {
        Json axis;
        axis[key::IN_USE] = s.active[a] != 0;
        axis[key::TYPE] = s.encType[a];
        axis[key::SIGNAL_PERIOD] = s.encPeriod[a];
        // 0 gives false and 1 gives true; a direction of 2 is written as the number 2.
        if (s.encDir[a] == 0 || s.encDir[a] == 1)
            axis[key::REVERSE] = s.encDir[a] == 1;
        else
            axis[key::REVERSE] = s.encDir[a];
        // Index 1 gives "mm", while 6, one past the last entry, is written as 6.
        if (s.dim[a] >= 0 && s.dim[a] < device::UNIT_COUNT)
            axis[key::UNIT] = device::UnitList[s.dim[a]];
        else
            axis[key::UNIT] = s.dim[a];
        Json zero;
        if (s.originMode[a] >= 0 && s.originMode[a] < device::MACHINE_ZERO_MODE_COUNT)
            zero[key::MODE] = MACHINE_ZERO_MODE_KEYS[s.originMode[a]];
        else
            zero[key::MODE] = s.originMode[a];
        // The double is stored unrounded. A NaN or an infinity would be written as null, which is
        // why checkBackup looks for those first.
        zero[key::OFFSET] = s.originOffset[a];
        axis[key::MACHINE_ZERO] = zero;
        axes[AXIS_KEYS[a]] = axis;
    }
    return doc;
}

// Indents by two spaces and ends with a line break. Invalid UTF-8 in a text is replaced, so
// writing the document does not throw because of it.
std::string settingsToText(const device::DeviceSettings& settings, const std::string& firmware) {
    return jsonForTerminal(
               settingsToJson(settings, firmware).dump(2, ' ', false, Json::error_handler_t::replace)) +
           "\n";
}

bool parseSettingsFile(const std::string& text, SettingsFile& out, std::vector<std::string>& errors) {
    // The list may already hold entries, so success means that it has not grown. Taken before the
    // walk, so a repeated key, which does not stop the parser, still makes the result false.
    const std::size_t errorsBefore = errors.size();
    // Checked before parsing, so the parser never works through an oversized text.
    if (text.size() > MAX_SETTINGS_FILE_BYTES) {
        errors.push_back("(file): larger than " + std::to_string(MAX_SETTINGS_FILE_BYTES) +
                         " bytes; this is no settings file");
        return false;
    }
    Json doc;
    DocumentWalk walk(errors);
    try {
        // The parser's own depth argument is ignored because the walk counts its open frames.
        doc = Json::parse(text, [&walk](int, Json::parse_event_t event, Json& parsed) {
            return walk.onEvent(event, parsed);
        });
    } catch (const DocumentWalk::TooDeep&) {
        errors.push_back(walk.path() + ": nested deeper than " + std::to_string(MAX_SETTINGS_DEPTH) +
                         " levels; this is no settings file");
        return false;
    } catch (const Json::parse_error& e) {
        errors.push_back("(file): not valid JSON: " + parserMessage(e));  // the message names line and column
        return false;
    } catch (const Json::exception& e) {  // a number beyond a double: the walk knows its key
        errors.push_back(walk.path() + ": " + parserMessage(e));
        return false;
    }
    // Reset only now: a text that is too large, too deep or not valid JSON leaves the caller's
    // record untouched.
    out = SettingsFile{};
    Reader reader(errors);
    if (!reader.checkKeys(doc, "", {key::DECIMAL_PLACES, key::AXES}, {key::FIRMWARE}))
        return false;
    if (doc.contains(key::FIRMWARE)) {
        if (doc[key::FIRMWARE].is_string())
            out.firmware = doc[key::FIRMWARE].get<std::string>();
        else
            reader.fail(key::FIRMWARE, "must be a text, not " + shown(doc[key::FIRMWARE]));
    }
    // Only the type is checked here; the range depends on what the device reports and belongs to
    // stage two.
    if (doc.contains(key::DECIMAL_PLACES))
        reader.getInt(doc[key::DECIMAL_PLACES], key::DECIMAL_PLACES, out.settings.resolution);

    // These names must agree with AXIS_KEYS, through which the axes are read below.
    if (doc.contains(key::AXES) && reader.checkKeys(doc[key::AXES], key::AXES, {"x", "y", "z"})) {
        bool inUse[AXIS_COUNT] = {};
        bool inUseRead[AXIS_COUNT] = {};
        for (int a = 0; a < AXIS_COUNT; ++a)
            if (doc[key::AXES].contains(AXIS_KEYS[a]))
                readAxis(reader, doc[key::AXES][AXIS_KEYS[a]], a, out, inUse[a], inUseRead[a]);
        // The axes in use are X, X and Y, or X, Y and Z: an axis only ever after the one before it.
        for (int a = 1; a < AXIS_COUNT; ++a) {
            // Judged only when both states were read. X off with Y and Z on gives one fault, for
            // Y; X on, Y off and Z on gives one for Z.
            if (inUseRead[a] && inUseRead[a - 1] && inUse[a] && !inUse[a - 1])
                reader.fail(std::string(key::AXES) + "." + AXIS_KEYS[a] + "." + key::IN_USE,
                            std::string("axis ") + device::AXIS_NAME[a] + " can be in use only when axis " +
                                device::AXIS_NAME[a - 1] +
                                " is (the axes in use are none, X, X and Y, or X, "
                                "Y and Z)");
        }
    }
    return errors.size() == errorsBefore;
}

// Stage two. `now` is the device's present configuration: a value outside its range is accepted if
// it equals the one there, because keeping it changes nothing. This lets a backup of a device with
// unusual values be restored to it.
bool checkAgainstDevice(const SettingsFile& file, const device::DeviceSettings& now,
                        std::vector<std::string>& errors) {
    const std::size_t errorsBefore = errors.size();
    const device::DeviceSettings& s = file.settings;
    const auto fail = [&](const std::string& path, const std::string& message) {
        errors.push_back(path + ": " + message);
    };
    const auto number = [](double v) { return shown(Json(v)); };

    // A value of 9 is refused unless the device itself reports 9.
    if ((s.resolution < 0 || s.resolution >= device::DECIMAL_PLACES_COUNT) && s.resolution != now.resolution)
        fail(key::DECIMAL_PLACES, std::to_string(s.resolution) + " is outside 0 to 6");

    for (int a = 0; a < AXIS_COUNT; ++a) {
        const std::string path = std::string(key::AXES) + "." + AXIS_KEYS[a] + ".";
        if ((s.encType[a] < device::ENC_TYPE_TTL || s.encType[a] > device::ENC_TYPE_1VPP) &&
            s.encType[a] != now.encType[a])
            fail(path + key::TYPE, std::to_string(s.encType[a]) +
                                       " is not 1 (TTL/RS422), 2 (MR analog) or "
                                       "3 (1Vpp analog)");
        // Type 2 has a fixed period, as the window sets it when the type is chosen; a type-2 axis that the
        // device already reports with another period keeps it.
        const double period = s.encPeriod[a];
        // Exact equality is enough for a backup, since the JSON writer gives a double enough
        // digits to read back as the same value.
        const bool periodAsDevice = period == now.encPeriod[a];
        const double mrPeriod = std::strtod(device::MR_PERIOD_TEXT, nullptr);
        // For type 2 the fixed period is 0.5. A file with 0.4 passes if the device is already type
        // 2 with 0.4; if the device is type 1 with 0.4, the file is refused, because the type
        // would change without its period.
        if (!periodAsDevice && (period < device::ENC_PERIOD_MIN_MM || period > device::ENC_PERIOD_MAX_MM))
            fail(path + key::SIGNAL_PERIOD, number(period) + " is outside 0 to 10");
        else if (s.encType[a] == device::ENC_TYPE_MR && period != mrPeriod &&
                 !(periodAsDevice && now.encType[a] == device::ENC_TYPE_MR))
            fail(path + key::SIGNAL_PERIOD,
                 number(period) + ": type 2 (MR analog) has the fixed signal period " + number(mrPeriod));
        // Only a direction given as a number needs this test; true and false have already been
        // mapped to 1 and 0.
        if (file.reverseRaw[a] && s.encDir[a] != now.encDir[a])
            fail(path + key::REVERSE, "must be true or false, not " + std::to_string(s.encDir[a]));
        // A unit given by name has a valid index already, so only a raw index is compared with the
        // device's.
        if (file.unitRaw[a] && s.dim[a] != now.dim[a])
            fail(path + key::UNIT, std::to_string(s.dim[a]) + " is not one of " +
                                       quotedList(device::UnitList, device::UNIT_COUNT));
        const double offset = s.originOffset[a];
        // The limits themselves are allowed, so -1000 and 1000 pass.
        if ((offset < device::ORIGIN_OFFSET_MIN_MM || offset > device::ORIGIN_OFFSET_MAX_MM) &&
            offset != now.originOffset[a])
            fail(path + key::MACHINE_ZERO + "." + key::OFFSET, number(offset) + " is outside -1000 to 1000");
    }
    return errors.size() == errorsBefore;
}

// The record serves as both file and device, so values outside their range match themselves in
// stage two. What can still fail is stage one, for example an unknown mode, a gap in the axes in
// use or "per_instruction" with offset 0.
bool checkBackup(const device::DeviceSettings& settings, std::vector<std::string>& errors) {
    const std::size_t errorsBefore = errors.size();
    const auto nonFinite = [&](double value, int axis, const std::string& name) {
        if (std::isfinite(value))
            return;
        const char* text = std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf";
        errors.push_back(std::string(key::AXES) + "." + AXIS_KEYS[axis] + "." + name +
                         ": the device reports " + text + ", a value no command can send");
    };
    for (int a = 0; a < AXIS_COUNT; ++a) {
        nonFinite(settings.encPeriod[a], a, key::SIGNAL_PERIOD);
        nonFinite(settings.originOffset[a], a, std::string(key::MACHINE_ZERO) + "." + key::OFFSET);
    }
    // Stops here because such a value would be written as null, and the parser stage would then
    // add a less helpful message about the same field.
    if (errors.size() != errorsBefore)
        return false;
    SettingsFile file;
    // Stage two runs only if stage one succeeded, so it never sees a half-filled record.
    return parseSettingsFile(settingsToText(settings, ""), file, errors) &&
           checkAgainstDevice(file, settings, errors);
}

bool readSettingsFileText(const std::string& path, std::string& text, std::string& error) {
    struct stat info {};
    // Opening a directory as a stream can succeed on some systems and fail only when reading, so
    // it is ruled out first. If stat itself fails, the open below supplies the error text.
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        error = "is a directory";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::strerror(errno);
        return false;
    }
    // One byte past the limit is enough for the parser to refuse the file as too large.
    text.assign(MAX_SETTINGS_FILE_BYTES + 1, '\0');
    // A file shorter than the buffer sets the stream's end and fail flags, which is the normal
    // case; therefore only bad() is treated as an error.
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) {
        error = "read error";
        return false;
    }
    // Cuts the zero padding down to the bytes actually read; an empty file gives an empty text,
    // which the parser then refuses.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return true;
}

bool writeSettingsFile(const std::string& path, const std::string& text, std::string& error) {
    return serial::os::replaceFileWhole(path, text, error);
}

// Built from the firmware text and the local calendar day, so two files for the same firmware on
// one day get the same name.
std::string settingsFileName(std::string_view firmware, std::time_t when) {
    const std::tm date = serial::os::localTime(when);
    char stamp[32];
    // tm_year counts from 1900 and tm_mon from 0, hence the additions. The zero-padded year, month
    // and day make the names of one firmware sort by date.
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d", date.tm_year + 1900, date.tm_mon + 1, date.tm_mday);
    return fileNamePart(firmware) + "_settings_" + stamp + ".json";
}

}  // namespace device
