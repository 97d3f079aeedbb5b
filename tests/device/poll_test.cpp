// The poll tick against the simulated device: the pause count, the exact bytes of a tick, the values
// it hands to the display, and a late reply that must not shift later replies.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "alloc_counter.h"
#include "device/poll.h"
#include "device/session.h"
#include "device/settings_io.h"
#include "scripted_device.h"
#include "tests/support/sim_fixture.h"

namespace {

using namespace device;
using testsupport::Script;
using testsupport::ScriptedDevice;

constexpr char TICK[] = "\r\r?pos\r\r?encrefstatusl\r\r?swrefstatusl\r\r?err\r";
constexpr char TICK_WITH_AMPLITUDES[] = "\r\r?pos\r\r?encrefstatusl\r\r?swrefstatusl\r\r?encamp\r\r?err\r";
constexpr unsigned ALL_AMPLITUDES = 0b111;

class PollTest : public testsupport::SimLinkTest {
  protected:
    void SetUp() override {
        SimLinkTest::SetUp();
        sim().update([](sim::DeviceModel& m) {
            const double positions[] = {11.5, -22.25, 33.125};
            const int encRef[] = {1, 0, 2};
            const int swRef[] = {0, 0, 1};
            const int amplitude[] = {57, 120, -5};
            for (int a = 0; a < 3; ++a) {
                m.axis[a].position = positions[a];
                m.axis[a].encRefStatus = encRef[a];
                m.axis[a].swRefStatus = swRef[a];
                m.axis[a].amplitude = amplitude[a];
            }
            m.errorCode = 7;
        });
    }

    // Runs `count` ticks that must all be quiet; the last one ends the pause.
    void expectQuietTicks(int count) {
        for (int i = 1; i <= count; ++i) {
            TickResult result;
            pollTick(port(), state, 0, result);
            EXPECT_FALSE(result.polled) << "tick " << i;
            EXPECT_EQ(result.pauseEnded, i == count) << "tick " << i;
        }
        EXPECT_EQ(state.pollPauseTicks, 0);
        EXPECT_TRUE(wireIs("")) << "a paused tick wrote to the port";
    }

    void expectModelValues(const TickResult& result) {
        ASSERT_TRUE(result.polled);
        EXPECT_TRUE(result.positionsReplied);
        EXPECT_FLOAT_EQ(result.sample.position[0], 11.5f);
        EXPECT_FLOAT_EQ(result.sample.position[1], -22.25f);
        EXPECT_FLOAT_EQ(result.sample.position[2], 33.125f);
        // Reference mark 1 on X, switch 1 on Z; a status of 2 is not "referenced".
        EXPECT_TRUE(result.lampOn[0]);
        EXPECT_FALSE(result.lampOn[1]);
        EXPECT_TRUE(result.lampOn[2]);
        EXPECT_TRUE(result.errorReplied);
        EXPECT_EQ(state.deviceErrorCode, 7);
    }

    // Reads the device's settings and sends them back unchanged (empty fields keep the held values).
    void sendDeviceSettingsBack(bool save) {
        ReadResult read;
        ReadSettingsFromDevice(port(), state, true, read);
        ASSERT_TRUE(read.encNumberReplied);
        const SendInput input;
        SendResult sent;
        SendSettingsToDevice(port(), state, input, save, sent);
    }

    DeviceState state;
};

TEST_F(PollTest, FirstConnectionTwelveQuietTicksThenTheTickSequence) {
    ASSERT_EQ(state.pollPauseTicks, PAUSE_TICKS_AT_START);
    expectQuietTicks(12);

    TickResult result;
    pollTick(port(), state, 0, result);
    EXPECT_TRUE(wireIs(TICK));
    expectModelValues(result);
    EXPECT_FALSE(result.amplitudesQueried);
}

TEST_F(PollTest, AmplitudesOnlyWhenABoxIsTicked) {
    state.pollPauseTicks = 0;
    struct Case {
        unsigned mask;
        const char* wire;
    };
    const Case cases[] = {{0, TICK},
                          {0b001, TICK_WITH_AMPLITUDES},
                          {0b010, TICK_WITH_AMPLITUDES},
                          {0b100, TICK_WITH_AMPLITUDES},
                          {ALL_AMPLITUDES, TICK_WITH_AMPLITUDES}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        clearWire();
        TickResult result;
        pollTick(port(), state, c.mask, result);
        EXPECT_TRUE(wireIs(c.wire));
        expectModelValues(result);
        EXPECT_EQ(result.amplitudesQueried, c.mask != 0);
        // As the device reports them; the display clamps.
        const int expected[] = {57, 120, -5};
        for (int a = 0; a < AXIS_COUNT; ++a)
            EXPECT_EQ(result.sample.amplitude[a], c.mask != 0 ? expected[a] : 0) << a;
    }
}

TEST_F(PollTest, PauseAfterSendActivationAndAcrossConnections) {
    struct Case {
        const char* name;
        std::function<void()> action;
        int quietTicks;
    };
    const Case cases[] = {
        {"send", [this] { sendDeviceSettingsBack(false); }, 10},
        {"save", [this] { sendDeviceSettingsBack(true); }, 10},
        {"activation", [this] { Session(port(), state).activate(AXIS_Y); }, 4},
        // Disconnect with 6 ticks left and connect again: the count carries over.
        {"reconnect",
         [this] {
             state.pollPauseTicks = 6;
             const std::string path = port().devicePath();
             port().Close();
             ASSERT_TRUE(port().OpenDevice(path));
         },
         6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.pollPauseTicks = 0;
        c.action();
        clearWire();
        expectQuietTicks(c.quietTicks);
        TickResult result;
        pollTick(port(), state, 0, result);
        EXPECT_TRUE(wireIs(TICK));
        expectModelValues(result);
    }
}

TEST_F(PollTest, ShortMalformedAndMissingReplies) {
    struct Case {
        const char* name;
        Script script;
        bool positionsReplied;
        std::array<float, AXIS_COUNT> position;
        std::array<bool, AXIS_COUNT> lampOn;
        std::array<int, AXIS_COUNT> amplitude;
        bool errorReplied;
        int errorCode;  // held before: 5
    };
    // The device's own values for the queries not in the script.
    constexpr std::array<float, AXIS_COUNT> POS = {11.5f, -22.25f, 33.125f};
    constexpr std::array<bool, AXIS_COUNT> LAMPS = {true, false, true};
    constexpr std::array<int, AXIS_COUNT> AMP = {57, 120, -5};
    const auto none = std::nullopt;
    // clang-format off
    const Case cases[] = {
        {"two numbers for three", {{"?pos", "1.5 -2.25"}}, true, {1.5f, -2.25f, 0}, LAMPS, AMP, true, 7},
        {"comma decimal", {{"?pos", "1,5 2.5 3.5"}}, true, {1, 0, 0}, LAMPS, AMP, true, 7},
        {"no position reply", {{"?pos", none}}, false, {0, 0, 0}, LAMPS, AMP, true, 7},
        {"lamps from statuses", {{"?encrefstatusl", "1 0 0"}, {"?swrefstatusl", "0 0 1"}},
         true, POS, {true, false, true}, AMP, true, 7},
        {"statuses of 2 and -1", {{"?encrefstatusl", "2 -1 0"}, {"?swrefstatusl", "0 2 11"}},
         true, POS, {false, false, false}, AMP, true, 7},
        {"no status replies", {{"?encrefstatusl", none}, {"?swrefstatusl", none}},
         true, POS, {false, false, false}, AMP, true, 7},
        {"no amplitude reply", {{"?encamp", none}}, true, POS, LAMPS, {0, 0, 0}, true, 7},
        {"one amplitude", {{"?encamp", "42"}}, true, POS, LAMPS, {42, 0, 0}, true, 7},
        {"no number for the error code", {{"?err", "E?"}}, true, POS, LAMPS, AMP, true, 5},
        {"empty error reply", {{"?err", ""}}, true, POS, LAMPS, AMP, true, 5},
        {"no error reply", {{"?err", none}}, true, POS, LAMPS, AMP, false, 5},
    };
    // clang-format on
    state.pollPauseTicks = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.deviceErrorCode = 5;
        ScriptedDevice device(sim().model(), c.script);
        ASSERT_TRUE(device.started());
        serial::SerialPort link;
        // A withheld reply must not shorten the wait for the next one: on a loaded machine the
        // scripted device's answers may come later than the product's floor.
        link.timing().setReplyWaitFloorMs(testsupport::WAIT_MS);
        ASSERT_TRUE(link.OpenDevice(device.ttyPath()));
        TickResult result;
        pollTick(link, state, ALL_AMPLITUDES, result);
        const std::string expectedWire = TICK_WITH_AMPLITUDES;
        EXPECT_EQ(device.received(expectedWire.size(), testsupport::WAIT_MS), expectedWire);
        EXPECT_EQ(result.positionsReplied, c.positionsReplied);
        for (int a = 0; a < AXIS_COUNT; ++a) {
            SCOPED_TRACE(a);
            EXPECT_FLOAT_EQ(result.sample.position[a], c.position[a]);
            EXPECT_EQ(result.lampOn[a], c.lampOn[a]);
            EXPECT_EQ(result.sample.amplitude[a], c.amplitude[a]);
        }
        EXPECT_EQ(result.errorReplied, c.errorReplied);
        EXPECT_EQ(state.deviceErrorCode, c.errorCode);
    }
}

// A device that went quiet and then answers more slowly than the tool now waits: each reply comes after
// its query has given up. No late reply is ever taken for a later query's (the tool asks nothing new
// while one is owed); once the device is heard again the tool waits for its answer, is in step within a
// few ticks, and from then on every tick is the usual one with every value.
TEST_F(PollTest, LateRepliesAreNeverTakenForLaterQueries) {
    state.pollPauseTicks = 0;
    // Gone quiet: from then on the link waits only the plain reply wait (no extension).
    setFaults([](sim::Faults& f) { f.silent = true; });
    TickResult quiet;
    pollTick(port(), state, 0, quiet);
    ASSERT_FALSE(quiet.positionsReplied);
    setFaults([](sim::Faults& f) {
        f.silent = false;
        f.latencyMs = 3 * serial::SerialPort::REPLY_WAIT_MS;
    });
    int inStepAt = -1;
    for (int tick = 0; tick < 30 && (inStepAt < 0 || tick <= inStepAt + 3); ++tick) {
        SCOPED_TRACE(tick);
        clearWire();
        TickResult result;
        pollTick(port(), state, 0, result);
        // What came is the device's; what did not is missing.
        if (result.positionKnown(0)) {
            EXPECT_FLOAT_EQ(result.sample.position[0], 11.5f);
        }
        if (result.positionKnown(2)) {
            EXPECT_FLOAT_EQ(result.sample.position[2], 33.125f);
        }
        if (result.lampKnown(1)) {
            EXPECT_FALSE(result.lampOn[1]);
        }
        if (result.errorParsed) {
            EXPECT_EQ(state.deviceErrorCode, 7);
        }
        const bool all = result.positionKnown(2) && result.lampKnown(2) && result.errorParsed;
        if (all && inStepAt < 0)
            inStepAt = tick;
        if (inStepAt >= 0 && tick > inStepAt) {
            EXPECT_TRUE(wireIs(TICK));
            expectModelValues(result);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(POLL_PERIOD_MS));
    }
    EXPECT_GE(inStepAt, 0) << "never in step again";
    EXPECT_LE(inStepAt, 10);
}

// A tick runs ten times a second for the whole session: it must not allocate.
TEST_F(PollTest, PolledTickAllocatesNothing) {
    state.pollPauseTicks = 0;
    TickResult result;
    pollTick(port(), state, ALL_AMPLITUDES, result);  // the link's first use may set things up
    clearWire();
    unsigned long allocations = 0;
    {
        alloc_counter::Scope scope;
        pollTick(port(), state, ALL_AMPLITUDES, result);
        allocations = scope.count();
    }
    EXPECT_TRUE(wireIs(TICK_WITH_AMPLITUDES));
    expectModelValues(result);
    EXPECT_EQ(allocations, 0u);
}

}  // namespace
