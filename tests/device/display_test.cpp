// Texts and colours of the live display.
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <string>

#include "device/display.h"

namespace {

using namespace device;

// One row of the table: the value, the decimals asked for and the whole text expected, compared
// character by character.
struct PositionCase {
    float position;
    int decimals;
    const char* text;
};

// The limit of 15 characters is met from both sides: 12345678 with six decimals takes 8 + 1 + 6 =
// 15 and is shown, its negative takes 16 and becomes seven dashes, yet fits again with no
// decimals. 12.5 with none gives 12 because the tie goes to the even digit.
const PositionCase POSITION_CASES[] = {
    {12.5f, 3, "12.500"},
    {12.5f, 6, "12.500000"},
    {12.5f, 1, "12.5"},
    {1234.567891f, 6, "1234.567871"},  // single precision, as the device's value is held
    {-2.25f, 0, "-2"},
    {0.0f, 0, "0"},
    {12.5f, 9, "12.500000"},              // a count beyond 6 (from the device) shows six decimals
    {12.5f, -2, "12"},                    // a negative count shows none
    {-1234567.0f, 6, "-1234567.000000"},  // 15 characters: still fits
    {12345678.0f, 6, "12345678.000000"},
    {-12345678.0f, 6, "-------"},  // 16 characters: never cut
    {123456792.0f, 6, "-------"},
    {-12345678.0f, 0, "-12345678"},
};

TEST(PositionText, DecimalsAndWidth) {
    for (const PositionCase& c : POSITION_CASES) {
        SCOPED_TRACE(testing::Message() << c.position << " with " << c.decimals);
        char text[POSITION_TEXT_SIZE];
        formatPosition(text, c.position, c.decimals);
        EXPECT_STREQ(text, c.text);
    }
}

TEST(PositionText, IndependentOfCommaLocale) {
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "de_DE.UTF-8 not installed";
    char text[POSITION_TEXT_SIZE];
    formatPosition(text, 3.25f, 3);
    // The locale belongs to the whole process, so it is put back before the check and later tests
    // find it unchanged.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_STREQ(text, "3.250");
}

TEST(AmplitudeDisplay, ClampTextAndColourBands) {
    struct Case {
        int percent;
        const char* text;
        Rgb colour;
    };
    // Rows sit on both sides of each colour edge: red up to 29, yellow 30 to 39, green 40 to 85,
    // yellow 86 to 95, red from 96.
    const Case cases[] = {
        {-5, "0 %", AMPLITUDE_RED},     {0, "0 %", AMPLITUDE_RED},       {29, "29 %", AMPLITUDE_RED},
        {30, "30 %", AMPLITUDE_YELLOW}, {39, "39 %", AMPLITUDE_YELLOW},  {40, "40 %", AMPLITUDE_GREEN},
        {57, "57 %", AMPLITUDE_GREEN},  {85, "85 %", AMPLITUDE_GREEN},   {86, "86 %", AMPLITUDE_YELLOW},
        {95, "95 %", AMPLITUDE_YELLOW}, {96, "96 %", AMPLITUDE_RED},     {100, "100 %", AMPLITUDE_RED},
        {120, "100 %", AMPLITUDE_RED},  {INT_MIN, "0 %", AMPLITUDE_RED}, {INT_MAX, "100 %", AMPLITUDE_RED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        char text[POSITION_TEXT_SIZE];
        formatAmplitude(text, c.percent);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(amplitudeColour(c.percent), c.colour);
        EXPECT_EQ(clampAmplitude(c.percent), c.percent < 0 ? 0 : c.percent > 100 ? 100 : c.percent);
    }
}

TEST(DeviceErrorText, OkOrCode) {
    struct Case {
        int code;
        const char* text;
    };
    // INT_MIN gives the longest text here, 18 characters and the terminator, which the buffer of
    // 32 holds.
    const Case cases[] = {
        {0, "OK"}, {3, "Error E3"}, {-1, "Error E-1"}, {100, "Error E100"}, {INT_MIN, "Error E-2147483648"}};
    for (const Case& c : cases) {
        char text[32];
        formatDeviceError(text, c.code);
        EXPECT_STREQ(text, c.text);
    }
}

}  // namespace
