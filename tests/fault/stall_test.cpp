// A device that stops answering for a while and then answers everything it was asked meanwhile, late
// and in order (busy with something else, an adapter's hiccup, a network serial server that stalled),
// end to end through the real link: no tick may take a late reply for its own, ever; during the catch-up
// the values are missing, and within two seconds of the device answering again every tick is right. The
// same for the settings read, and for a device whose replies now and then come late and slowly.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "device/poll.h"
#include "device/settings_io.h"
#include "fault_support.h"
#include "serial/commands.h"
#include "serial/exchange.h"
#include "serial/serial_port.h"
#include "tests/support/sim_fixture.h"

namespace {

using namespace device;
using Clock = std::chrono::steady_clock;
using faulttest::AMPLITUDE;
using faulttest::ERROR_CODE;
using faulttest::LAMP_ON;
using faulttest::POSITION;
using std::chrono::milliseconds;

constexpr unsigned AMPLITUDES_OF_ALL_AXES = 0b111;
// From the device's first reply after the stall to the first of the ticks that are all right.
constexpr int BACK_IN_STEP_MS = 2000;
// Ticks watched once the device answers again: long enough for a shift to show in every query.
constexpr int WATCHED_AFTER_MS = 4000;

// What a tick says that is not the device's, or empty. `right` tells whether every value was there.
std::string wrongValues(const TickResult& t, int errorCode, bool& right) {
    std::ostringstream o;
    right = t.polled;
    for (int a = 0; a < AXIS_COUNT; ++a) {
        if (!t.positionKnown(a))
            right = false;
        else if (t.sample.position[a] != POSITION[a])
            o << "position[" << a << "] " << t.sample.position[a] << " ";
        if (!t.lampKnown(a))
            right = false;
        else if (t.lampOn[a] != LAMP_ON[a])
            o << "lamp[" << a << "] " << t.lampOn[a] << " ";
        if (!t.amplitudeKnown(a))
            right = false;
        else if (t.sample.amplitude[a] != AMPLITUDE[a])
            o << "amplitude[" << a << "] " << t.sample.amplitude[a] << " ";
    }
    if (!t.errorParsed)
        right = false;
    else if (errorCode != ERROR_CODE)
        o << "error " << errorCode;
    return o.str();
}

class Stall : public testsupport::SimLinkTest {
  protected:
    sim::Options simOptions() const override {
        sim::Options o = SimLinkTest::simOptions();
        o.baud = serial::SerialPort::BAUD_RATE;  // replies take their wire time, as on a real line
        return o;
    }
    void SetUp() override {
        SimLinkTest::SetUp();
        sim().update(faulttest::liveValues);
        state.pollPauseTicks = 0;
    }

    // When the simulator first wrote to the line at or after `from`.
    Clock::time_point firstReplyAfter(Clock::time_point from) {
        for (const sim::WireEvent& e : sim().log())
            if (!e.fromHost && e.time >= from)
                return e.time;
        return Clock::time_point::max();
    }

    DeviceState state;
};

struct StallCase {
    const char* name;
    int latencyMs;
    int stallMs;
};

void PrintTo(const StallCase& c, std::ostream* os) {
    *os << c.name;
}

class StallTicks : public Stall, public ::testing::WithParamInterface<StallCase> {};

TEST_P(StallTicks, NoTickTakesALateReplyAndAllAreRightSoonAfter) {
    const StallCase& c = GetParam();
    setFaults([&](sim::Faults& f) { f.latencyMs = c.latencyMs; });
    struct Seen {
        Clock::time_point at;
        bool right;
    };
    std::vector<Seen> seen;
    std::vector<std::string> wrong;
    // Ticks on the poll period, as the window and the monitor run them.
    auto run = [&](Clock::time_point until) {
        auto next = Clock::now();
        while (Clock::now() < until) {
            TickResult t;
            pollTick(port(), state, AMPLITUDES_OF_ALL_AXES, t);
            bool right = false;
            const std::string bad = wrongValues(t, state.deviceErrorCode, right);
            if (!bad.empty())
                wrong.push_back(std::to_string(seen.size()) + ": " + bad);
            seen.push_back({Clock::now(), right});
            next = std::max(next + milliseconds(POLL_PERIOD_MS), Clock::now());
            std::this_thread::sleep_until(next);
        }
    };
    run(Clock::now() + milliseconds(1000));
    ASSERT_TRUE(wrong.empty()) << wrong.front();
    ASSERT_TRUE(seen.back().right) << "the device answers every query before the stall";

    const auto stallFrom = Clock::now();
    setFaults([&](sim::Faults& f) {
        f.stallAfterCommands = 0;
        f.stallMs = c.stallMs;
    });
    run(stallFrom + milliseconds(c.stallMs + WATCHED_AFTER_MS));

    std::string all;
    for (const std::string& w : wrong) all += w + "\n";
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " ticks with values that are not the device's:\n" << all;
    // The stall begins with the first command after it was set, and ends stallMs later.
    const auto answering = firstReplyAfter(stallFrom + milliseconds(c.stallMs));
    ASSERT_NE(answering, Clock::time_point::max()) << "the device never answered again";
    // The ticks after the last one that was not all right.
    auto lastIncomplete = std::find_if(seen.rbegin(), seen.rend(), [](const Seen& s) { return !s.right; });
    ASSERT_NE(lastIncomplete, seen.rbegin()) << "the last tick is not all right";
    const auto rightFrom = lastIncomplete == seen.rend() ? seen.front().at : lastIncomplete->at;
    const auto backInStepMs = std::chrono::duration_cast<milliseconds>(rightFrom - answering).count();
    RecordProperty("back_in_step_ms", static_cast<int>(backInStepMs));
    EXPECT_LE(backInStepMs, BACK_IN_STEP_MS);
    // A stall no longer than the longest reply wait may be bridged by the wait itself; a longer one
    // cannot be.
    if (c.stallMs > serial::ReplyTiming::REPLY_WAIT_MAX_MS) {
        EXPECT_GE(std::count_if(seen.begin(), seen.end(), [](const Seen& s) { return !s.right; }), 1)
            << "the stall should have cost some ticks their values";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StallTicks,
    ::testing::Values(StallCase{"Prompt1s", 0, 1000}, StallCase{"Prompt8s", 0, 8000},
                      StallCase{"Latency20ms1s", 20, 1000}, StallCase{"Latency20ms8s", 20, 8000},
                      StallCase{"Latency60ms1s", 60, 1000}, StallCase{"Latency60ms8s", 60, 8000}),
    [](const ::testing::TestParamInfo<StallCase>& p) { return std::string(p.param.name); });

// A settings read that meets a stall takes nothing that is not the device's, and the read after it takes
// everything.
TEST_F(Stall, ASettingsReadDuringAStallTakesNoLateReplyForAnother) {
    ReadResult first;
    ReadSettingsFromDevice(port(), state, true, first);
    ASSERT_TRUE(first.encNumberReplied);
    const DeviceSettings held = state.settings;
    sim().update(faulttest::otherSettings);
    constexpr int STALL_MS = 1500;
    const auto stallSetAt = Clock::now();
    setFaults([&](sim::Faults& f) {
        f.latencyMs = 20;
        f.stallAfterCommands = 4;  // in the middle of the read
        f.stallMs = STALL_MS;
    });
    DeviceState reading = state;
    ReadResult during;
    ReadSettingsFromDevice(port(), reading, true, during);
    // Whatever the read took is what the device holds now; the rest kept what was held.
    const sim::DeviceModel model = sim().model();
    // A value taken is the device's; one not taken is the one held.
    auto taken = [](bool replied, auto fromDevice, auto kept) { return replied ? fromDevice : kept; };
    for (int a = 0; a < AXIS_COUNT; ++a) {
        SCOPED_TRACE(a);
        const sim::AxisModel& m = model.axis[a];
        EXPECT_EQ(reading.settings.encType[a], taken(during.encTypeReplied, m.encType, held.encType[a]));
        EXPECT_EQ(reading.settings.encPeriod[a],
                  taken(during.encPeriodReplied, m.encPeriod, held.encPeriod[a]));
        EXPECT_EQ(reading.settings.encDir[a], taken(during.encDirReplied, m.encDir, held.encDir[a]));
        EXPECT_EQ(reading.settings.dim[a], taken(during.dimReplied, m.dim, held.dim[a]));
        EXPECT_EQ(reading.settings.originOffset[a],
                  taken(during.originOffsetReplied, m.originOffset, held.originOffset[a]));
    }
    EXPECT_EQ(reading.settings.resolution,
              taken(during.resolutionReplied, model.resolution, held.resolution));
    if (during.versionReplied) {
        EXPECT_STREQ(during.version, model.version.c_str());
    }
    if (during.encNumberReplied) {
        EXPECT_EQ(during.encNumber, model.encNumber);
    }
    EXPECT_FALSE(during.encNumberReplied && during.encTypeReplied && during.resolutionReplied)
        << "the stall should have cost the read some replies";

    // Once the device is back, a read takes every setting as the device holds it.
    std::this_thread::sleep_until(stallSetAt + milliseconds(STALL_MS));
    faulttest::settle(sim(), 300, 10000);
    DeviceState after = state;
    ReadResult again;
    clearWire();
    ReadSettingsFromDevice(port(), after, true, again);
    ASSERT_TRUE(again.encNumberReplied) << testsupport::escapeBytes(wire());
    for (int a = 0; a < AXIS_COUNT; ++a) {
        EXPECT_EQ(after.settings.encType[a], model.axis[a].encType) << a;
        EXPECT_EQ(after.settings.encPeriod[a], model.axis[a].encPeriod) << a;
        EXPECT_EQ(after.settings.originOffset[a], model.axis[a].originOffset) << a;
    }
}

// Every 7th, 5th or 3rd reply begins 60 ms late and arrives at 10 ms a byte: its line is cut by the line
// bound (or comes after its wait), and the query is asked again once the line is in step. Every read
// takes every setting, each run on a new link as the command-line program opens one.
class SlowReplies : public Stall, public ::testing::WithParamInterface<int> {
  protected:
    bool openPortAtSetUp() const override { return false; }
};

TEST_P(SlowReplies, EveryReadTakesEverySetting) {
    sim().update(faulttest::otherSettings);
    const sim::DeviceModel model = sim().model();
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        setFaults([&](sim::Faults& f) {
            f.slowEvery = 0;  // set anew: the countdown starts again at each run
        });
        setFaults([&](sim::Faults& f) {
            f.slowEvery = GetParam();
            f.slowLatencyMs = 60;
            f.slowByteGapMs = 10;
        });
        serial::SerialPort link;
        ASSERT_TRUE(link.OpenDevice(sim().ttyPath()));
        char version[serial::SerialPort::LINE_BUFFER_SIZE] = {};
        ASSERT_TRUE(serial::query(link, serial::cmd::IDENTIFY, version));  // as at a connection
        DeviceState read;
        ReadResult r;
        ReadSettingsFromDevice(link, read, true, r);
        EXPECT_TRUE(r.versionReplied && r.encTypeReplied && r.encPeriodReplied && r.encDirReplied &&
                    r.dimReplied && r.originOffsetReplied && r.resolutionReplied && r.encNumberReplied);
        for (int a = 0; a < AXIS_COUNT; ++a) {
            EXPECT_EQ(read.settings.encType[a], model.axis[a].encType) << a;
            EXPECT_EQ(read.settings.encPeriod[a], model.axis[a].encPeriod) << a;
            EXPECT_EQ(read.settings.encDir[a], model.axis[a].encDir) << a;
            EXPECT_EQ(read.settings.dim[a], model.axis[a].dim) << a;
            EXPECT_EQ(read.settings.originOffset[a], model.axis[a].originOffset) << a;
            EXPECT_TRUE(r.originModeDerived[a]) << a;
        }
        EXPECT_EQ(read.settings.resolution, model.resolution);
        EXPECT_EQ(r.encNumber, model.encNumber);
        link.Close();
        faulttest::settle(sim(), 100, 5000);
    }
}

INSTANTIATE_TEST_SUITE_P(Every, SlowReplies, ::testing::Values(7, 5, 3));

}  // namespace
