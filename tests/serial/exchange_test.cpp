// Command formatting and reply parsing, each table run once in the "C" locale and once in a locale
// whose decimal separator is the comma (as the window toolkit sets it from the user's environment).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <locale.h>

#include "serial/commands.h"
#include "serial/exchange.h"

namespace cmd = serial::cmd;

namespace {

// Runs each TEST_P once per locale name given at the end of the file. The locale is set for the
// whole process, so it must be put back after each test.
class InLocale : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (std::setlocale(LC_ALL, GetParam()) == nullptr)
            GTEST_SKIP() << GetParam() << " is not installed (scripts/setup generates it)";
        // A locale can be installed and still not print a comma, so the separator is checked
        // before the test relies on it.
        if (std::strcmp(GetParam(), "C") != 0) {
            char probe[16];
            std::snprintf(probe, sizeof probe, "%.1f", 1.5);
            ASSERT_STREQ(probe, "1,5") << "the locale should use the comma, or this run proves nothing";
        }
    }
    // Runs after a skipped or failed SetUp too, so no later test inherits the comma.
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

struct FormatCase {
    const char* name;
    // The size the formatter is told, which may be smaller than the real buffer.
    std::size_t size;
    // The commands differ in the number and types of their arguments; the wrapper gives them one
    // signature so that one loop can run them all.
    std::function<bool(char*, std::size_t)> format;
    const char* expected;  // nullptr: does not fit
};

// Must stay above FORMAT_CASES, which takes S63.c_str() while it is initialised; objects in one
// source file are initialised in the order they are written.
const std::string S63(63, 's');
const std::string S64(64, 's');

// Sizes count the terminating NUL. Three periods of 100000 need 12 + 3 * 17 + 2 + 1 = 66
// characters, too many for a buffer that holds 63; "!pos x 0\r" has nine characters and so fails
// with a size of 9.
const FormatCase FORMAT_CASES[] = {
    {"EncPeriod", cmd::BUFFER_SIZE,
     [](char* b, std::size_t n) { return serial::formatCommand(b, n, cmd::ENC_PERIOD, 20.0, 40.0, 0.5); },
     "\r!encperiod 20.0000000000 40.0000000000 0.5000000000\r"},
    {"OriginOffset", cmd::BUFFER_SIZE,
     [](char* b, std::size_t n) { return serial::formatCommand(b, n, cmd::ORIGIN_OFFSET, -1.25, 0.0, 3.14159); },
     "\r!originoffset -1.2500 0.0000 3.1416\r"},
    {"EncType", cmd::BUFFER_SIZE, [](char* b, std::size_t n) { return serial::formatCommand(b, n, cmd::ENC_TYPE, 'y', 2); },
     "\r!enctype y 2\r"},
    {"EncDir", cmd::BUFFER_SIZE,
     [](char* b, std::size_t n) { return serial::formatCommand(b, n, cmd::ENC_DIR, 0, 1, -1); }, "\r!encdir 0 1 -1\r"},
    {"ZeroAxis", cmd::ZERO_BUFFER_SIZE, [](char* b, std::size_t n) { return serial::formatCommand(b, n, cmd::ZERO_AXIS, 'z'); },
     "!pos z 0\r"},
    {"EncNumber", cmd::ENCNUMBER_BUFFER_SIZE,
     [](char* b, std::size_t n) { return serial::formatCommand(b, n, cmd::ENC_NUMBER, 3); }, "\r!encnumber 3\r"},
    {"LargestPeriodsDoNotFit", cmd::BUFFER_SIZE,
     [](char* b, std::size_t n) { return serial::formatCommand(b, n, cmd::ENC_PERIOD, 100000.0, 100000.0, 100000.0); },
     nullptr},
    {"SixtyThreeCharsFit", cmd::BUFFER_SIZE, [](char* b, std::size_t n) { return serial::formatCommand(b, n, "%s", S63.c_str()); },
     S63.c_str()},
    {"SixtyFourCharsDoNot", cmd::BUFFER_SIZE,
     [](char* b, std::size_t n) { return serial::formatCommand(b, n, "%s", S64.c_str()); }, nullptr},
    {"ZeroingCommandTooBigForItsBuffer", 9,
     [](char* b, std::size_t n) { return serial::formatCommand(b, n, cmd::ZERO_AXIS, 'x'); }, nullptr},
};

}  // namespace

TEST_P(InLocale, CommandsAreFormattedWithPeriodsAndNeverTruncated) {
    for (const FormatCase& c : FORMAT_CASES) {
        SCOPED_TRACE(c.name);
        // Eight bytes more than the largest size in the table, so that buf[c.size] below is still
        // inside the array.
        char buf[cmd::BUFFER_SIZE + 8];
        std::memset(buf, 'x', sizeof buf);
        const bool ok = c.format(buf, c.size);
        EXPECT_EQ(ok, c.expected != nullptr);
        // A command that does not fit leaves an empty string, not its first part, so a caller that
        // missed the false result would have no half command to send.
        EXPECT_STREQ(buf, c.expected != nullptr ? c.expected : "");
        EXPECT_EQ(buf[c.size], 'x');  // nothing written past the buffer
    }
}

TEST_P(InLocale, FormattingLeavesTheCallersLocaleInPlace) {
    char buf[cmd::BUFFER_SIZE];
    ASSERT_TRUE(serial::formatCommand(buf, sizeof buf, "%.1f", 2.5));
    EXPECT_STREQ(buf, "2.5");
    // Called with null, uselocale only reports: the thread must be following the global locale
    // again, with no locale of its own left behind.
    EXPECT_EQ(uselocale(static_cast<locale_t>(nullptr)), LC_GLOBAL_LOCALE);
    std::snprintf(buf, sizeof buf, "%.1f", 2.5);
    EXPECT_STREQ(buf, std::strcmp(GetParam(), "C") == 0 ? "2.5" : "2,5");
}

// The count is of values stored, and parsing stops at the first field that is not a number. In
// "1-2 3" the minus starts a new number without a space; "1.5 2 3" stops at the period after 1.
// Values out of range are clamped and still counted, so the 7 after them is read. Empty text gives
// 0, where sscanf would give EOF.
TEST_P(InLocale, IntRepliesParseLikeScanf) {
    const int S = -77;  // a value the caller held before the exchange
    const struct {
        const char* reply;
        int assigned;
        std::vector<int> values;
    } cases[] = {
        {"1 0 1", 3, {1, 0, 1}},
        {"  -12\t+3 4 trailing", 3, {-12, 3, 4}},
        {"1-2 3", 3, {1, -2, 3}},
        {"5 x 7", 1, {5, S, S}},
        {"4 5", 2, {4, 5, S}},
        {"1.5 2 3", 1, {1, S, S}},
        {"99999999999 -99999999999 7", 3, {INT_MAX, INT_MIN, 7}},
        {"", 0, {S, S, S}},
        {"Pelimorvant", 0, {S, S, S}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        // Filled anew for each case, so an element still equal to S is one the parser did not
        // touch.
        std::vector<int> v(3, S);
        EXPECT_EQ(serial::scanInts(c.reply, v.data(), 3), c.assigned);
        EXPECT_EQ(v, c.values);
    }
    int err = S;
    EXPECT_EQ(serial::scanInts("12\r", &err, 1), 1);
    EXPECT_EQ(err, 12);
}

// Exponents and numbers with no digit before or after the period are accepted in both locales; the
// comma ends a number even where the locale uses it as separator.
TEST_P(InLocale, DoubleRepliesParseWithThePeriodOnly) {
    const double S = -7.5;
    const struct {
        const char* reply;
        int assigned;
        std::vector<double> values;
    } cases[] = {
        {"20.0000000000 40.5 0.0001", 3, {20.0, 40.5, 0.0001}},
        {"1,5 2.5 3.5", 1, {1.0, S, S}},  // a comma ends the number; later fields keep their values
        {"1.5 2.5", 2, {1.5, 2.5, S}},    // two numbers for three
        {"-3e2 .5 7.", 3, {-300.0, 0.5, 7.0}},
        {"abc 1 2", 0, {S, S, S}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        std::vector<double> v(3, S);
        EXPECT_EQ(serial::scanDoubles(c.reply, v.data(), 3), c.assigned);
        EXPECT_EQ(v, c.values);
    }
}

TEST_P(InLocale, FloatRepliesRoundToFloatAsPercentFDoes) {
    float v[3] = {9.f, 9.f, 9.f};
    ASSERT_EQ(serial::scanFloats("1234.567891 0 -0.5", v, 3), 3);
    char buf[cmd::BUFFER_SIZE];
    ASSERT_TRUE(serial::formatCommand(buf, sizeof buf, "%.6f", static_cast<double>(v[0])));
    // Floats near 1234 lie about 0.00012 apart, so 1234.567891 is stored as its nearest neighbour,
    // which prints as 1234.567871.
    EXPECT_STREQ(buf, "1234.567871");
    EXPECT_EQ(v[1], 0.f);
    EXPECT_EQ(v[2], -0.5f);

    // Just above the midpoint between 1 and the next float; by way of double it would land on the
    // midpoint and round down to 1.
    float above = 0.f;
    // The text exceeds the midpoint 1 + 2^-24 by 1e-28, far less than the step between doubles
    // near 1 (about 2.2e-16), so only a direct conversion to float sees the excess.
    ASSERT_EQ(serial::scanFloats("1.0000000596046447753906250001", &above, 1), 1);
    EXPECT_EQ(above, std::nextafter(1.f, 2.f));

    float w[3] = {9.f, 9.f, 9.f};
    EXPECT_EQ(serial::scanFloats("2,5 1 1", w, 3), 1);
    EXPECT_EQ(w[0], 2.f);
    EXPECT_EQ(w[1], 9.f);
    EXPECT_EQ(w[2], 9.f);
}

INSTANTIATE_TEST_SUITE_P(Locales, InLocale, ::testing::Values("C", "de_DE.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                             // Test names may hold only letters, digits and underscores, so the
                             // ".UTF-8" is left out.
                             return std::strcmp(p.param, "C") == 0 ? std::string("C") : std::string("de_DE");
                         });
