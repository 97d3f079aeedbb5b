// The settings file: what `read` writes is what `write` accepts, and every fault names its key.
#include "device/settings_file.h"
#include "device/terminal_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using device::Json;

// X, Y and Z differ in type, unit, mode, period and offset, so a value that lands on the wrong
// axis shows up. The record also keeps the rules the parser checks: Z is off while X and Y are on,
// mode 0 on X goes with offset 0, and mode 1 on Y has an offset other than 0. Tests below edit a
// key or two of this record, so breaking a rule here makes unrelated cases fail.
device::DeviceSettings typicalSettings() {
    device::DeviceSettings s{};
    const int active[] = {1, 1, 0};
    const int type[] = {3, 2, 1};
    const int dir[] = {0, 1, 0};
    const int dim[] = {1, 0, 4};
    const int mode[] = {0, 1, 3};
    const double period[] = {0.02, 0.5, 0.1 + 0.2};  // 0.30000000000000004 must survive exactly
    const double offset[] = {0.0, -1000.0, 12.3456};
    for (int a = 0; a < 3; ++a) {
        s.active[a] = active[a];
        // Both copies of the type get the same value; expectSameRecord compares only encType.
        s.encType[a] = s.deviceEncType[a] = type[a];
        s.encDir[a] = dir[a];
        s.dim[a] = dim[a];
        s.originMode[a] = mode[a];
        s.encPeriod[a] = period[a];
        s.originOffset[a] = offset[a];
    }
    // The IntegerBeyondALong case searches the document for this number after its key, so a change
    // here must be made there too.
    s.resolution = 3;
    return s;
}

// Uses EXPECT, not ASSERT, so one run shows each differing field. deviceEncType is not compared.
void expectSameRecord(const device::DeviceSettings& a, const device::DeviceSettings& b) {
    for (int i = 0; i < 3; ++i) {
        // Adds the axis index to a failure message, which otherwise would not tell the three
        // rounds apart.
        SCOPED_TRACE(i);
        EXPECT_EQ(a.active[i], b.active[i]);
        EXPECT_EQ(a.encType[i], b.encType[i]);
        EXPECT_EQ(a.encDir[i], b.encDir[i]);
        EXPECT_EQ(a.dim[i], b.dim[i]);
        EXPECT_EQ(a.originMode[i], b.originMode[i]);
        EXPECT_EQ(a.encPeriod[i], b.encPeriod[i]);  // bit-exact, not near
        EXPECT_EQ(a.originOffset[i], b.originOffset[i]);
    }
    EXPECT_EQ(a.resolution, b.resolution);
}

TEST(SettingsFile, DocumentShowsTheNamedValues) {
    const Json doc = device::settingsToJson(typicalSettings(), "Pelimorvant 3D V1.03");
    EXPECT_EQ(doc["firmware"], "Pelimorvant 3D V1.03");
    EXPECT_EQ(doc["decimal_places"], 3);
    const Json& y = doc["axes"]["y"];
    EXPECT_EQ(y["in_use"], true);
    EXPECT_EQ(y["type"], 2);
    EXPECT_EQ(y["signal_period_mm"], 0.5);
    EXPECT_EQ(y["reverse"], true);
    // This is the micro sign U+00B5. The Greek letter mu, U+03BC, looks the same but has other
    // bytes and would not compare equal.
    EXPECT_EQ(y["unit"], "\u00b5m");
    EXPECT_EQ(y["machine_zero"]["mode"], "per_instruction");
    EXPECT_EQ(y["machine_zero"]["offset_mm"], -1000.0);
    EXPECT_EQ(doc["axes"]["z"]["unit"], "inch");
    EXPECT_EQ(doc["axes"]["z"]["machine_zero"]["mode"], "per_reference_mark");
    EXPECT_EQ(doc["axes"]["z"]["in_use"], false);
}

// Values the tool has no name for (a unit index 7, a direction 2, a type 0, nine decimals) are written as
// the device's numbers, and a file with them is accepted against a device that reports them.
TEST(SettingsFile, ReadOutputParsesBackExactlyAndPassesTheDeviceCheck) {
    // Parsing has to let these values through, since the ranges are checked only in the second
    // stage, where the device's record is known.
    device::DeviceSettings odd = typicalSettings();
    odd.dim[2] = 7;
    odd.encDir[1] = 2;
    odd.encType[0] = 0;
    odd.resolution = 9;
    odd.encPeriod[0] = 12.5;        // outside 0..10
    odd.originOffset[2] = 5000.25;  // outside -1000..1000
    odd.encPeriod[2] = 1e-7;
    for (const device::DeviceSettings& s : {typicalSettings(), odd}) {
        device::SettingsFile file;
        std::vector<std::string> errors;
        // The streamed errors.front() runs only when the assertion fails, so the empty vector of a
        // successful parse is not touched. A parse that fails without giving a message would break
        // this.
        ASSERT_TRUE(
            device::parseSettingsFile(device::settingsToText(s, "Pelimorvant 3D V1.03"), file, errors))
            << errors.front();
        expectSameRecord(file.settings, s);
        // The record serves as both file and device here, which is why the odd values pass: each
        // repeats what the device reports.
        EXPECT_TRUE(device::checkAgainstDevice(file, s, errors)) << errors.front();
        EXPECT_EQ(file.firmware, "Pelimorvant 3D V1.03");
    }
}

// No byte a terminal would act on, and well-formed UTF-8 (a message or document shown as it is).
::testing::AssertionResult terminalSafe(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Plain char may be signed; a byte such as 0xB5 would then be negative and count as below
        // 0x20.
        const auto byte = static_cast<unsigned char>(text[i]);
        // At the end of the text 0 stands in for the next byte, so a lone trailing 0xC2 passes the
        // control check and is left to the UTF-8 check below.
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        // The controls U+0080 to U+009F are the pairs C2 80 to C2 9F in UTF-8. The second byte
        // alone proves nothing, as it also occurs inside ordinary characters: the euro sign is E2
        // 82 AC. So C2 9B is refused, while C2 B5, the micro sign, passes. Newline is let through
        // because documents have several lines.
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F || (byte == 0xC2 && next >= 0x80 && next <= 0x9F))
            return ::testing::AssertionFailure() << "control at " << i << " in: " << text;
    }
    try {
        (void)Json(text).dump();  // refuses text that is no UTF-8
    } catch (const Json::type_error&) {
        return ::testing::AssertionFailure() << "no UTF-8: " << text;
    }
    return ::testing::AssertionSuccess();
}

// The device's firmware text is Windows-1252: the document holds it exactly, with nothing in it that a
// terminal showing the document would take as a command.
TEST(SettingsFile, FirmwareBytesGoIntoTheDocumentExactly) {
    // In Windows-1252 the byte 0x80 is the euro sign, 0xB5 the micro sign and 0xFF is U+00FF; 0x81
    // has no character there and is expected back as U+0081. Escape, 0x7F and U+0081 must stand in
    // the document as JSON escapes, which parsing turns back into the characters.
    const std::string text =
        device::settingsToText(typicalSettings(), "Pelimorvant 3D \x80\xb5\x1b[2J\x81\x7f\xff");
    EXPECT_TRUE(terminalSafe(text));
    device::SettingsFile file;
    std::vector<std::string> errors;
    ASSERT_TRUE(device::parseSettingsFile(text, file, errors)) << errors.front();
    EXPECT_EQ(file.firmware, "Pelimorvant 3D \u20ac\u00b5\x1b[2J\u0081\x7f\u00ff");
}

// A valid document with `path` ("axes.y.unit") set to `value`; a null value removes the key.
std::string edited(const std::vector<std::pair<std::string, Json>>& edits) {
    Json doc = device::settingsToJson(typicalSettings(), "fw");
    // Edits go into the same document in the order given, so a case can set several keys. An empty
    // list gives the valid document unchanged.
    for (const auto& [path, value] : edits) {
        Json* node = &doc;
        std::string rest = path;
        // Walks down one key per dot: "axes.y.unit" goes to axes, then y, and leaves "unit" in
        // rest for the edit itself. A key that contains a dot cannot be reached this way.
        for (std::size_t dot; (dot = rest.find('.')) != std::string::npos; rest = rest.substr(dot + 1))
            node = &(*node)[rest.substr(0, dot)];
        // A null Json means removal, so a case passes nullptr to test a missing key. A key whose
        // value is null has to come from nulled().
        if (value.is_null())
            node->erase(rest);
        else
            (*node)[rest] = value;
    }
    // Without an indent, dump() puts no space after the colon. The searches for "type":1 and
    // "decimal_places":3 in the fault cases rely on that.
    return doc.dump();
}
std::string edited(const std::string& path, const Json& value) {
    return edited({{path, value}});
}
// A valid document with `path` present and set to null.
std::string nulled(const std::string& path) {
    // The quotes belong to the marker, so the replacement turns the whole JSON string into a bare
    // null.
    const std::string marker = "\"null-marker\"";
    std::string text = edited(path, "null-marker");
    return text.replace(text.find(marker), marker.size(), "null");
}

struct FileFault {
    // Becomes part of the gtest name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    // A std::string can hold the zero byte of the NulByte case, where a C string would end.
    std::string text;
    const char* keyInMessage;  // the message must begin with this
};

// gtest calls this to show a parameter. The name stands for a text that may be hundreds of
// thousands of bytes long.
void PrintTo(const FileFault& c, std::ostream* os) {
    *os << c.name;
}

class FileFaults : public ::testing::TestWithParam<FileFault> {};

// Whatever the file holds, the message is short and safe to show.
constexpr std::size_t MAX_MESSAGE_BYTES = 300;

// One fault must give exactly one message: a missing axis, for example, is reported once and not
// again for each key inside it. rfind with position 0 can match only at the start, so it tests for
// a prefix.
TEST_P(FileFaults, AreRefusedWithTheKeyNamed) {
    device::SettingsFile file;
    std::vector<std::string> errors;
    EXPECT_FALSE(device::parseSettingsFile(GetParam().text, file, errors));
    // Stops here when there is no message, since the checks below read errors[0].
    ASSERT_EQ(errors.size(), 1u) << (errors.empty() ? "" : errors[0] + " / " + errors.back());
    EXPECT_EQ(errors[0].rfind(GetParam().keyInMessage, 0), 0u) << errors[0];
    EXPECT_LE(errors[0].size(), MAX_MESSAGE_BYTES) << errors[0];
    EXPECT_TRUE(terminalSafe(errors[0]));
}

// Far longer than a message may be, yet the file around it must stay within
// MAX_SETTINGS_FILE_BYTES, or the parser would refuse it for its size before it reaches the key
// the case expects.
const std::string HUGE_TEXT(500000, 'A');
const std::string ESCAPES = "\x1b[2J\x1b[2J\x07\u009b";

// `text` with the first `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // If the searched text is not there, find gives npos and replace throws std::out_of_range, so
    // a case cannot silently run on an unedited document.
    return text.replace(text.find(from), from.size(), to);
}

// A depth of 2 gives [[]]. The limit counts steps from the top of the file: the bare arrays are
// refused after eight indexes, those under axes.x.type after three keys and five indexes.
std::string nestedArrays(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// Each case breaks one rule of an otherwise valid document or is no usable JSON at all. ZWithoutY
// needs two edits because Z is off in the typical record. 4294967296 is 2 to the 32nd and would
// become 0 if cut to 32 bits. 2.0 is refused as a type because it is written with a decimal point.
// In NoUtf8, 14 characters precede the bad byte, hence column 15. An integer too long for 64 bits
// is read as a double, which is why that message shows 9.999999999999999e+22. Only z has type 1,
// so the 1e400 lands there.
INSTANTIATE_TEST_SUITE_P(
    SettingsFile, FileFaults,
    ::testing::Values(
        FileFault{"NotJson", "{\"decimal_places\": 3,", "(file): not valid JSON"},
        FileFault{"TopLevelArray", "[1, 2]", "(top level): must be an object"},
        FileFault{"UnknownTopKey", edited("colour", "red"), "colour: unknown key"},
        FileFault{"UnknownAxis", edited("axes.w", Json::object()), "axes.w: unknown key"},
        FileFault{"UnknownAxisKey", edited("axes.y.units", "mm"), "axes.y.units: unknown key"},
        FileFault{"UnknownZeroKey", edited("axes.z.machine_zero.offset", 1.0),
                  "axes.z.machine_zero.offset: unknown"},
        FileFault{"MissingKey", edited("axes.x.reverse", nullptr), "axes.x.reverse: missing"},
        FileFault{"MissingAxis", edited("axes.z", nullptr), "axes.z: missing"},
        FileFault{"AxisNotObject", edited("axes.y", 3), "axes.y: must be an object"},
        FileFault{"DecimalsAsText", edited("decimal_places", "3"), "decimal_places: must be a whole number"},
        FileFault{"DecimalsFraction", edited("decimal_places", 2.5),
                  "decimal_places: must be a whole number"},
        FileFault{"DecimalsHuge", edited("decimal_places", 4294967296LL),
                  "decimal_places: 4294967296 is out of range"},
        FileFault{"InUseAsText", edited("axes.x.in_use", "yes"), "axes.x.in_use: must be true or false"},
        FileFault{"TypeAsFloat", edited("axes.x.type", 2.0), "axes.x.type: must be a whole number"},
        FileFault{"PeriodAsText", edited("axes.x.signal_period_mm", "0.02"),
                  "axes.x.signal_period_mm: must be a number"},
        FileFault{"ReverseAsText", edited("axes.y.reverse", "no"), "axes.y.reverse: must be true or false"},
        FileFault{"UnknownUnit", edited("axes.y.unit", "furlong"), "axes.y.unit: \"furlong\" is not one of"},
        FileFault{"UnitAsFloat", edited("axes.y.unit", 1.5), "axes.y.unit: must be one of"},
        FileFault{"UnknownMode", edited("axes.y.machine_zero.mode", "sometimes"),
                  "axes.y.machine_zero.mode: \"sometimes\""},
        FileFault{"OffsetNull", nulled("axes.y.machine_zero.offset_mm"),
                  "axes.y.machine_zero.offset_mm: must be a number"},
        FileFault{"OffsetArray", edited("axes.y.machine_zero.offset_mm", Json::array()),
                  "axes.y.machine_zero.offset_mm: must be a number"},
        FileFault{"FirmwareNumber", edited("firmware", 3), "firmware: must be a text"},
        FileFault{"YWithoutX", edited("axes.x.in_use", false),
                  "axes.y.in_use: axis Y can be in use only when axis X is"},
        FileFault{"ZWithoutY", edited({{"axes.y.in_use", false}, {"axes.z.in_use", true}}),
                  "axes.z.in_use: axis Z can be in use only when axis Y is"},
        FileFault{"NotUsedWithOffset", edited("axes.x.machine_zero.offset_mm", 0.5),
                  "axes.x.machine_zero.offset_mm: must be 0 with mode \"not_used\""},
        FileFault{"PerInstructionWithoutOffset", edited("axes.y.machine_zero.offset_mm", 0.0),
                  "axes.y.machine_zero.offset_mm: must not be 0"},
        // Hostile files: deep, huge, escape sequences, bytes that are no text, keys twice, numbers
        // beyond a double.
        FileFault{"DeepNesting", nestedArrays(200000), "[0][0][0][0][0][0][0][0]: nested deeper than 8"},
        FileFault{"DeepInsideAKey", edited("axes.x.type", Json::parse(nestedArrays(20))),
                  "axes.x.type[0][0][0][0][0]: nested deeper"},
        FileFault{
            "HugeValue", edited("decimal_places", HUGE_TEXT),
            "decimal_places: must be a whole number, not \"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA...\""},
        FileFault{"HugeUnknownKey", edited("axes.x." + HUGE_TEXT, 1), "axes.x.AAAAAAAAAA"},
        FileFault{"EscapesInAValue", edited("axes.y.unit", ESCAPES),
                  "axes.y.unit: \"\\x1b[2J\\x1b[2J\\x07\\u009b\" is not one of"},
        FileFault{"EscapesInAKey", edited("axes.y." + ESCAPES, 1),
                  "axes.y.\\x1b[2J\\x1b[2J\\x07\\u009b: unknown"},
        FileFault{"NoUtf8", "{\"firmware\": \"\xff\xfe\"}",
                  "(file): not valid JSON: parse error at line 1, column 15"},
        FileFault{"QuoteInTheQuotedToken", "{\"firmware\": \"a'; expected \xff",
                  "(file): not valid JSON: parse error at line 1, column 28"},
        FileFault{"NulByte", std::string("{\"decimal_places\": 3\0}", 22), "(file): not valid JSON"},
        FileFault{"HugeTokenAtTheEnd", "{\"firmware\": \"" + HUGE_TEXT + "\x01\"}", "(file): not valid JSON"},
        FileFault{"KeyTwice", replaced(edited({}), "{", "{\"decimal_places\": 9, "),
                  "decimal_places: given more than once"},
        FileFault{"NumberBeyondADouble", replaced(edited({}), "\"type\":1", "\"type\":1e400"),
                  "axes.z.type: number overflow parsing '1e400'"},
        FileFault{"IntegerBeyondALong",
                  replaced(edited({}), "\"decimal_places\":3", "\"decimal_places\":99999999999999999999999"),
                  "decimal_places: must be a whole number, not 9.999999999999999e+22"}),
    [](const ::testing::TestParamInfo<FileFault>& param) { return std::string(param.param.name); });

// Second stage: the window's ranges, except where the file repeats what the device reports.
struct RangeCase {
    const char* name;
    std::string path;
    Json value;
    bool deviceReportsIt;      // the device's record holds the same value
    const char* keyInMessage;  // nullptr: accepted
};

void PrintTo(const RangeCase& c, std::ostream* os) {
    *os << c.name;
}

class RangeCases : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RangeCases, FollowTheWindowsRangesButKeepTheDevicesOwnValues) {
    const RangeCase& c = GetParam();
    device::SettingsFile file;
    std::vector<std::string> errors;
    ASSERT_TRUE(device::parseSettingsFile(edited(c.path, c.value), file, errors)) << errors.front();
    device::DeviceSettings deviceNow = typicalSettings();
    // Takes over the whole parsed record, so the device agrees with the file in the edited key as
    // in the others.
    if (c.deviceReportsIt)
        deviceNow = file.settings;
    const bool accepted = device::checkAgainstDevice(file, deviceNow, errors);
    if (c.keyInMessage == nullptr) {
        EXPECT_TRUE(accepted) << errors.front();
        // An accepted case has no message to look at.
        return;
    }
    EXPECT_FALSE(accepted);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind(c.keyInMessage, 0), 0u) << errors[0];
}

// Both ends of a range belong to it: 0 and 10 pass as periods, -1000 as an offset, 6 as decimals.
// Z is not in use, yet its values are checked like the others. A unit given as a number is refused
// unless the device reports that number. ToMrWithOldPeriod edits the type, but the message names
// the period, because 0.02 is left over from type 3.
INSTANTIATE_TEST_SUITE_P(
    SettingsFile, RangeCases,
    ::testing::Values(
        RangeCase{"PeriodTen", "axes.x.signal_period_mm", 10.0, false, nullptr},
        RangeCase{"PeriodZero", "axes.x.signal_period_mm", 0, false, nullptr},
        RangeCase{"PeriodTwelve", "axes.x.signal_period_mm", 12.0, false,
                  "axes.x.signal_period_mm: 12.0 is outside"},
        RangeCase{"PeriodTwelveAsDevice", "axes.x.signal_period_mm", 12.0, true, nullptr},
        RangeCase{"PeriodNegative", "axes.z.signal_period_mm", -0.001, false, "axes.z.signal_period_mm"},
        RangeCase{"OffsetLowEnd", "axes.z.machine_zero.offset_mm", -1000.0, false, nullptr},
        RangeCase{"OffsetBelow", "axes.z.machine_zero.offset_mm", -1000.5, false,
                  "axes.z.machine_zero.offset_mm: -1000.5 is outside"},
        RangeCase{"OffsetBelowAsDevice", "axes.z.machine_zero.offset_mm", -1000.5, true, nullptr},
        RangeCase{"TypeFour", "axes.z.type", 4, false, "axes.z.type: 4 is not 1"},
        RangeCase{"TypeZeroAsDevice", "axes.z.type", 0, true, nullptr},
        RangeCase{"DecimalsSix", "decimal_places", 6, false, nullptr},
        RangeCase{"DecimalsSeven", "decimal_places", 7, false, "decimal_places: 7 is outside"},
        RangeCase{"DecimalsNineAsDevice", "decimal_places", 9, true, nullptr},
        RangeCase{"UnitIndex", "axes.x.unit", 2, false, "axes.x.unit: 2 is not one of"},
        RangeCase{"UnitIndexAsDevice", "axes.x.unit", 7, true, nullptr},
        RangeCase{"ReverseNumber", "axes.x.reverse", 2, false, "axes.x.reverse: must be true or false"},
        RangeCase{"ReverseNumberAsDevice", "axes.x.reverse", 2, true, nullptr},
        // Type 2 takes its fixed period, as the window sets it; a device already at type 2 keeps its own.
        RangeCase{"ToMrWithOldPeriod", "axes.x.type", 2, false, "axes.x.signal_period_mm: 0.02: type 2"},
        RangeCase{"MrWithOtherPeriodAsDevice", "axes.x.type", 2, true, nullptr}),
    [](const ::testing::TestParamInfo<RangeCase>& param) { return std::string(param.param.name); });

// What `read` may write: values every command can carry, in a file `write` accepts.
TEST(SettingsFile, BackupsOnlyOfSettingsThatRestore) {
    device::DeviceSettings odd = typicalSettings();
    odd.encPeriod[0] = 12.5;
    odd.dim[1] = 7;
    // Negative zero compares equal to zero, so it meets the rule that mode "not_used" set below
    // goes with offset 0.
    odd.originOffset[2] = -0.0;
    odd.originMode[2] = device::MODE_NOT_USED;
    std::vector<std::string> errors;
    EXPECT_TRUE(device::checkBackup(typicalSettings(), errors));
    EXPECT_TRUE(device::checkBackup(odd, errors)) << errors.front();

    // Each entry spoils one value of the typical record. NaN and infinity cannot be sent. -0.00004
    // is less than half of the last of four decimals and goes out as 0, but Y has the mode
    // "per_instruction", whose offset must not be 0, so the backup would not restore.
    const struct {
        // A lambda without captures converts to a plain function pointer, so these must not
        // capture anything.
        void (*change)(device::DeviceSettings&);
        const char* message;
    } refused[] = {
        {[](device::DeviceSettings& s) { s.encPeriod[1] = std::nan(""); },
         "axes.y.signal_period_mm: the device reports nan, a value no command can send"},
        {[](device::DeviceSettings& s) { s.originOffset[0] = HUGE_VAL; },
         "axes.x.machine_zero.offset_mm: the device reports inf, a value no command can send"},
        {[](device::DeviceSettings& s) { s.originOffset[1] = -0.00004; },
         "axes.y.machine_zero.offset_mm: -4e-05 goes out as 0 (the command carries 4 decimals)"},
    };
    for (const auto& c : refused) {
        device::DeviceSettings s = typicalSettings();
        c.change(s);
        // The vector is shared by the rounds, and the count below is meant for this one alone.
        errors.clear();
        EXPECT_FALSE(device::checkBackup(s, errors));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind(c.message, 0), 0u) << errors[0];
    }
}

// Three faults of different kinds in different places: a text instead of a number, an unknown unit
// and an unknown key. The parser must go on after the first so that a user can mend the file in
// one go.
TEST(SettingsFile, EveryFaultOfAFileIsReported) {
    const std::string text =
        edited({{"decimal_places", "3"}, {"axes.x.unit", "furlong"}, {"axes.z.colour", 1}});
    device::SettingsFile file;
    std::vector<std::string> errors;
    EXPECT_FALSE(device::parseSettingsFile(text, file, errors));
    EXPECT_EQ(errors.size(), 3u);
}

// One byte over the limit, and only spaces, which is no valid JSON either. The single message
// about the size shows that the check comes before parsing.
TEST(SettingsFile, OversizedFileIsRefusedUnparsed) {
    device::SettingsFile file;
    std::vector<std::string> errors;
    EXPECT_FALSE(
        device::parseSettingsFile(std::string(device::MAX_SETTINGS_FILE_BYTES + 1, ' '), file, errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("larger than"), std::string::npos);
}

}  // namespace
