// The device's interpreter on its own: every query's reply, every setting's effect, and the lines it
// must leave alone.
#include <clocale>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "sim/simulator.h"
#include "sim/state_file.h"

namespace {

using sim::DeviceModel;

// A model whose every field differs from the defaults and between the axes.
DeviceModel sampleModel() {
    DeviceModel m;
    m.version = "Pelimorvant 3D V1.03";
    // The first value has more decimals than ?pos prints, so 1234.5678914 must come back as
    // 1234.567891.
    const double positions[3] = {1234.5678914, -0.25, 0.0};
    for (int a = 0; a < 3; ++a) {
        // Axis by axis this gives types 1 2 3, directions 0 1 0, units 2 3 4, periods 0.02 0.04
        // 0.06 and offsets -12.5 -11.5 -10.5. Each flag is set on a single axis, so a reply that
        // mixes up axes or fields does not match.
        sim::AxisModel& x = m.axis[a];
        x.position = positions[a];
        x.encType = a + 1;
        x.encDir = a % 2;
        x.dim = a + 2;
        x.encPeriod = 0.02 * (a + 1);
        x.originOffset = -12.5 + a;
        x.originSw = a == 1;
        x.originRef = a == 2;
        x.encRefStatus = a == 0;
        x.swRefStatus = a == 2 ? 1 : 0;
        x.amplitude = 60 + a;
    }
    m.encNumber = 2;
    m.resolution = 4;
    m.errorCode = -7;
    return m;
}

struct QueryCase {
    const char* line;
    const char* reply;
};

TEST(DeviceCommands, EveryQueryAnswersOneLineInItsFormat) {
    const QueryCase cases[] = {
        {"?version", "Pelimorvant 3D V1.03"},
        {"?pos", "1234.567891 -0.250000 0.000000"},
        {"?encrefstatusl", "1 0 0"},
        {"?swrefstatusl", "0 0 1"},
        {"?encamp", "60 61 62"},
        {"?err", "-7"},
        {"?enctype", "1 2 3"},
        {"?encperiod", "0.0200000000 0.0400000000 0.0600000000"},
        {"?encdir", "0 1 0"},
        {"?dim", "2 3 4"},
        {"?originoffset", "-12.5000000000 -11.5000000000 -10.5000000000"},
        {"?originsw", "0 1 0"},
        {"?originref", "0 0 1"},
        {"?resolution", "4"},
        {"?encnumber", "2"},
        {"  ?err  ", "-7"},  // blanks around the word are not part of it
    };
    for (const QueryCase& c : cases) {
        DeviceModel m = sampleModel();
        // Both outputs start with a wrong value, so the test fails if handleCommand leaves either
        // of them untouched.
        std::string reply = "stale";
        bool save = true;
        // True means that there is a reply to send, not that the line was understood: a setting
        // that was applied returns false too.
        EXPECT_TRUE(sim::handleCommand(m, c.line, reply, save)) << c.line;
        EXPECT_EQ(reply, c.reply) << c.line;
        EXPECT_FALSE(save) << c.line;
    }
}

TEST(DeviceCommands, NegativeZeroPositionIsWrittenWithoutSign) {
    DeviceModel m;
    // Plain printf formatting would give "-0.000000" here, since a negative zero keeps its sign.
    m.axis[0].position = -0.0;
    std::string reply;
    bool save = false;
    ASSERT_TRUE(sim::handleCommand(m, "?pos", reply, save));
    EXPECT_EQ(reply, "0.000000 0.000000 0.000000");
}

struct SettingCase {
    const char* line;
    // Applied to a second sample model, which is then compared as a whole. A setting that also
    // changed another field or axis is caught that way.
    std::function<void(DeviceModel&)> expected;  // what the line does to the sample model
};

TEST(DeviceCommands, SettingsApplyAndAnswerNothing) {
    const SettingCase cases[] = {
        {"!pos x 0", [](DeviceModel& m) { m.axis[0].position = 0.0; }},
        {"!pos z 0", [](DeviceModel& m) { m.axis[2].position = 0.0; }},
        {"!encnumber 3", [](DeviceModel& m) { m.encNumber = 3; }},
        {"!enctype y 3", [](DeviceModel& m) { m.axis[1].encType = 3; }},
        {"!encperiod 0.5000000000 0.0000004000 10.0000000000",
         [](DeviceModel& m) {
             m.axis[0].encPeriod = 0.5;
             m.axis[1].encPeriod = 0.0000004;
             m.axis[2].encPeriod = 10.0;
         }},
        {"!encdir 1 0 1",
         [](DeviceModel& m) {
             m.axis[0].encDir = 1;
             m.axis[1].encDir = 0;
             m.axis[2].encDir = 1;
         }},
        {"!originoffset -1000.0000 5.0000 0.0000",
         [](DeviceModel& m) {
             m.axis[0].originOffset = -1000.0;
             m.axis[1].originOffset = 5.0;
             m.axis[2].originOffset = 0.0;
         }},
        {"!originsw z 1", [](DeviceModel& m) { m.axis[2].originSw = 1; }},
        {"!originref x 1", [](DeviceModel& m) { m.axis[0].originRef = 1; }},
        {"!resolution 6", [](DeviceModel& m) { m.resolution = 6; }},
        // 63 characters: the longest line the device's command buffer takes.
        {"!encperiod 100000.0000000000 100000.0000000000 100000.000000000",
         [](DeviceModel& m) {
             // The line adds up as 11 for the word and its blank, 17 + 1 + 17 + 1 for two values
             // with their blanks, and 16 for the last, which has one decimal less: 63. With the
             // tenth decimal it is the 64-character line among the malformed ones.
             for (sim::AxisModel& x : m.axis) x.encPeriod = 100000.0;
         }},
        // Values outside the tool's lists are the device's business: it keeps them.
        {"!resolution 9", [](DeviceModel& m) { m.resolution = 9; }},
    };
    for (const SettingCase& c : cases) {
        DeviceModel m = sampleModel();
        DeviceModel expected = sampleModel();
        c.expected(expected);
        std::string reply = "stale";
        bool save = true;
        EXPECT_FALSE(sim::handleCommand(m, c.line, reply, save)) << c.line;
        EXPECT_EQ(reply, "") << c.line;
        EXPECT_FALSE(save) << c.line;
        EXPECT_EQ(sim::stateText(m), sim::stateText(expected)) << c.line;
        // Position is compared beside the state text, because it is what the !pos lines change.
        // The comparison is exact, so a setting must not even round a position.
        for (int a = 0; a < 3; ++a) EXPECT_EQ(m.axis[a].position, expected.axis[a].position) << c.line;
    }
}

TEST(DeviceCommands, NewUnitReportsTheSamePlace) {
    // Changing the unit converts the stored position, so the number changes and the place does
    // not: 12.5 mm become 12500 um, 3 mm become 3 / 25.4 = 0.118110 inch, and the z axis keeps its
    // 1 mm.
    DeviceModel m;
    m.axis[0].position = 12.5;  // mm
    m.axis[1].position = 3.0;   // mm
    m.axis[2].position = 1.0;   // mm
    std::string reply;
    bool save = false;
    sim::handleCommand(m, "!dim 0 4 1", reply, save);  // um, inch, mm
    ASSERT_TRUE(sim::handleCommand(m, "?pos", reply, save));
    EXPECT_EQ(reply, "12500.000000 0.118110 1.000000");
    // A code outside the unit list converts nothing.
    sim::handleCommand(m, "!dim 7 4 1", reply, save);
    sim::handleCommand(m, "!dim 1 4 1", reply, save);
    // Unit 7 converted nothing on the way in, and nothing on the way out to mm either, so x still
    // holds the 12500 it had in um. The number no longer names the same place.
    EXPECT_DOUBLE_EQ(m.axis[0].position, 12500.0);
}

TEST(DeviceCommands, SaveAnswersOkAndAsksToStore) {
    DeviceModel m = sampleModel();
    std::string reply;
    bool save = false;
    // The interpreter only raises `save` and answers; writing the state is left to the caller.
    EXPECT_TRUE(sim::handleCommand(m, "!save", reply, save));
    EXPECT_EQ(reply, "OK");
    EXPECT_TRUE(save);
}

TEST(DeviceCommands, MalformedAndUnknownLinesChangeNothingAndGetNoAnswer) {
    // Kept as std::string and not as char pointers, because one line holds a NUL: its explicit
    // length of 6 covers the two leading bytes and "?pos".
    const std::string lines[] = {
        "",
        "?",
        "?position",
        "?POS",
        "?pos x",             // queries take no argument
        "?version\n",         // a line feed is part of the line
        "!save now",
        "!pos w 0",
        "!pos x",
        "!pos x zero",
        "!pos xy 0",
        "!encnumber",
        "!encnumber 2 3",
        "!encnumber 2.5",
        "!encnumber +2",
        "!enctype x",
        "!enctype x 1 2",
        "!encperiod 0.5 0.5",
        "!encperiod 0.5 0.5 0.5 0.5",
        "!encperiod 0,5 0.5 0.5",  // a comma is no decimal separator here
        "!encperiod 0.5 nan 0.5",
        "!encperiod 0.5 inf 0.5",
        "!encperiod 0.5 0.5 0.5x",
        "!encdir 1 0",
        "!encdir 1 0 1.0",
        "!dim a b c",
        "!originoffset 1 2",
        "!originsw x 1 1",
        "!originref q 1",
        "!resolution",
        "!resolution 99999999999",
        "!unknown 1 2 3",
        std::string("\xff\x00?pos", 6),  // a NUL inside the line
        // 64 characters: longer than the device's command buffer, dropped whole.
        "!encperiod 100000.0000000000 100000.0000000000 100000.0000000000",
    };
    for (const std::string& line : lines) {
        DeviceModel m = sampleModel();
        std::string reply = "stale";
        bool save = true;
        // The same result as for a setting that was applied, so only the comparisons of the model
        // below show that the line was ignored.
        EXPECT_FALSE(sim::handleCommand(m, line, reply, save)) << line;
        EXPECT_EQ(reply, "") << line;
        EXPECT_FALSE(save) << line;
        // Against the untouched sample this also catches a line applied in part: in "!encperiod
        // 0.5 0.5 0.5x" the first two values are good, yet the x axis must keep 0.02 and the y
        // axis 0.04.
        EXPECT_EQ(sim::stateText(m), sim::stateText(sampleModel())) << line;
        EXPECT_EQ(m.axis[0].position, sampleModel().axis[0].position) << line;
    }
}

TEST(DeviceCommands, CommaLocaleChangesNeitherRepliesNorParsing) {
    // setlocale returns null when the locale is missing. Under this one the C library's own number
    // functions use a comma, so 0.5 would print as "0,5" and parsing would stop at the point.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    DeviceModel m = sampleModel();
    std::string reply;
    bool save = false;
    sim::handleCommand(m, "!encperiod 0.5000000000 0.2500000000 10.0000000000", reply, save);
    sim::handleCommand(m, "?encperiod", reply, save);
    // The locale belongs to the whole process, so it is put back before the check and the tests
    // that follow run under "C" whatever the outcome.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(reply, "0.5000000000 0.2500000000 10.0000000000");
}

TEST(StateFile, TextRoundTripsEverySetting) {
    const DeviceModel saved = sampleModel();
    DeviceModel loaded;
    // The return value counts the settings taken: 2 for the device and 7 for each of the three
    // axes, 23 in all.
    EXPECT_EQ(sim::applyStateText(sim::stateText(saved), loaded), 2 + 3 * 7);
    EXPECT_EQ(sim::stateText(loaded), sim::stateText(saved));
    // Compared bit for bit: a text with too few digits would load a neighbouring double that could
    // still print alike.
    EXPECT_EQ(loaded.axis[1].encPeriod, saved.axis[1].encPeriod);  // exact, not rounded
}

TEST(StateFile, BadLinesLeaveTheirSettingAlone) {
    DeviceModel m;
    const int taken = sim::applyStateText(
        "# comment\n\nresolution 5\nencnumber two\nx.dim\ny.dim 4\nz.encperiod 1,5\nq.dim 3\n  x.encdir  1 \r\n",
        m);
    // Taken are "resolution 5", "y.dim 4" and "x.encdir 1", the last despite its extra blanks and
    // CR. A word for a number, a missing value, a decimal comma and the unknown axis q each cost
    // only their own line; the comment and the blank line do not count.
    EXPECT_EQ(taken, 3);
    EXPECT_EQ(m.resolution, 5);
    // Measured against a fresh model and not a fixed number, so the check still holds if the
    // defaults change.
    EXPECT_EQ(m.encNumber, DeviceModel().encNumber);
    EXPECT_EQ(m.axis[0].dim, DeviceModel().axis[0].dim);
    EXPECT_EQ(m.axis[1].dim, 4);
    EXPECT_EQ(m.axis[2].encPeriod, DeviceModel().axis[2].encPeriod);
    EXPECT_EQ(m.axis[0].encDir, 1);
}

}  // namespace
