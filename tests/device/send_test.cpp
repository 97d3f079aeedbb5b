// Sending and saving the settings to the simulated device: the exact commands, the field rules, and
// what the device holds afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "device/settings_io.h"
#include "tests/support/sim_fixture.h"

namespace {

using namespace device;

// The simulated device's defaults, as a Send writes them back unchanged.
constexpr char ENCNUMBER_3[] = "\r!encnumber 3\r";
// Periods go out with ten decimals and offsets with four, whatever the text in the field looked
// like.
constexpr char PERIODS[] = "\r!encperiod 0.0200000000 0.0200000000 0.0200000000\r";
constexpr char DIRS[] = "\r!encdir 0 0 0\r";
constexpr char DIMS[] = "\r!dim 1 1 1\r";
constexpr char OFFSETS[] = "\r!originoffset 0.0000 0.0000 0.0000\r";
// Mode 0 on all three axes: each gets its switch and its mark cleared, by separate commands that
// name the axis.
constexpr char MODES[] =
    "\r!originsw x 0\r\r!originref x 0\r"
    "\r!originsw y 0\r\r!originref y 0\r"
    "\r!originsw z 0\r\r!originref z 0\r";
constexpr char RESOLUTION_3[] = "\r!resolution 3\r";

std::string join(std::initializer_list<const char*> parts) {
    std::string out;
    for (const char* part : parts) out += part;
    return out;
}

// The full sequence in the order the send keeps: count, periods, directions, units, offsets,
// modes, resolution. An !enctype belongs between the count and the periods and is missing here
// because no type differs from the device's.
const std::string UNCHANGED = join({ENCNUMBER_3, PERIODS, DIRS, DIMS, OFFSETS, MODES, RESOLUTION_3});

// A send draws on two sources: periods and offsets come from the field texts in input, everything
// else from state.settings. Tests therefore read the device first, change one or both, send, and
// compare the wire with the expected commands.
class SendTest : public testsupport::SimLinkTest {
  protected:
    // Connects as the window does: reads everything, then fills the fields from the record.
    void readAndFillFields() {
        ReadResult read;
        ReadSettingsFromDevice(port(), state, true, read);
        // The count must have been answered: it decides which axes are in use, and with that the
        // !encnumber a send writes.
        ASSERT_TRUE(read.encNumberReplied);
        // A fresh input also resets decimalComma, which an earlier case may have set.
        input = SendInput{};
        for (int a = 0; a < AXIS_COUNT; ++a) {
            // fieldText writes six decimals, so 0.02 becomes "0.020000" and comes back from the
            // field as the same value.
            input.periodText[a] = fieldText(state.settings.encPeriod[a]);
            input.offsetText[a] = fieldText(state.settings.originOffset[a]);
        }
        // Drops the queries of this read, so that the wire afterwards holds the send's commands
        // alone.
        clearWire();
    }

    // Takes the device's values into state again, asking for the count only if X is in use. Input
    // keeps its texts, so the fields are not refilled.
    ReadResult readBack() {
        ReadResult read;
        ReadSettingsFromDevice(port(), state, state.settings.active[0] == 1, read);
        return read;
    }

    DeviceState state;
    SendInput input;
};

TEST_F(SendTest, CommandsAndFieldRules) {
    // change plays the user's edits after the fields were filled, wire is the exact text expected,
    // and check looks at what the wire does not show: the flags, the record and the device's
    // model.
    struct Case {
        const char* name;
        std::function<void(DeviceState&, SendInput&)> change;
        std::string wire;
        std::function<void(const DeviceState&, const SendResult&, const sim::DeviceModel&)> check;
    };
    const Case cases[] = {
        {"no change: no !enctype", [](DeviceState&, SendInput&) {}, UNCHANGED,
         [](const DeviceState& s, const SendResult& r, const sim::DeviceModel&) {
             // Count, periods, directions, units, offsets and resolution make 6, and the modes add
             // two for each of three axes: 12.
             EXPECT_EQ(r.commandsSent, 12);
             for (int a = 0; a < AXIS_COUNT; ++a) {
                 EXPECT_FALSE(r.periodRewritten[a] || r.offsetRewritten[a]);
                 EXPECT_EQ(s.settings.deviceEncType[a], 3);
             }
         }},
        {"Y's type changed", [](DeviceState& s, SendInput&) { s.settings.encType[1] = 2; },
         join({ENCNUMBER_3, "\r!enctype y 2\r", PERIODS, DIRS, DIMS, OFFSETS, MODES, RESOLUTION_3}),
         [](const DeviceState& s, const SendResult& r, const sim::DeviceModel& m) {
             // The 12 of an unchanged send and one !enctype, for Y only.
             EXPECT_EQ(r.commandsSent, 13);
             // The send updates its copy of the device's type; without that the next send would
             // write the same !enctype again.
             EXPECT_EQ(s.settings.deviceEncType[1], 2);
             EXPECT_EQ(m.axis[1].encType, 2);
         }},
        {"all types changed",
         [](DeviceState& s, SendInput&) {
             s.settings.encType[0] = s.settings.encType[2] = 1;
             s.settings.encType[1] = 2;
         },
         join({ENCNUMBER_3, "\r!enctype x 1\r\r!enctype y 2\r\r!enctype z 1\r", PERIODS, DIRS, DIMS, OFFSETS,
               MODES, RESOLUTION_3}),
         [](const DeviceState& s, const SendResult&, const sim::DeviceModel&) {
             const int type[] = {1, 2, 1};
             for (int a = 0; a < AXIS_COUNT; ++a) EXPECT_EQ(s.settings.deviceEncType[a], type[a]);
         }},
        {"period 12 replaced by the held value", [](DeviceState&, SendInput& in) { in.periodText[0] = "12"; },
         UNCHANGED,
         [](const DeviceState& s, const SendResult& r, const sim::DeviceModel&) {
             // 12 is a number but lies above 10, so the held 0.02 is sent in its place and the
             // field is marked to be rewritten.
             EXPECT_TRUE(r.periodRewritten[0]);
             EXPECT_DOUBLE_EQ(s.settings.encPeriod[0], 0.02);
             EXPECT_EQ(fieldText(s.settings.encPeriod[0]), "0.020000");
         }},
        {"exactly 10 and -1000 accepted",
         [](DeviceState&, SendInput& in) {
             // Both ends of each range belong to it: periods from 0 to 10, offsets from -1000 to
             // 1000.
             in.periodText[2] = "10";
             in.offsetText[1] = "-1000";
             in.periodText[0] = "0";
             in.offsetText[2] = "1000";
         },
         join({ENCNUMBER_3, "\r!encperiod 0.0000000000 0.0200000000 10.0000000000\r", DIRS, DIMS,
               "\r!originoffset 0.0000 -1000.0000 1000.0000\r", MODES, RESOLUTION_3}),
         [](const DeviceState&, const SendResult& r, const sim::DeviceModel& m) {
             for (int a = 0; a < AXIS_COUNT; ++a) EXPECT_FALSE(r.periodRewritten[a] || r.offsetRewritten[a]);
             EXPECT_DOUBLE_EQ(m.axis[2].encPeriod, 10.0);
             EXPECT_DOUBLE_EQ(m.axis[1].originOffset, -1000.0);
         }},
        {"just outside the ranges",
         [](DeviceState&, SendInput& in) {
             // Each value misses its limit by little: above 10, below 0, above 1000 and below
             // -1000. X's period and Y's offset stay valid, which shows that every field is judged
             // by itself.
             in.periodText[1] = "10.000001";
             in.periodText[2] = "-0.0001";
             in.offsetText[0] = "1000.5";
             in.offsetText[2] = "-1000.01";
         },
         UNCHANGED,
         [](const DeviceState& s, const SendResult& r, const sim::DeviceModel&) {
             const bool period[] = {false, true, true};
             const bool offset[] = {true, false, true};
             for (int a = 0; a < AXIS_COUNT; ++a) {
                 EXPECT_EQ(r.periodRewritten[a], period[a]) << a;
                 EXPECT_EQ(r.offsetRewritten[a], offset[a]) << a;
                 EXPECT_DOUBLE_EQ(s.settings.encPeriod[a], 0.02);
                 EXPECT_DOUBLE_EQ(s.settings.originOffset[a], 0.0);
             }
         }},
        // A field that is not one number as a whole is refused: nothing of it is sent (not the 1 of
        // "1,5", not the -7.25 of "-7.25mm"), the held value goes in its place and the field is to show
        // it again.
        {"text that is no number",
         [](DeviceState&, SendInput& in) {
             in.periodText[0] = "abc";
             // "nan" and "inf" need their own rows because the C library's number parsing accepts
             // both. The empty field is refused too, not read as 0.
             in.periodText[1] = "nan";
             in.periodText[2] = "";
             in.offsetText[0] = "1,5";
             in.offsetText[1] = "inf";
             in.offsetText[2] = " -7.25mm";
         },
         UNCHANGED,
         [](const DeviceState& s, const SendResult& r, const sim::DeviceModel&) {
             for (int a = 0; a < AXIS_COUNT; ++a) {
                 // Refused always comes with rewritten here. A number outside its range is
                 // rewritten as well, but not refused.
                 EXPECT_TRUE(r.periodRefused[a] && r.periodRewritten[a]) << a;
                 EXPECT_TRUE(r.offsetRefused[a] && r.offsetRewritten[a]) << a;
                 EXPECT_DOUBLE_EQ(s.settings.encPeriod[a], 0.02);
                 EXPECT_DOUBLE_EQ(s.settings.originOffset[a], 0.0);
             }
         }},
        {"numbers with white space, signs, points and exponents",
         [](DeviceState&, SendInput& in) {
             in.periodText[0] = " 0.04\t";
             in.periodText[1] = "5.";
             in.periodText[2] = "1e-3";
             // "+.5E1" is 5, so 5.0000 goes out. "-0" is within the range and keeps its sign as
             // -0.0000.
             in.offsetText[0] = "+.5E1";
             in.offsetText[1] = "-0";
             in.offsetText[2] = "12";
         },
         join({ENCNUMBER_3, "\r!encperiod 0.0400000000 5.0000000000 0.0010000000\r", DIRS, DIMS,
               "\r!originoffset 5.0000 -0.0000 12.0000\r", MODES, RESOLUTION_3}),
         [](const DeviceState&, const SendResult& r, const sim::DeviceModel&) {
             for (int a = 0; a < AXIS_COUNT; ++a)
                 EXPECT_FALSE(r.periodRewritten[a] || r.offsetRewritten[a] || r.periodRefused[a] ||
                              r.offsetRefused[a]);
         }},
        // Under a German interface the comma is the decimal point too; still one number as a whole.
        {"decimal comma",
         [](DeviceState&, SendInput& in) {
             in.decimalComma = true;
             in.periodText[0] = "0,007";
             // The point stays valid beside the comma, but one field may hold only one of them:
             // "1,2,3" and "1.000,5" are refused and the held 0.02 and 0 are sent, while ",25e1"
             // is read as 2.5.
             in.periodText[1] = "0.05";
             in.periodText[2] = "1,2,3";
             in.offsetText[0] = "-12,5";
             in.offsetText[1] = "1.000,5";
             in.offsetText[2] = ",25e1";
         },
         join({ENCNUMBER_3, "\r!encperiod 0.0070000000 0.0500000000 0.0200000000\r", DIRS, DIMS,
               "\r!originoffset -12.5000 0.0000 2.5000\r", MODES, RESOLUTION_3}),
         [](const DeviceState&, const SendResult& r, const sim::DeviceModel& m) {
             const bool period[] = {false, false, true};
             const bool offset[] = {false, true, false};
             for (int a = 0; a < AXIS_COUNT; ++a) {
                 EXPECT_EQ(r.periodRefused[a], period[a]) << a;
                 EXPECT_EQ(r.offsetRefused[a], offset[a]) << a;
             }
             EXPECT_DOUBLE_EQ(m.axis[0].encPeriod, 0.007);
         }},
        // The whole field counts, however long: never a cut piece of it ("1" of "12").
        {"the whole of a long field counts",
         [](DeviceState&, SendInput& in) {
             // The first 63 characters end in "1", which would be a valid period; the whole text
             // is 12 and out of range. The next field is longer still, but its extra zeros leave
             // it at 0.04.
             in.periodText[0] = std::string(62, ' ') + "12";
             in.periodText[1] = "0.04" + std::string(70, '0');
         },
         join({ENCNUMBER_3, "\r!encperiod 0.0200000000 0.0400000000 0.0200000000\r", DIRS, DIMS, OFFSETS,
               MODES, RESOLUTION_3}),
         [](const DeviceState&, const SendResult& r, const sim::DeviceModel&) {
             EXPECT_TRUE(r.periodRewritten[0]);
             EXPECT_FALSE(r.periodRefused[0] || r.periodRewritten[1]);
         }},
        {"no axis in use",
         [](DeviceState& s, SendInput&) {
             // With no axis in use the count sent is still 1, not 0.
             s.settings.active[0] = s.settings.active[1] = s.settings.active[2] = 0;
         },
         join({"\r!encnumber 1\r", PERIODS, DIRS, DIMS, OFFSETS, MODES, RESOLUTION_3}),
         [](const DeviceState&, const SendResult&, const sim::DeviceModel& m) { EXPECT_EQ(m.encNumber, 1); }},
        {"X and Y in use", [](DeviceState& s, SendInput&) { s.settings.active[2] = 0; },
         join({"\r!encnumber 2\r", PERIODS, DIRS, DIMS, OFFSETS, MODES, RESOLUTION_3}), nullptr},
        {"modes: 0 before 1, none for a mode outside the list",
         [](DeviceState& s, SendInput& in) {
             // The flag to be cleared goes first, so the device is never told to hold switch and
             // mark both at 1, a pair the read does not recognise. X gets mark 0 and then switch
             // 1, Z gets switch 0 and then mark 1.
             s.settings.originMode[0] = MODE_PER_SWITCH;
             s.settings.originMode[1] = 7;
             s.settings.originMode[2] = MODE_PER_MARK;
             // Y's mode 7 produces no mode command, but its offset is still sent with the others.
             in.offsetText[1] = "5";
         },
         join({ENCNUMBER_3, PERIODS, DIRS, DIMS, "\r!originoffset 0.0000 5.0000 0.0000\r",
               "\r!originref x 0\r\r!originsw x 1\r\r!originsw z 0\r\r!originref z 1\r", RESOLUTION_3}),
         nullptr},
        {"direction, unit and resolution",
         [](DeviceState& s, SendInput&) {
             // Values that differ between the axes show that each keeps its place in the command:
             // X, Y, Z.
             const int dir[] = {1, 0, 1};
             const int dim[] = {0, 4, 5};
             for (int a = 0; a < AXIS_COUNT; ++a) {
                 s.settings.encDir[a] = dir[a];
                 s.settings.dim[a] = dim[a];
             }
             s.settings.resolution = 5;
         },
         join({ENCNUMBER_3, PERIODS, "\r!encdir 1 0 1\r", "\r!dim 0 4 5\r", OFFSETS, MODES,
               "\r!resolution 5\r"}),
         [](const DeviceState& s, const SendResult&, const sim::DeviceModel& m) {
             // The resolution sent also sets the number of decimals displayed.
             EXPECT_EQ(s.displayDecimals, 5);
             EXPECT_EQ(m.resolution, 5);
             EXPECT_EQ(m.axis[2].dim, 5);
         }},
    };
    // A copy of the model before any case. Each case puts it back and reads it in again, so
    // neither the device nor the record carries edits over from the case before.
    const sim::DeviceModel initial = sim().model();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim().setModel(initial);
        readAndFillFields();
        c.change(state, input);
        // Cleared first, so that the pause checked below is the one this send started.
        state.pollPauseTicks = 0;
        SendResult result;
        SendSettingsToDevice(port(), state, input, false, result);
        EXPECT_TRUE(wireIs(c.wire));
        EXPECT_EQ(state.pollPauseTicks, PAUSE_TICKS_AFTER_SEND);
        EXPECT_EQ(state.displayDecimals, state.settings.resolution);
        // These cases ask for no save and hold no overlong command, so none of these flags may be
        // set.
        EXPECT_FALSE(result.periodCommandSkipped || result.offsetCommandSkipped || result.saveReplied);
        // Some rows leave check empty, and calling an empty std::function throws.
        if (c.check)
            c.check(state, result, sim().model());
    }
}

// A mode-0 axis with an offset goes out as switch 0, mark 0 and that offset; the device reports it
// back as "per Instruction".
TEST_F(SendTest, ModeZeroWithOffsetReadsBackAsPerInstruction) {
    readAndFillFields();
    state.settings.originMode[0] = MODE_NOT_USED;
    // The mode commands are the same as for an offset of 0. Only the offset tells the two modes
    // apart when they are read back: X has 5 and becomes "per Instruction", while Y with 0 stays
    // not used.
    input.offsetText[0] = "5";
    SendResult result;
    SendSettingsToDevice(port(), state, input, false, result);
    EXPECT_TRUE(wireIs(join(
        {ENCNUMBER_3, PERIODS, DIRS, DIMS, "\r!originoffset 5.0000 0.0000 0.0000\r", MODES, RESOLUTION_3})));
    readBack();
    EXPECT_EQ(state.settings.originMode[0], MODE_PER_INSTRUCTION);
    EXPECT_EQ(state.settings.originMode[1], MODE_NOT_USED);
}

// Values far outside the ranges, kept from the device, can make a command longer than its buffer. It
// is then skipped, never sent cut short: the device keeps what it holds, and the read-back shows it.
TEST_F(SendTest, OverlongCommandIsSkipped) {
    // prepare brings the device, the record and the fields to the starting point, including the
    // connect read; wire is the usual sequence without the skipped command.
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::string wire;
        bool periodSkipped, offsetSkipped;
    };
    const Case cases[] = {
        {"three periods of 100000 from the device",
         [this] {
             // 100000 with ten decimals takes 17 characters. Three of them with the command word,
             // two separating spaces and both CRs come to 66.
             sim().update([](sim::DeviceModel& m) {
                 for (auto& axis : m.axis) axis.encPeriod = 100000.0;
             });
             readAndFillFields();
         },
         join({ENCNUMBER_3, DIRS, DIMS, OFFSETS, MODES, RESOLUTION_3}), true, false},
        {"a valid period on X beside two of 1e7 from the device",
         [this] {
             // 1e7 takes 19 characters and X's valid 1 takes 12, so the command comes to 65. One
             // valid field does not rescue it, since the three periods share a single command.
             sim().update([](sim::DeviceModel& m) {
                 for (auto& axis : m.axis) axis.encPeriod = 1e7;
             });
             readAndFillFields();
             input.periodText[0] = "1";  // goes down with the command
         },
         join({ENCNUMBER_3, DIRS, DIMS, OFFSETS, MODES, RESOLUTION_3}), true, false},
        {"three offsets of 1e10 held",
         [this] {
             readAndFillFields();
             for (int a = 0; a < AXIS_COUNT; ++a) {
                 // Held and field text are both 1e10, so the value outside the range is replaced
                 // by itself. With four decimals each takes 16 characters and the command comes to
                 // 66. The device itself still has its offsets of 0.
                 state.settings.originOffset[a] = 1e10;
                 input.offsetText[a] = fieldText(1e10);
             }
         },
         join({ENCNUMBER_3, PERIODS, DIRS, DIMS, MODES, RESOLUTION_3}), false, true},
    };
    const sim::DeviceModel initial = sim().model();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim().setModel(initial);
        c.prepare();
        // Taken after prepare, because prepare may change the model.
        const sim::DeviceModel before = sim().model();
        SendResult result;
        SendSettingsToDevice(port(), state, input, false, result);
        EXPECT_TRUE(wireIs(c.wire));
        EXPECT_EQ(result.periodCommandSkipped, c.periodSkipped);
        EXPECT_EQ(result.offsetCommandSkipped, c.offsetSkipped);
        // One fewer than the 12 of an unchanged send: a skipped command is not counted, and the
        // ones after it are still sent.
        EXPECT_EQ(result.commandsSent, 11);
        EXPECT_EQ(state.pollPauseTicks, PAUSE_TICKS_AFTER_SEND);
        // The device kept its values, and the read-back brings them into the fields again (for the
        // periods also on X, where the user's valid entry went down with the command).
        const sim::DeviceModel after = sim().model();
        readBack();
        for (int a = 0; a < AXIS_COUNT; ++a) {
            SCOPED_TRACE(a);
            EXPECT_DOUBLE_EQ(after.axis[a].encPeriod, before.axis[a].encPeriod);
            EXPECT_DOUBLE_EQ(after.axis[a].originOffset, before.axis[a].originOffset);
            // Compared as field text, since that is the form in which the user sees the values
            // again.
            EXPECT_EQ(fieldText(state.settings.encPeriod[a]), fieldText(before.axis[a].encPeriod));
            EXPECT_EQ(fieldText(state.settings.originOffset[a]), fieldText(before.axis[a].originOffset));
        }
    }
}

TEST_F(SendTest, SaveWithAndWithoutAReply) {
    struct Case {
        const char* name;
        bool silent;
        bool replied;
    };
    const Case cases[] = {{"reply", false, true}, {"no reply", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The connect read needs replies, so a silence left from an earlier case is lifted first,
        // and this case's own is set only after the read.
        setFaults([](sim::Faults& f) { f.silent = false; });
        readAndFillFields();
        setFaults([&c](sim::Faults& f) { f.silent = c.silent; });
        const int savesBefore = sim().saveCount();
        SendResult result;
        SendSettingsToDevice(port(), state, input, true, result);
        EXPECT_TRUE(wireIs(UNCHANGED + "\r!save\r"));
        EXPECT_EQ(result.saveReplied, c.replied);
        EXPECT_EQ(result.commandsSent, 13);
        // A silent device still carries out the save. A missing reply therefore does not mean that
        // nothing was saved, and the command must not go out a second time.
        EXPECT_EQ(sim().saveCount(), savesBefore + 1);
        EXPECT_EQ(state.pollPauseTicks, PAUSE_TICKS_AFTER_SEND);
        EXPECT_FALSE(port().WaitForInput(0)) << "the save reply must not be left for the next query";
    }
}

}  // namespace
