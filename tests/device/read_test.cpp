// Reading the settings from the simulated device: the exact queries, the record they fill, partial
// and malformed replies, and the machine-zero mode derivation.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "device/settings_io.h"
#include "scripted_device.h"
#include "tests/support/sim_fixture.h"

namespace {

using namespace device;
using testsupport::Script;
using testsupport::ScriptedDevice;

// Each query goes out between two CRs, so neighbours meet in a double CR, and one more CR precedes
// the first query. The text is compared as a whole, so the order counts as much as the words: a
// query added to the read, moved or reworded there must be changed here too.
constexpr char READ_WITHOUT_COUNT[] =
    "\r\r?version\r\r?enctype\r\r?encperiod\r\r?encdir\r\r?dim\r\r?originoffset\r\r?originsw\r"
    "\r?originref\r\r?resolution\r";
// The encoder count is asked last and is the only difference between the two forms, so this is
// also the longest sequence a read may write.
const std::string READ_WITH_COUNT = std::string(READ_WITHOUT_COUNT) + "\r?encnumber\r";

// Sets a simulated device against a held record that differs from it, so that a value taken over
// and a value left alone can be told apart. A test runs the read on state and then checks up to
// three things: the bytes on the wire, the record, and the flags in ReadResult.
class ReadTest : public testsupport::SimLinkTest {
  protected:
    void SetUp() override {
        SimLinkTest::SetUp();
        sim().update([](sim::DeviceModel& m) {
            // The type is different on each axis, so a value that lands on the wrong axis shows.
            const int type[] = {1, 2, 3};
            const double period[] = {0.02, 0.5, 0.004};
            const int dir[] = {1, 0, 1};
            const int dim[] = {0, 4, 5};
            const double offset[] = {-12.5, 0.0, 250.25};
            const int sw[] = {1, 0, 0};
            const int ref[] = {0, 0, 1};
            for (int a = 0; a < 3; ++a) {
                m.axis[a].encType = type[a];
                m.axis[a].encPeriod = period[a];
                m.axis[a].encDir = dir[a];
                m.axis[a].dim = dim[a];
                m.axis[a].originOffset = offset[a];
                m.axis[a].originSw = sw[a];
                m.axis[a].originRef = ref[a];
            }
            m.version = "Pelimorvant 3D V1.03";
            m.resolution = 4;
            // Two of three axes: a read that asks for the count has to switch Z off while X and Y
            // stay on.
            m.encNumber = 2;
        });
        // What the tool held before the read: different from the device in every field.
        DeviceSettings& s = state.settings;
        for (int a = 0; a < AXIS_COUNT; ++a) {
            s.encType[a] = s.deviceEncType[a] = 9;
            s.encPeriod[a] = 7.5;
            s.encDir[a] = 5;
            s.dim[a] = 8;
            s.originOffset[a] = 99.0;
            // Mode 1 is MODE_PER_INSTRUCTION, which none of the three axes set up above yields, so
            // a mode that was not derived stands out.
            s.originMode[a] = 1;
            s.active[a] = 1;
        }
        s.resolution = 6;
        state.displayDecimals = 6;
    }

    // The record as the device above reports it.
    static void expectDeviceRecord(const DeviceState& state) {
        const DeviceSettings& s = state.settings;
        const int type[] = {1, 2, 3};
        const double period[] = {0.02, 0.5, 0.004};
        const int dir[] = {1, 0, 1};
        const int dim[] = {0, 4, 5};
        const double offset[] = {-12.5, 0.0, 250.25};
        // X has switch 1 and mark 0, which gives the switch mode even though its offset is -12.5.
        // Y has neither and an offset of 0, so it is not used. Z has mark 1 and switch 0, which
        // gives the mark mode in spite of its offset of 250.25.
        const int mode[] = {MODE_PER_SWITCH, MODE_NOT_USED, MODE_PER_MARK};
        for (int a = 0; a < AXIS_COUNT; ++a) {
            SCOPED_TRACE(a);
            EXPECT_EQ(s.encType[a], type[a]);
            // The send compares encType with this copy to decide whether an axis needs its
            // !enctype, so after a read the two must agree.
            EXPECT_EQ(s.deviceEncType[a], type[a]);
            EXPECT_DOUBLE_EQ(s.encPeriod[a], period[a]);
            EXPECT_EQ(s.encDir[a], dir[a]);
            EXPECT_EQ(s.dim[a], dim[a]);
            EXPECT_DOUBLE_EQ(s.originOffset[a], offset[a]);
            EXPECT_EQ(s.originMode[a], mode[a]);
        }
        EXPECT_EQ(s.resolution, 4);
        // displayDecimals lies outside the settings record and has to follow the resolution.
        EXPECT_EQ(state.displayDecimals, 4);
    }

    DeviceState state;
};

TEST_F(ReadTest, WithEncoderCount) {
    ReadResult result;
    ReadSettingsFromDevice(port(), state, true, result);
    EXPECT_TRUE(wireIs(READ_WITH_COUNT));
    expectDeviceRecord(state);
    EXPECT_TRUE(result.versionReplied);
    EXPECT_STREQ(result.version, "Pelimorvant 3D V1.03");
    EXPECT_TRUE(result.encTypeReplied && result.encPeriodReplied && result.encDirReplied &&
                result.dimReplied && result.originOffsetReplied && result.resolutionReplied);
    for (int a = 0; a < AXIS_COUNT; ++a) EXPECT_TRUE(result.originModeDerived[a]) << a;
    EXPECT_TRUE(result.encNumberQueried);
    EXPECT_TRUE(result.encNumberReplied);
    EXPECT_EQ(result.encNumber, 2);
    // A count of 2 marks the first two axes as in use and clears the third.
    const int active[] = {1, 1, 0};
    for (int a = 0; a < AXIS_COUNT; ++a) EXPECT_EQ(state.settings.active[a], active[a]) << a;
}

TEST_F(ReadTest, WithoutEncoderCountActiveStaysAsItWas) {
    ReadResult result;
    ReadSettingsFromDevice(port(), state, false, result);
    EXPECT_TRUE(wireIs(READ_WITHOUT_COUNT));
    expectDeviceRecord(state);
    // Queried and replied are separate flags, so a count that was not asked for can be told from
    // one that was not answered.
    EXPECT_FALSE(result.encNumberQueried);
    EXPECT_FALSE(result.encNumberReplied);
    // The device holds a count of 2, yet Z stays in use because that count was not asked for.
    for (int a = 0; a < AXIS_COUNT; ++a) EXPECT_EQ(state.settings.active[a], 1) << a;
}

// A line waiting before the read (a late reply, the answer to a command that reads none) is dropped
// by the resynchronisation and never taken for the version.
TEST_F(ReadTest, StaleLinesBeforeTheReadAreDropped) {
    sim().inject("1 2 3\r0.5 0.5\r");
    // The stale lines must have reached the port before the read starts; otherwise they could
    // arrive in the middle of it, and the test would no longer be about lines waiting beforehand.
    ASSERT_TRUE(port().WaitForInput(testsupport::WAIT_MS));
    ReadResult result;
    ReadSettingsFromDevice(port(), state, true, result);
    EXPECT_TRUE(wireIs(READ_WITH_COUNT));
    EXPECT_STREQ(result.version, "Pelimorvant 3D V1.03");
    expectDeviceRecord(state);
}

TEST_F(ReadTest, SilentDeviceChangesNothing) {
    setFaults([](sim::Faults& f) { f.silent = true; });
    const DeviceState before = state;
    ReadResult result;
    ReadSettingsFromDevice(port(), state, true, result);
    // No query is repeated, and none is asked while an earlier one's reply may still come: after the
    // first unanswered ones the rest go unasked (a silent device costs a read less, never more).
    const std::string written = wire();
    // What was written must be a beginning of the full sequence. A repeated, reordered or surplus
    // query breaks the match; stopping early does not.
    EXPECT_EQ(READ_WITH_COUNT.compare(0, written.size(), written), 0) << testsupport::escapeBytes(written);
    // An empty wire would pass the check above as well, so at least the version query has to be
    // there.
    EXPECT_NE(written.find("\r?version\r"), std::string::npos);
    // Comparing the bytes of the whole record also covers a field added to it later.
    EXPECT_EQ(std::memcmp(&state.settings, &before.settings, sizeof before.settings), 0);
    EXPECT_EQ(state.displayDecimals, before.displayDecimals);
    EXPECT_FALSE(result.versionReplied || result.encTypeReplied || result.encPeriodReplied ||
                 result.encDirReplied || result.dimReplied || result.originOffsetReplied ||
                 result.resolutionReplied || result.encNumberReplied);
    for (int a = 0; a < AXIS_COUNT; ++a) EXPECT_FALSE(result.originModeDerived[a]) << a;
}

TEST_F(ReadTest, ShortAndMalformedReplies) {
    // One row is one fault: the script replaces the replies to the named queries, the model
    // answers the rest, and check sees the record and flags after the read.
    struct Case {
        const char* name;
        Script script;
        std::function<void(const DeviceState&, const ReadResult&)> check;
    };
    const Case cases[] = {
        {"two types for three",
         {{"?enctype", "2 3"}},
         [](const DeviceState& s, const ReadResult& r) {
             EXPECT_TRUE(r.encTypeReplied);
             // X and Y take the two numbers received; Z got none and keeps the 9 held before.
             const int type[] = {2, 3, 9};
             for (int a = 0; a < AXIS_COUNT; ++a) {
                 EXPECT_EQ(s.settings.encType[a], type[a]);
                 EXPECT_EQ(s.settings.deviceEncType[a], type[a]);  // the type held is copied too
             }
         }},
        {"no number for the types",
         {{"?enctype", "?"}},
         [](const DeviceState& s, const ReadResult& r) {
             // The flag says that a line came, not that it held a number.
             EXPECT_TRUE(r.encTypeReplied);
             for (int a = 0; a < AXIS_COUNT; ++a) EXPECT_EQ(s.settings.deviceEncType[a], 9);
         }},
        {"no type reply",
         {{"?enctype", std::nullopt}},
         [](const DeviceState& s, const ReadResult& r) {
             EXPECT_FALSE(r.encTypeReplied);
             for (int a = 0; a < AXIS_COUNT; ++a) EXPECT_EQ(s.settings.encType[a], 9);
         }},
        {"comma decimal",
         {{"?encperiod", "0,02 0,5 0,004"}},
         [](const DeviceState& s, const ReadResult&) {
             // Reading "0,02" stops at the comma, so X gets 0. What follows is no further number,
             // so Y and Z keep 7.5.
             const double period[] = {0.0, 7.5, 7.5};
             for (int a = 0; a < AXIS_COUNT; ++a) EXPECT_DOUBLE_EQ(s.settings.encPeriod[a], period[a]);
         }},
        {"two offsets",
         {{"?originoffset", "1.5 -2"}, {"?originsw", "0 0 0"}, {"?originref", "0 0 0"}},
         [](const DeviceState& s, const ReadResult&) {
             // Z keeps its held 99.0, and with switch and mark both 0 that non-zero offset still
             // gives "per Instruction".
             const double offset[] = {1.5, -2.0, 99.0};
             for (int a = 0; a < AXIS_COUNT; ++a) {
                 EXPECT_DOUBLE_EQ(s.settings.originOffset[a], offset[a]);
                 EXPECT_EQ(s.settings.originMode[a], MODE_PER_INSTRUCTION);  // offsets as now held
             }
         }},
        // A switch value not received leaves its axis's pair unrecognised: the mode stays.
        {"two switch values",
         {{"?originsw", "0 1"}, {"?originref", "0 0 0"}, {"?originoffset", "0 0 0"}},
         [](const DeviceState& s, const ReadResult& r) {
             // X has 0/0 and offset 0, so it is not used. Y has switch 1 and mark 0. Z received no
             // switch value and keeps the mode held before.
             const int mode[] = {MODE_NOT_USED, MODE_PER_SWITCH, MODE_PER_INSTRUCTION};
             const bool derived[] = {true, true, false};
             for (int a = 0; a < AXIS_COUNT; ++a) {
                 EXPECT_EQ(s.settings.originMode[a], mode[a]) << a;
                 EXPECT_EQ(r.originModeDerived[a], derived[a]) << a;
             }
         }},
        {"no reference-mark reply",
         {{"?originref", std::nullopt}},
         [](const DeviceState& s, const ReadResult& r) {
             // Without the mark values no axis has a complete pair, so all three modes stay,
             // although offsets and switches did arrive.
             for (int a = 0; a < AXIS_COUNT; ++a) {
                 EXPECT_EQ(s.settings.originMode[a], MODE_PER_INSTRUCTION) << a;
                 EXPECT_FALSE(r.originModeDerived[a]) << a;
             }
         }},
        {"resolution 9",
         {{"?resolution", "9"}},
         [](const DeviceState& s, const ReadResult& r) {
             EXPECT_TRUE(r.resolutionReplied);
             // The number is taken as the device sent it, without a limit, and the displayed
             // decimals follow.
             EXPECT_EQ(s.settings.resolution, 9);
             EXPECT_EQ(s.displayDecimals, 9);
         }},
        {"resolution without a number",
         {{"?resolution", "x"}},
         [](const DeviceState& s, const ReadResult& r) {
             EXPECT_TRUE(r.resolutionReplied);
             EXPECT_EQ(s.settings.resolution, 6);
             EXPECT_EQ(s.displayDecimals, 6);
         }},
        {"encoder count 0",
         {{"?encnumber", "0"}},
         [](const DeviceState& s, const ReadResult& r) {
             EXPECT_TRUE(r.encNumberReplied);  // the window still applies the (unchanged) states
             EXPECT_EQ(r.encNumber, 0);
             // A count of 0 does not switch the axes off.
             for (int a = 0; a < AXIS_COUNT; ++a) EXPECT_EQ(s.settings.active[a], 1);
         }},
        {"no encoder count",
         {{"?encnumber", std::nullopt}},
         [](const DeviceState& s, const ReadResult& r) {
             EXPECT_TRUE(r.encNumberQueried);
             EXPECT_FALSE(r.encNumberReplied);
             for (int a = 0; a < AXIS_COUNT; ++a) EXPECT_EQ(s.settings.active[a], 1);
         }},
        {"no version reply",
         {{"?version", std::nullopt}},
         [](const DeviceState& s, const ReadResult& r) {
             EXPECT_FALSE(r.versionReplied);
             EXPECT_STREQ(r.version, "");
             EXPECT_EQ(s.settings.encType[2], 3);  // the read goes on
         }},
    };
    const DeviceState before = state;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row starts from the record SetUp prepared; the values one row reads would
        // otherwise count as held in the next.
        state = before;
        ScriptedDevice device(sim().model(), c.script);
        ASSERT_TRUE(device.started());
        // A port of its own, since the fixture's is tied to the simulator. Declared after the
        // device, it is destroyed before the pseudo-terminal it is connected to.
        serial::SerialPort link;
        // A withheld reply must not shorten the wait for the next one: on a loaded machine the
        // scripted device's answers may come later than the product's floor.
        link.timing().setReplyWaitFloorMs(testsupport::WAIT_MS);
        ASSERT_TRUE(link.OpenDevice(device.ttyPath()));
        ReadResult result;
        ReadSettingsFromDevice(link, state, true, result);
        // One unanswered query does not end the read: all the others are still asked, in the same
        // order, unlike with a device that is silent throughout.
        EXPECT_EQ(device.received(READ_WITH_COUNT.size(), testsupport::WAIT_MS), READ_WITH_COUNT);
        c.check(state, result);
    }
}

// Step by step through the mode table on axis Y, with the offset as the device reports it.
TEST_F(ReadTest, MachineZeroModeTable) {
    struct Case {
        int sw, ref;
        double offset;
        int modeBefore, mode;
        bool derived;
    };
    // Where a mode is derived, modeBefore differs from it, so a mode merely left alone cannot
    // pass. Any non-zero offset counts, down to 0.000001 and below zero. A pair other than 0/0,
    // 1/0 or 0/1 leaves even a mode outside the list, such as 7, as it was.
    const Case cases[] = {
        {0, 0, 0.0, 3, MODE_NOT_USED, true},
        {0, 0, 0.000001, 0, MODE_PER_INSTRUCTION, true},
        {0, 0, -250.0, 0, MODE_PER_INSTRUCTION, true},
        {1, 0, 0.0, 0, MODE_PER_SWITCH, true},
        {0, 1, 12.0, 0, MODE_PER_MARK, true},
        {1, 1, 0.0, 2, 2, false},  // both set: unrecognised, mode stays
        {1, 1, 0.0, 7, 7, false},
        {2, 0, 0.0, 3, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "switch " << c.sw << " mark " << c.ref << " offset " << c.offset);
        sim().update([&c](sim::DeviceModel& m) {
            m.axis[1].originSw = c.sw;
            m.axis[1].originRef = c.ref;
            m.axis[1].originOffset = c.offset;
        });
        state.settings.originMode[1] = c.modeBefore;
        ReadResult result;
        // The encoder count plays no part in the mode, so it is not asked for.
        ReadSettingsFromDevice(port(), state, false, result);
        EXPECT_EQ(state.settings.originMode[1], c.mode);
        EXPECT_EQ(result.originModeDerived[1], c.derived);
    }
}

}  // namespace
