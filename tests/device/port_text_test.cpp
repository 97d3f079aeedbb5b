// The port number taken from a port list item's text.
#include <gtest/gtest.h>

#include "device/session.h"

namespace {

TEST(PortItemText, NumberAfterTheFirstThreeCharacters) {
    struct Case {
        const char* text;
        int number;
    };
    const Case
        cases[] =
            {
                {"COM3", 3},      {"COM10", 10},         {"COM40", 40},
                {"COM 7", 7},     {"COM+2", 2},          {"COM-2", -2},
                {"COM", 0},       {"COMx", 0},           {"com3", 0},
                {"", 0},          {"xCOM5", 0},  // "M5" follows the first three characters: no digits
                {"COM12abc", 12}, {"COM99999999999", 0},
            };
    for (const Case& c : cases) EXPECT_EQ(device::portNumberFromItemText(c.text), c.number) << c.text;
    EXPECT_EQ(device::portNumberFromItemText(nullptr), 0);
}

}  // namespace
