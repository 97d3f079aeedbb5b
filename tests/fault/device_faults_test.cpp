// The fault matrix on the device operations, end to end through the real link against the simulated
// device: for each fault, a poll tick, a settings read, a Send or a Save must return within its bound
// without spinning, leave exactly the state the rules give (nothing taken from what did not arrive),
// and everything must work again once the device answers properly (on a new line after a hang-up).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "device/poll.h"
#include "device/settings_io.h"
#include "fault_support.h"
#include "serial/serial_port.h"
#include "tests/support/sim_fixture.h"

namespace {

using namespace device;
using faulttest::AMPLITUDE;
using faulttest::ERROR_CODE;
using faulttest::LAMP_ON;
using faulttest::POSITION;

constexpr unsigned ALL_AMPLITUDES = 0b111;
constexpr int HELD_ERROR_CODE = 5;
constexpr int WAIT_MS = serial::SerialPort::REPLY_WAIT_MS;
constexpr int LINE_BOUND_MS = serial::SerialPort::LINE_BOUND_MS;
// A device that falls silent costs its first unanswered query the extended wait (it answered the query
// before), every later one the plain reply wait.
constexpr int FALLING_SILENT_MS = serial::ReplyTiming::REPLY_WAIT_MAX_MS;
constexpr int SAVE_ACK_WAIT_MS = serial::ReplyTiming::SAVE_ACK_WAIT_MS;

enum class Op { Tick, Read, Send, Save };

struct Outcome {
    TickResult tick;
    ReadResult read;
    SendResult send;
};

// Groups of fields a read takes from the device.
enum Fields : unsigned {
    TYPE = 1u << 0,
    PERIOD = 1u << 1,
    DIR = 1u << 2,
    DIM = 1u << 3,
    OFFSET = 1u << 4,
    MODE = 1u << 5,
    RESOLUTION = 1u << 6,
    ACTIVE = 1u << 7,
    ALL = 0xFFu,
};

// `held` with the groups in `taken` from `device`.
DeviceSettings mix(const DeviceSettings& held, const DeviceSettings& device, unsigned taken) {
    DeviceSettings s = held;
    for (int a = 0; a < AXIS_COUNT; ++a) {
        if (taken & TYPE)
            s.encType[a] = s.deviceEncType[a] = device.encType[a];
        if (taken & PERIOD)
            s.encPeriod[a] = device.encPeriod[a];
        if (taken & DIR)
            s.encDir[a] = device.encDir[a];
        if (taken & DIM)
            s.dim[a] = device.dim[a];
        if (taken & OFFSET)
            s.originOffset[a] = device.originOffset[a];
        if (taken & MODE)
            s.originMode[a] = device.originMode[a];
        if (taken & ACTIVE)
            s.active[a] = device.active[a];
    }
    if (taken & RESOLUTION)
        s.resolution = device.resolution;
    return s;
}

// The fields that differ, by name, or empty.
std::string differences(const DeviceSettings& got, const DeviceSettings& want) {
    std::ostringstream o;
    auto ints = [&](const char* name, const int* g, const int* w) {
        for (int a = 0; a < AXIS_COUNT; ++a)
            if (g[a] != w[a])
                o << name << "[" << a << "] " << g[a] << " (want " << w[a] << ") ";
    };
    auto reals = [&](const char* name, const double* g, const double* w) {
        for (int a = 0; a < AXIS_COUNT; ++a)
            if (g[a] != w[a])
                o << name << "[" << a << "] " << g[a] << " (want " << w[a] << ") ";
    };
    ints("encType", got.encType, want.encType);
    ints("deviceEncType", got.deviceEncType, want.deviceEncType);
    ints("encDir", got.encDir, want.encDir);
    ints("active", got.active, want.active);
    ints("dim", got.dim, want.dim);
    ints("originMode", got.originMode, want.originMode);
    reals("encPeriod", got.encPeriod, want.encPeriod);
    reals("originOffset", got.originOffset, want.originOffset);
    if (got.resolution != want.resolution)
        o << "resolution " << got.resolution << " (want " << want.resolution << ")";
    return o.str();
}

class DeviceFaults;

struct FaultCase {
    const char* name;
    Op op;
    std::function<void(DeviceFaults&)> arm;  // the fault, set up just before the operation
    double boundMs;                          // generous: about ten times what the fault costs
    bool hangUpSeen;                         // the link has latched the hang-up when the operation returns
    std::function<void(DeviceFaults&, const Outcome&)> expect;  // empty: only bounds and recovery
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class DeviceFaults : public testsupport::SimLinkTest, public ::testing::WithParamInterface<FaultCase> {
  public:
    using SimLinkTest::port;
    using SimLinkTest::setFaults;
    using SimLinkTest::sim;

    void SetUp() override {
        SimLinkTest::SetUp();
        sim().update(faulttest::liveValues);
        // What the tool holds: a first read of the simulator's default settings ...
        ReadResult r;
        ReadSettingsFromDevice(port(), state, true, r);
        ASSERT_TRUE(r.encNumberReplied);
        held = state.settings;
        // ... while the device now holds others, in every field; a healthy read would take all of them.
        sim().update(faulttest::otherSettings);
        DeviceState scratch = state;
        ReadSettingsFromDevice(port(), scratch, true, r);
        ASSERT_TRUE(r.encNumberReplied);
        onDevice = scratch.settings;
        ASSERT_NE(differences(held, onDevice).find("resolution"), std::string::npos);
        state.pollPauseTicks = 0;
        state.deviceErrorCode = HELD_ERROR_CODE;
        clearWire();
    }

    void run(Op op, Outcome& out) {
        switch (op) {
            case Op::Tick:
                pollTick(port(), state, ALL_AMPLITUDES, out.tick);
                break;
            case Op::Read:
                ReadSettingsFromDevice(port(), state, true, out.read);
                break;
            case Op::Send:
            case Op::Save: {
                // The fields show the held values, as after a read.
                SendInput input;
                for (int a = 0; a < AXIS_COUNT; ++a) {
                    input.periodText[a] = fieldText(state.settings.encPeriod[a]);
                    input.offsetText[a] = fieldText(state.settings.originOffset[a]);
                }
                SendSettingsToDevice(port(), state, input, op == Op::Save, out.send);
                break;
            }
        }
    }

    // The device answers properly again: on the same line, or on a new one after a hang-up (the
    // adapter plugged in again), after everything still on its way has arrived.
    void recover() {
        setFaults(faulttest::noFaults);
        if (port().hungUp()) {
            ASSERT_TRUE(sim().hungUp());
            port().Close();
            sim::Options options;
            options.movePositions = false;
            m_replacement = std::make_unique<sim::Simulator>(options);
            ASSERT_TRUE(m_replacement->start());
            ASSERT_TRUE(port().OpenDevice(m_replacement->ttyPath()));
        }
        faulttest::settle(device());
        // The device as it was before the fault (a Send has written the tool's record into it).
        device().update([](sim::DeviceModel& m) {
            faulttest::liveValues(m);
            faulttest::otherSettings(m);
        });
    }

    sim::Simulator& device() { return m_replacement ? *m_replacement : sim(); }

    void expectLiveValues(const TickResult& t, const char* when) {
        SCOPED_TRACE(when);
        ASSERT_TRUE(t.polled);
        EXPECT_TRUE(t.positionsReplied);
        for (int a = 0; a < AXIS_COUNT; ++a) {
            EXPECT_FLOAT_EQ(t.sample.position[a], POSITION[a]) << a;
            EXPECT_EQ(t.lampOn[a], LAMP_ON[a]) << a;
            EXPECT_EQ(t.sample.amplitude[a], AMPLITUDE[a]) << a;
        }
        EXPECT_TRUE(t.errorReplied);
        EXPECT_EQ(state.deviceErrorCode, ERROR_CODE);
    }

    bool showsLiveValues(const TickResult& t) const {
        bool same = t.polled && t.positionsReplied && t.errorReplied && state.deviceErrorCode == ERROR_CODE;
        for (int a = 0; a < AXIS_COUNT; ++a) {
            same = same && t.sample.position[a] == POSITION[a] && t.lampOn[a] == LAMP_ON[a] &&
                   t.sample.amplitude[a] == AMPLITUDE[a];
        }
        return same;
    }

    void expectNothingArrived(const TickResult& t) {
        ASSERT_TRUE(t.polled);
        EXPECT_FALSE(t.positionsReplied);
        for (int a = 0; a < AXIS_COUNT; ++a) {
            EXPECT_FALSE(t.lampOn[a]) << a;
            EXPECT_EQ(t.sample.amplitude[a], 0) << a;
        }
        EXPECT_FALSE(t.errorReplied);
        EXPECT_EQ(state.deviceErrorCode, HELD_ERROR_CODE);
    }

    void expectSettings(const DeviceSettings& want) {
        const std::string diff = differences(state.settings, want);
        EXPECT_TRUE(diff.empty()) << diff;
    }

    // A Send changes only what its rules name; with the held values in the fields, nothing but the
    // pause and the decimals.
    void expectSendEffects() {
        expectSettings(held);
        EXPECT_EQ(state.pollPauseTicks, PAUSE_TICKS_AFTER_SEND);
        EXPECT_EQ(state.displayDecimals, held.resolution);
    }

    DeviceState state;
    DeviceSettings held{};      // what the tool held before the operation
    DeviceSettings onDevice{};  // what a healthy read of the device gives

  private:
    std::unique_ptr<sim::Simulator> m_replacement;
};

// Commands as the device counts them: every CR ends one, so "\r?pos\r" is two (an empty one first).
constexpr int TICK_POS = 3;      // "\r", "", "?pos"
constexpr int READ_ENCTYPE = 5;  // "\r", "", "?version", "", "?enctype"
constexpr int READ_ENCPERIOD = 7;
constexpr int SEND_FIFTH_COMMAND = 10;
constexpr int SAVE_COMMAND = 2 * 12 + 2;  // twelve settings (no type changed), then "", "!save"

// The line closes right after the device has answered command `n`.
void hangUpAfterReplyTo(DeviceFaults& t, int n) {
    t.setFaults([&](sim::Faults& f) { f.hangUpAfterCommands = n; });
}
// The line closes after `bytes` bytes of the reply to command `n` (n - 1 is the empty command before it).
void hangUpInReplyTo(DeviceFaults& t, int n, int bytes) {
    t.setFaults([&](sim::Faults& f) {
        f.hangUpAfterCommands = n - 1;
        f.hangUpAfterReplyBytes = bytes;
    });
}

const std::vector<FaultCase> CASES = {
    // ---- the poll tick
    {"SilentDevice", Op::Tick, [](DeviceFaults& t) { t.setFaults([](sim::Faults& f) { f.silent = true; }); },
     3 * (FALLING_SILENT_MS + 4 * WAIT_MS), false,
     [](DeviceFaults& t, const Outcome& o) { t.expectNothingArrived(o.tick); }},
    // Replies twice as late as the reply wait: the device answered its last query, so each query waits
    // on for its own reply, and no reply shifts onto a later query.
    {"RepliesAfterTheWait", Op::Tick,
     [](DeviceFaults& t) { t.setFaults([](sim::Faults& f) { f.latencyMs = 2 * WAIT_MS; }); },
     5 * 2 * WAIT_MS * 10, false,
     [](DeviceFaults& t, const Outcome& o) { t.expectLiveValues(o.tick, "late replies"); }},
    {"RepliesSplitByteByByte", Op::Tick,
     [](DeviceFaults& t) { t.setFaults([](sim::Faults& f) { f.splitBytes = true; }); }, 3000, false,
     [](DeviceFaults& t, const Outcome& o) { t.expectLiveValues(o.tick, "split"); }},
    {"TwoLinesWaitingBeforeTheTick", Op::Tick,
     [](DeviceFaults& t) {
         t.sim().inject("1.0 2.0 3.0\r1 1 1\r");
         ASSERT_TRUE(t.port().WaitForInput(testsupport::WAIT_MS));
         std::this_thread::sleep_for(std::chrono::milliseconds(20));
     },
     1000, false,
     [](DeviceFaults& t, const Outcome& o) { t.expectLiveValues(o.tick, "after two stale lines"); }},
    {"LineSentUnaskedDuringTheTick",
     Op::Tick,
     [](DeviceFaults& t) { t.setFaults([](sim::Faults& f) { f.unasked = "5 5 5"; }); },
     1000,
     false,
     {}},
    {"ReplyOver63Characters", Op::Tick,
     [](DeviceFaults& t) { t.setFaults([](sim::Faults& f) { f.overlong = true; }); }, 1000, false,
     [](DeviceFaults& t, const Outcome& o) {
         // The first 63 characters hold the numbers; the rest of each line is dropped before the next
         // query, so it is no query's reply.
         t.expectLiveValues(o.tick, "overlong replies");
     }},
    {"ReplyWithoutCr", Op::Tick, [](DeviceFaults& t) { t.setFaults([](sim::Faults& f) { f.noCr = true; }); },
     5 * (WAIT_MS + LINE_BOUND_MS) * 10, false,
     [](DeviceFaults& t, const Outcome& o) {
         t.expectLiveValues(o.tick, "each line ended by the line bound");
     }},
    {"NulAndFfBytes", Op::Tick,
     [](DeviceFaults& t) { t.setFaults([](sim::Faults& f) { f.garbage = true; }); }, 1000, false,
     [](DeviceFaults& t, const Outcome& o) {
         // Replies came but hold no number: zeros shown, the error code kept.
         EXPECT_TRUE(o.tick.positionsReplied);
         for (int a = 0; a < AXIS_COUNT; ++a) {
             EXPECT_EQ(o.tick.sample.position[a], 0.0f) << a;
             EXPECT_FALSE(o.tick.lampOn[a]) << a;
             EXPECT_EQ(o.tick.sample.amplitude[a], 0) << a;
         }
         EXPECT_TRUE(o.tick.errorReplied);
         EXPECT_EQ(t.state.deviceErrorCode, HELD_ERROR_CODE);
     }},
    {"CommaDecimals", Op::Tick,
     [](DeviceFaults& t) { t.setFaults([](sim::Faults& f) { f.commaDecimals = true; }); }, 1000, false,
     [](DeviceFaults& t, const Outcome& o) {
         // The comma ends the first number: its integer part only, the other two stay 0.
         EXPECT_FLOAT_EQ(o.tick.sample.position[0], std::trunc(POSITION[0]));
         EXPECT_EQ(o.tick.sample.position[1], 0.0f);
         EXPECT_EQ(o.tick.sample.position[2], 0.0f);
         for (int a = 0; a < AXIS_COUNT; ++a) EXPECT_EQ(o.tick.lampOn[a], LAMP_ON[a]) << a;
         EXPECT_EQ(t.state.deviceErrorCode, ERROR_CODE);
     }},
    {"HangUpBetweenTicks", Op::Tick,
     [](DeviceFaults& t) {
         t.sim().hangUp();
         ASSERT_TRUE(t.sim().hungUp());
     },
     1000, true, [](DeviceFaults& t, const Outcome& o) { t.expectNothingArrived(o.tick); }},
    {"HangUpMidReply", Op::Tick, [](DeviceFaults& t) { hangUpInReplyTo(t, TICK_POS, 4); }, 3000, true,
     [](DeviceFaults& t, const Outcome& o) {
         // The four bytes that came end the line ("-123"); nothing after the hang-up is taken.
         ASSERT_TRUE(o.tick.positionsReplied);
         EXPECT_FLOAT_EQ(o.tick.sample.position[0], std::trunc(POSITION[0]));
         EXPECT_FALSE(o.tick.errorReplied);
         EXPECT_EQ(t.state.deviceErrorCode, HELD_ERROR_CODE);
     }},

    // ---- the settings read
    {"SilentDeviceDuringARead", Op::Read,
     [](DeviceFaults& t) { t.setFaults([](sim::Faults& f) { f.silent = true; }); },
     3 * (FALLING_SILENT_MS + 10 * WAIT_MS), false,
     [](DeviceFaults& t, const Outcome& o) {
         t.expectSettings(t.held);
         EXPECT_FALSE(o.read.versionReplied || o.read.encTypeReplied || o.read.resolutionReplied ||
                      o.read.encNumberReplied);
     }},
    {"LateRepliesDuringARead", Op::Read,
     [](DeviceFaults& t) { t.setFaults([](sim::Faults& f) { f.latencyMs = 2 * WAIT_MS; }); },
     11 * 2 * WAIT_MS * 10, false, [](DeviceFaults& t, const Outcome&) { t.expectSettings(t.onDevice); }},
    {"RepliesSplitDuringARead", Op::Read,
     [](DeviceFaults& t) { t.setFaults([](sim::Faults& f) { f.splitBytes = true; }); }, 5000, false,
     [](DeviceFaults& t, const Outcome&) { t.expectSettings(t.onDevice); }},
    {"RepliesWithoutCrDuringARead", Op::Read,
     [](DeviceFaults& t) { t.setFaults([](sim::Faults& f) { f.noCr = true; }); },
     11 * (WAIT_MS + LINE_BOUND_MS) * 10, false,
     [](DeviceFaults& t, const Outcome&) { t.expectSettings(t.onDevice); }},
    {"NulAndFfBytesDuringARead", Op::Read,
     [](DeviceFaults& t) { t.setFaults([](sim::Faults& f) { f.garbage = true; }); }, 2000, false,
     [](DeviceFaults& t, const Outcome& o) {
         t.expectSettings(t.held);
         EXPECT_TRUE(o.read.encNumberReplied);
         EXPECT_EQ(t.state.displayDecimals, t.held.resolution);
     }},
    {"CommaDecimalsDuringARead", Op::Read,
     [](DeviceFaults& t) { t.setFaults([](sim::Faults& f) { f.commaDecimals = true; }); }, 2000, false,
     [](DeviceFaults& t, const Outcome&) {
         // Integers as sent; each triple of reals yields the integer part of its first number.
         DeviceSettings want = mix(t.held, t.onDevice, ALL);
         want.encPeriod[0] = std::trunc(t.onDevice.encPeriod[0]);
         want.originOffset[0] = std::trunc(t.onDevice.originOffset[0]);
         want.encPeriod[1] = t.held.encPeriod[1];
         want.encPeriod[2] = t.held.encPeriod[2];
         want.originOffset[1] = t.held.originOffset[1];
         want.originOffset[2] = t.held.originOffset[2];
         t.expectSettings(want);
     }},
    {"HangUpDuringARead", Op::Read, [](DeviceFaults& t) { hangUpAfterReplyTo(t, READ_ENCTYPE); }, 2000, true,
     [](DeviceFaults& t, const Outcome& o) {
         EXPECT_TRUE(o.read.versionReplied);
         EXPECT_TRUE(o.read.encTypeReplied);
         EXPECT_FALSE(o.read.encPeriodReplied || o.read.dimReplied || o.read.resolutionReplied ||
                      o.read.encNumberReplied);
         t.expectSettings(mix(t.held, t.onDevice, TYPE));
     }},
    {"HangUpMidReplyDuringARead", Op::Read, [](DeviceFaults& t) { hangUpInReplyTo(t, READ_ENCPERIOD, 3); },
     3000, true,
     [](DeviceFaults& t, const Outcome&) {
         // "0.5" of the period reply came; the rest of the record stays as held.
         DeviceSettings want = mix(t.held, t.onDevice, TYPE);
         want.encPeriod[0] = 0.5;
         t.expectSettings(want);
     }},

    // ---- Send and Save
    // A Send reads nothing, so it cannot see the line go; the next operation does (the window's read-back).
    {"HangUpDuringASend", Op::Send, [](DeviceFaults& t) { hangUpAfterReplyTo(t, SEND_FIFTH_COMMAND); }, 2000,
     false, [](DeviceFaults& t, const Outcome&) { t.expectSendEffects(); }},
    // The save waits its whole bound for an acknowledgement that does not come, and no longer.
    {"SilentDeviceDuringASave", Op::Save,
     [](DeviceFaults& t) { t.setFaults([](sim::Faults& f) { f.silent = true; }); }, 2 * SAVE_ACK_WAIT_MS,
     false,
     [](DeviceFaults& t, const Outcome& o) {
         EXPECT_FALSE(o.send.saveReplied);
         t.expectSendEffects();
     }},
    {"HangUpBeforeTheSaveReply", Op::Save, [](DeviceFaults& t) { hangUpInReplyTo(t, SAVE_COMMAND, 0); }, 3000,
     true,
     [](DeviceFaults& t, const Outcome& o) {
         EXPECT_FALSE(o.send.saveReplied);
         t.expectSendEffects();
     }},
};

TEST_P(DeviceFaults, BoundedNoSpinStateAsTheRulesGiveAndRecovery) {
    const FaultCase& c = GetParam();
    c.arm(*this);
    if (HasFatalFailure())
        return;
    Outcome out;
    const faulttest::Cost cost = faulttest::measure([&] { run(c.op, out); });
    EXPECT_TRUE(faulttest::neitherHungNorSpun(cost, c.boundMs));
    EXPECT_EQ(port().hungUp(), c.hangUpSeen);
    if (c.expect)
        c.expect(*this, out);

    // Once the line is gone, the next operation sees it, and a hung-up link costs nothing more: every
    // operation returns at once and takes nothing.
    faulttest::settle(sim());
    if (sim().hungUp()) {
        const DeviceSettings before = state.settings;
        Outcome again;
        const faulttest::Cost idle = faulttest::measure([&] {
            run(Op::Tick, again);
            run(Op::Read, again);
        });
        EXPECT_TRUE(port().hungUp());
        EXPECT_LT(idle.wallMs, 500) << "a hung-up link must not wait";
        EXPECT_FALSE(again.tick.positionsReplied || again.read.versionReplied);
        expectSettings(before);
    }

    // Recovery: ticks on the poll period show the device's values again, and a read takes its settings.
    // A line left out of step by the fault asks nothing while an unanswered query's reply may still come
    // (up to the longest reply wait), then gets in step; a loaded machine may hold the simulator back past
    // a reply wait now and then. Both are covered by a few seconds of ticks.
    recover();
    constexpr auto RECOVERY = std::chrono::seconds(4);
    const auto recoveryEnds = std::chrono::steady_clock::now() + RECOVERY;
    Outcome after;
    while (std::chrono::steady_clock::now() < recoveryEnds) {
        state.pollPauseTicks = 0;
        run(Op::Tick, after);
        if (showsLiveValues(after.tick))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(POLL_PERIOD_MS));
    }
    expectLiveValues(after.tick, "the tick after recovery");
    constexpr int TRIES = 5;
    for (int i = 0; i < TRIES; ++i) {
        run(Op::Read, after);
        if (differences(state.settings, onDevice).empty())
            break;
    }
    expectSettings(onDevice);
}

INSTANTIATE_TEST_SUITE_P(Matrix, DeviceFaults, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<FaultCase>& p) {
                             return std::string(p.param.name);
                         });

}  // namespace
