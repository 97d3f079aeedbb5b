// The pure rules of the settings record: list mappings, encoder count, machine-zero modes, and the
// texts of the period and offset fields.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "device/settings.h"
#include "device/settings_io.h"

namespace {

using namespace device;

constexpr int NONE = -1;

// The lists differ in length, so each mapping falls back on its own. Item 3 is past the end for
// the encoder type, which falls back to 1, yet it is still a dimension, an origin mode and a
// resolution of 3. Item 6 survives only as a resolution, and item 7 and NONE give the fallbacks 1,
// 1, 0 and 3.
TEST(SettingsMapping, ControlItemToField) {
    struct Case {
        int item, encType, dim, originMode, resolution;
    };
    const Case cases[] = {
        {NONE, 1, 1, 0, 3}, {0, 1, 0, 0, 0}, {1, 2, 1, 1, 1}, {2, 3, 2, 2, 2},
        {3, 1, 3, 3, 3},    {5, 1, 5, 0, 5}, {6, 1, 1, 0, 6}, {7, 1, 1, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(encTypeForItem(c.item), c.encType);
        EXPECT_EQ(dimForItem(c.item), c.dim);
        EXPECT_EQ(originModeForItem(c.item), c.originMode);
        EXPECT_EQ(resolutionForItem(c.item), c.resolution);
    }
}

// The reverse of encTypeForItem for the types 1 to 3, each one above its item. Types outside that
// range (0, 4, -1) select item 0, so a caller gets a usable item for them too.
TEST(SettingsMapping, EncTypeToTypeItem) {
    const int expected[][2] = {{1, 0}, {2, 1}, {3, 2}, {0, 0}, {4, 0}, {-1, 0}};
    for (const auto& [encType, item] : expected) EXPECT_EQ(typeItemForEncType(encType), item) << encType;
}

// With no axis active the count is still 1, the same as for the first axis alone, so reading it
// back switches that axis on.
TEST(SettingsMapping, EncoderCountSentForAxesInUse) {
    struct Case {
        int active[AXIS_COUNT];
        int count;
    };
    const Case cases[] = {{{1, 1, 1}, 3}, {{1, 1, 0}, 2}, {{1, 0, 0}, 1}, {{0, 0, 0}, 1}};
    for (const Case& c : cases) EXPECT_EQ(encoderCountForActive(c.active), c.count);
}

// Only the counts 1 to 3 are applied, and they fill the axes from the first one up. Any other
// count must return false and leave the array as it was.
TEST(SettingsMapping, EncoderCountReadBack) {
    struct Case {
        int n;
        bool applied;
        int active[AXIS_COUNT];
    };
    // Start from a pattern no valid count produces, so that "unchanged" is visible.
    const Case cases[] = {{3, true, {1, 1, 1}},  {2, true, {1, 1, 0}},  {1, true, {1, 0, 0}},
                          {0, false, {0, 1, 0}}, {4, false, {0, 1, 0}}, {-1, false, {0, 1, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        int active[AXIS_COUNT] = {0, 1, 0};
        EXPECT_EQ(applyEncoderCount(c.n, active), c.applied);
        for (int axis = 0; axis < AXIS_COUNT; ++axis) EXPECT_EQ(active[axis], c.active[axis]) << axis;
    }
}

// With switch and reference both 0, the offset alone decides: zero of either sign means not used,
// while anything else, even 0.000001, means per instruction. Once one of the two is 1, the offset
// no longer matters. The current mode comes back only for a pair that is not recognised.
TEST(MachineZeroMode, DerivedFromSwitchReferenceAndOffset) {
    struct Case {
        int sw, ref;
        double offset;
        int current;
        bool recognised;
        int mode;
    };
    const Case cases[] = {
        {0, 0, 0.0, 3, true, MODE_NOT_USED},
        {0, 0, -0.0, 3, true, MODE_NOT_USED},
        {0, 0, 0.000001, 0, true, MODE_PER_INSTRUCTION},
        {0, 0, -5.0, 0, true, MODE_PER_INSTRUCTION},
        {1, 0, 0.0, 0, true, MODE_PER_SWITCH},
        {1, 0, 7.0, 0, true, MODE_PER_SWITCH},
        {0, 1, 0.0, 0, true, MODE_PER_MARK},
        {1, 1, 0.0, 2, false, 2},  // both set: unrecognised, mode stays
        {2, 0, 0.0, 1, false, 1},
        {0, -1, 0.0, 3, false, 3},
        {1, 1, 0.0, 9, false, 9},  // an out-of-list mode survives too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << "/" << c.ref << " offset " << c.offset);
        EXPECT_EQ(originPairRecognised(c.sw, c.ref), c.recognised);
        EXPECT_EQ(originModeFromDevice(c.sw, c.ref, c.offset, c.current), c.mode);
    }
}

// The command that writes 0 goes out before the one that writes 1. For mode 2 the reference is
// cleared and then the switch is set, so the record does not pass through 1/1, the pair the test
// above treats as unrecognised. Modes 0 and 1 send the same two zeros, and only the offset tells
// them apart on reading back.
TEST(MachineZeroMode, CommandsWriteZeroFirst) {
    struct Case {
        int mode;
        bool sent;
        OriginCommand first, second;
    };
    const Case cases[] = {
        {0, true, {true, 0}, {false, 0}},
        {1, true, {true, 0}, {false, 0}},
        {2, true, {false, 0}, {true, 1}},
        {3, true, {true, 0}, {false, 1}},
        {4, false, {}, {}},
        {-1, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        OriginCommand out[2] = {};
        // A wrong return value ends the test here, because the entries compared below mean
        // something only when commands were produced.
        ASSERT_EQ(originCommandsForMode(c.mode, out), c.sent);
        if (!c.sent)
            continue;
        EXPECT_EQ(out[0].isSwitch, c.first.isSwitch);
        EXPECT_EQ(out[0].value, c.first.value);
        EXPECT_EQ(out[1].isSwitch, c.second.isSwitch);
        EXPECT_EQ(out[1].value, c.second.value);
    }
}

struct ParseCase {
    const char* text;
    bool converts;
    double value;  // when it converts
};

// One number as a whole, white space around it ignored; the comma only where the interface writes it.
const ParseCase PARSE_CASES[] = {
    {"0.02", true, 0.02},    {"  1.5", true, 1.5},     {"\t7 \n", true, 7.0}, {"+3", true, 3.0},
    {"-2.5e1", true, -25.0}, {"1e-3", true, 0.001},    {"5.", true, 5.0},     {".5", true, 0.5},
    {"10", true, 10.0},      {"-1000", true, -1000.0}, {"1E+2", true, 100.0}, {"1,5", false, 0},
    {"12abc", false, 0},     {"1.2.3", false, 0},      {"1e", false, 0},      {"1e+", false, 0},
    {"1 2", false, 0},       {"nan", false, 0},        {"inf", false, 0},     {"-infinity", false, 0},
    {"0x10", false, 0},      {"", false, 0},           {"abc", false, 0},     {"-", false, 0},
    {".", false, 0},         {",5", false, 0},         {"   ", false, 0},     {"- 1", false, 0},
    {"1.5mm", false, 0},
};

// With the comma allowed it acts as the decimal sign, under the same rules as the period: one
// separator at most, and digits may be missing on one side of it but not on both. It does not
// group thousands, and mixing both signs fails.
const ParseCase COMMA_CASES[] = {
    {"0,007", true, 0.007}, {"1.5", true, 1.5},  {"-,5", true, -0.5}, {"1,5e2", true, 150.0},
    {" 2, ", true, 2.0},    {"1,2,3", false, 0}, {"1.2,3", false, 0}, {"1 000,5", false, 0},
    {",", false, 0},        {"0,0x7", false, 0},
};

void expectParseCases() {
    for (const ParseCase& c : PARSE_CASES) {
        SCOPED_TRACE(c.text);
        // No row of either table has the value 42, so a failed parse that wrote to the output
        // would show.
        double value = 42.0;
        EXPECT_EQ(parseFieldValue(c.text, value), c.converts);
        EXPECT_DOUBLE_EQ(value, c.converts ? c.value : 42.0);  // nothing converted: value kept
        // Every text without a comma reads the same with the comma allowed.
        if (std::string(c.text).find(',') == std::string::npos) {
            double withComma = 42.0;
            EXPECT_EQ(parseFieldValue(c.text, withComma, true), c.converts);
            EXPECT_DOUBLE_EQ(withComma, value);
        }
    }
    for (const ParseCase& c : COMMA_CASES) {
        SCOPED_TRACE(c.text);
        double value = 42.0;
        EXPECT_EQ(parseFieldValue(c.text, value, true), c.converts);
        EXPECT_DOUBLE_EQ(value, c.converts ? c.value : 42.0);
    }
}

TEST(FieldText, ParsesOneWholeNumber) {
    expectParseCases();
}

struct TextCase {
    double value;
    const char* text;
};
// Small values are rounded, not switched to an exponent: 0.0000004 becomes 0.000000.
const TextCase TEXT_CASES[] = {{0.02, "0.020000"},        {0.0000004, "0.000000"},     {10.0, "10.000000"},
                               {-1000.0, "-1000.000000"}, {100000.0, "100000.000000"}, {0.5, "0.500000"}};

void expectTextCases() {
    for (const TextCase& c : TEXT_CASES) EXPECT_EQ(fieldText(c.value), c.text);
}

TEST(FieldText, SixDecimalsWithPeriod) {
    expectTextCases();
    // The largest double still comes out whole, not cut.
    const std::string huge = fieldText(1e308);
    // 1e308 has 309 digits before the period; the period and six decimals add 7, which makes 316
    // characters.
    EXPECT_EQ(huge.size(), 309u + 7u);
    EXPECT_EQ(huge.substr(huge.size() - 7), ".000000");
}

// The window runs with the user's locale; under a comma locale the fields still use the period.
TEST(FieldText, IndependentOfCommaLocale) {
    // The name is copied into a string because the storage behind the returned pointer may be
    // overwritten by the next setlocale call.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // A null result leaves the locale as it was, so the skip has nothing to restore.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "de_DE.UTF-8 not installed";
    expectParseCases();
    expectTextCases();
    // The locale belongs to the whole process and would leak into later tests. The helpers above
    // use EXPECT only, so this line is reached even after a mismatch.
    std::setlocale(LC_ALL, previous.c_str());
}

}  // namespace
