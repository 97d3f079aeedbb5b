// The fault matrix through the real window, offscreen, connected through its port list to the
// simulated device: what the window shows after a tick, a connection, a Send or a Save that met a
// fault, within bounds and without spinning; a line that hangs up ends the session with
// "Connection lost!", and the window works again once the device answers (on a new line after a
// hang-up, chosen again from the port list).
#include <gtest/gtest.h>

#include <QTest>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device/display.h"
#include "device/settings.h"
#include "fault_support.h"
#include "serial/serial_port.h"
#include "sim/simulator.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/window_fixture.h"
#include "ui/control_ids.h"
#include "ui/main_dialog.h"

namespace {

namespace id = ui::id;
using faulttest::AMPLITUDE;
using faulttest::LAMP_ON;
using faulttest::POSITION;

constexpr int WAIT_MS = serial::SerialPort::REPLY_WAIT_MS;
constexpr int LINE_BOUND_MS = serial::SerialPort::LINE_BOUND_MS;
// A device that falls silent costs its first unanswered query the extended wait, every later one the
// plain reply wait.
constexpr int FALLING_SILENT_MS = serial::ReplyTiming::REPLY_WAIT_MAX_MS;
constexpr int SAVE_ACK_WAIT_MS = serial::ReplyTiming::SAVE_ACK_WAIT_MS;
// The window waits for the same port to come back.
constexpr char CONNECTION_LOST[] = "Connection lost! Waiting for COM3 to return...";

enum class Action { Tick, Connect, Send, Save };

class WindowFaults;

struct WindowCase {
    const char* name;
    Action action;
    std::function<void(WindowFaults&)> arm;
    double boundMs;
    bool endsSession;                          // the line hung up: "Connection lost!" and the port list back
    std::function<void(WindowFaults&)> shows;  // what the window shows then; empty: bounds and recovery only
};

void PrintTo(const WindowCase& c, std::ostream* os) {
    *os << c.name;
}

class WindowFaults : public window_test::WindowTest, public ::testing::WithParamInterface<WindowCase> {
  public:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WindowTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(startDevice(faulttest::liveValues));
        ASSERT_NO_FATAL_FAILURE(openWindow());
        ASSERT_NO_FATAL_FAILURE(connect());
        // Past the start-up pause, the X amplitude box ticked, values shown once.
        state().pollPauseTicks = 0;
        click(id::AMP_CHECK[device::AXIS_X]);
        ASSERT_TRUE(dlg().controls().isChecked(id::AMP_CHECK[device::AXIS_X]));
        ASSERT_TRUE(tickUntilLive());
    }

    // The device back on a new line under the same port.
    void replaceDevice() {
        ASSERT_NO_FATAL_FAILURE(restartDevice());
        device().update(faulttest::liveValues);
    }

    // Chooses COMn from the port list as a user does.
    void connect() { choosePort(QStringLiteral("COM%1").arg(COM_NUMBER)); }
    void tick() { ticks(1); }

    void setFaults(const std::function<void(sim::Faults&)>& change) {
        sim::Faults f = device().faults();
        change(f);
        device().setFaults(f);
    }

    std::string text(int controlId) { return dlg().controls().text(controlId); }

    std::string positionText(float value) {
        char out[device::POSITION_TEXT_SIZE];
        device::formatPosition(out, value, state().displayDecimals);
        return out;
    }
    std::string amplitudeText(int percent) {
        char out[device::POSITION_TEXT_SIZE];
        device::formatAmplitude(out, percent);
        return out;
    }

    bool showsLive() {
        bool same = text(id::AMP_TEXT[device::AXIS_X]) == amplitudeText(AMPLITUDE[device::AXIS_X]);
        for (int a = 0; a < device::AXIS_COUNT; ++a) {
            same = same && text(id::POS_TEXT[a]) == positionText(POSITION[a]) &&
                   dlg().controls().lampOn(id::LAMP[a]) == LAMP_ON[a];
        }
        return same;
    }

    // A few ticks may be needed: a loaded machine can hold the simulator back past a reply wait.
    // Ticks on the poll period until the window shows the device's values. A line left out of step by a
    // fault asks nothing while an unanswered query's reply may still come (up to the longest reply wait),
    // then gets in step; a loaded machine may hold the simulator back now and then. A few seconds of
    // ticks cover both.
    bool tickUntilLive() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        while (std::chrono::steady_clock::now() < until) {
            state().pollPauseTicks = 0;
            tick();
            if (showsLive())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(device::POLL_PERIOD_MS));
        }
        return false;
    }

    void expectPositions(const std::vector<std::string>& want) {
        for (int a = 0; a < device::AXIS_COUNT; ++a)
            EXPECT_EQ(text(id::POS_TEXT[a]), want[a]) << "axis " << a;
    }
    void expectLive() {
        expectPositions({positionText(POSITION[0]), positionText(POSITION[1]), positionText(POSITION[2])});
        for (int a = 0; a < device::AXIS_COUNT; ++a)
            EXPECT_EQ(dlg().controls().lampOn(id::LAMP[a]), LAMP_ON[a]) << a;
        EXPECT_EQ(text(id::AMP_TEXT[device::AXIS_X]), amplitudeText(AMPLITUDE[device::AXIS_X]));
    }
    void expectStillConnected() {
        EXPECT_TRUE(link().isOpen());
        EXPECT_TRUE(dlg().pollTimerRunning());
        EXPECT_FALSE(dlg().controls().isEnabled(id::PORT_LIST));
        EXPECT_TRUE(dlg().controls().isEnabled(id::DISCONNECT));
    }

    using WindowTest::device;
    using WindowTest::dlg;
    using WindowTest::state;

    std::vector<std::string> before;  // position texts before the faulty action
    std::string stateBefore;          // state text before the faulty action
};

void hangUpAfterReplyTo(WindowFaults& t, int n) {
    t.setFaults([&](sim::Faults& f) { f.hangUpAfterCommands = n; });
}
void hangUpInReplyTo(WindowFaults& t, int n, int bytes) {
    t.setFaults([&](sim::Faults& f) {
        f.hangUpAfterCommands = n - 1;
        f.hangUpAfterReplyBytes = bytes;
    });
}

// Commands as the device counts them (every CR ends one).
constexpr int TICK_POS = 3;
constexpr int CONNECT_ENCPERIOD = 1 + 7;  // "?version" of the identification, then the read's seventh
constexpr int SEND_FIFTH_COMMAND = 10;
constexpr int SAVE_COMMAND = 2 * 12 + 2;

const std::vector<WindowCase> CASES = {
    {"SilentDevice", Action::Tick,
     [](WindowFaults& t) { t.setFaults([](sim::Faults& f) { f.silent = true; }); },
     3 * (FALLING_SILENT_MS + 4 * WAIT_MS), false,
     [](WindowFaults& t) {
         // Positions keep what they showed, lamps go off, a ticked amplitude shows 0 %, nothing else moves.
         t.expectPositions(t.before);
         for (int a = 0; a < device::AXIS_COUNT; ++a)
             EXPECT_FALSE(t.dlg().controls().lampOn(id::LAMP[a])) << a;
         EXPECT_EQ(t.text(id::AMP_TEXT[device::AXIS_X]), t.amplitudeText(0));
         EXPECT_EQ(t.text(id::AMP_TEXT[device::AXIS_Y]),
                   t.amplitudeText(0));  // unticked: as connecting left it
         EXPECT_EQ(t.text(id::STATE_TEXT), t.stateBefore);
         t.expectStillConnected();
     }},
    // Each query waits on for its own late reply: every value right at once.
    {"RepliesAfterTheWait", Action::Tick,
     [](WindowFaults& t) { t.setFaults([](sim::Faults& f) { f.latencyMs = 2 * WAIT_MS; }); },
     5 * 2 * WAIT_MS * 10, false,
     [](WindowFaults& t) {
         t.expectLive();
         t.expectStillConnected();
     }},
    {"RepliesSplitByteByByte", Action::Tick,
     [](WindowFaults& t) { t.setFaults([](sim::Faults& f) { f.splitBytes = true; }); }, 3000, false,
     [](WindowFaults& t) { t.expectLive(); }},
    {"TwoLinesWaitingBeforeTheTick", Action::Tick,
     [](WindowFaults& t) {
         t.device().inject("1.0 2.0 3.0\r1 1 1\r");
         std::this_thread::sleep_for(std::chrono::milliseconds(50));
     },
     1000, false, [](WindowFaults& t) { t.expectLive(); }},
    {"LineSentUnaskedDuringTheTick", Action::Tick,
     [](WindowFaults& t) { t.setFaults([](sim::Faults& f) { f.unasked = "5 5 5"; }); }, 1000, false,
     [](WindowFaults& t) { t.expectStillConnected(); }},
    // The rest of each overlong line is dropped before the next query: no value is another's.
    {"ReplyOver63Characters", Action::Tick,
     [](WindowFaults& t) { t.setFaults([](sim::Faults& f) { f.overlong = true; }); }, 1000, false,
     [](WindowFaults& t) { t.expectLive(); }},
    {"ReplyWithoutCr", Action::Tick,
     [](WindowFaults& t) { t.setFaults([](sim::Faults& f) { f.noCr = true; }); },
     5 * (WAIT_MS + LINE_BOUND_MS) * 10, false, [](WindowFaults& t) { t.expectLive(); }},
    {"NulAndFfBytes", Action::Tick,
     [](WindowFaults& t) { t.setFaults([](sim::Faults& f) { f.garbage = true; }); }, 1000, false,
     [](WindowFaults& t) {
         const std::string zero = t.positionText(0.0f);
         t.expectPositions({zero, zero, zero});
         for (int a = 0; a < device::AXIS_COUNT; ++a)
             EXPECT_FALSE(t.dlg().controls().lampOn(id::LAMP[a])) << a;
         EXPECT_EQ(t.text(id::AMP_TEXT[device::AXIS_X]), t.amplitudeText(0));
         EXPECT_EQ(t.text(id::STATE_TEXT), t.stateBefore);  // the error code did not parse: kept
     }},
    {"CommaDecimals", Action::Tick,
     [](WindowFaults& t) { t.setFaults([](sim::Faults& f) { f.commaDecimals = true; }); }, 1000, false,
     [](WindowFaults& t) {
         t.expectPositions({t.positionText(-123.0f), t.positionText(0.0f), t.positionText(0.0f)});
     }},
    {"HangUpBetweenTicks", Action::Tick, [](WindowFaults& t) { t.device().hangUp(); }, 1000, true, {}},
    {"HangUpMidReply",
     Action::Tick,
     [](WindowFaults& t) { hangUpInReplyTo(t, TICK_POS, 4); },
     3000,
     true,
     {}},
    {"HangUpDuringTheReadAtConnect", Action::Connect,
     [](WindowFaults& t) {
         t.device().update(faulttest::otherSettings);
         hangUpInReplyTo(t, CONNECT_ENCPERIOD, 3);
     },
     3000, true,
     [](WindowFaults& t) {
         // Types came before the line went, and "0.5" of the periods; everything after stays as held.
         EXPECT_EQ(t.state().settings.encType[0], 2);
         EXPECT_EQ(t.state().settings.encPeriod[0], 0.5);
         EXPECT_EQ(t.state().settings.encPeriod[1], 0.02);
         EXPECT_EQ(t.state().settings.dim[2], 1);
         EXPECT_EQ(t.state().settings.resolution, 3);
     }},
    {"HangUpDuringASend",
     Action::Send,
     [](WindowFaults& t) { hangUpAfterReplyTo(t, SEND_FIFTH_COMMAND); },
     2000,
     true,
     {}},
    {"HangUpBeforeTheSaveReply",
     Action::Save,
     [](WindowFaults& t) { hangUpInReplyTo(t, SAVE_COMMAND, 0); },
     3000,
     true,
     {}},
    {"SilentDeviceDuringASave", Action::Save,
     [](WindowFaults& t) { t.setFaults([](sim::Faults& f) { f.silent = true; }); },
     2 * (SAVE_ACK_WAIT_MS + 13 * WAIT_MS), false,
     [](WindowFaults& t) {
         t.expectStillConnected();
         // Both buttons stay disabled until the pause after sending has run out.
         EXPECT_FALSE(t.dlg().controls().isEnabled(id::SEND_SETTINGS));
         EXPECT_FALSE(t.dlg().controls().isEnabled(id::SAVE_SETTINGS));
         EXPECT_EQ(t.state().pollPauseTicks, device::PAUSE_TICKS_AFTER_SEND);
     }},
};

TEST_P(WindowFaults, ShowsWhatTheRulesGiveAndRecovers) {
    const WindowCase& c = GetParam();
    for (int a = 0; a < device::AXIS_COUNT; ++a) before.push_back(text(id::POS_TEXT[a]));
    stateBefore = text(id::STATE_TEXT);
    if (c.action == Action::Connect)
        click(id::DISCONNECT);
    c.arm(*this);
    if (HasFatalFailure())
        return;

    const faulttest::Cost cost = faulttest::measure([&] {
        switch (c.action) {
            case Action::Tick:
                tick();
                break;
            case Action::Connect:
                connect();
                break;
            case Action::Send:
                click(id::SEND_SETTINGS);
                break;
            case Action::Save:
                click(id::SAVE_SETTINGS);
                break;
        }
    });
    EXPECT_TRUE(faulttest::neitherHungNorSpun(cost, c.boundMs));
    if (c.endsSession) {
        EXPECT_EQ(text(id::STATE_TEXT), CONNECTION_LOST);
        EXPECT_FALSE(link().isOpen());
        EXPECT_FALSE(dlg().pollTimerRunning());
        EXPECT_TRUE(dlg().controls().isEnabled(id::PORT_LIST));
        EXPECT_TRUE(dlg().controls().isEnabled(id::DISCONNECT));  // it ends the waiting
    }
    if (c.shows)
        c.shows(*this);

    // Recovery: the device answers properly again; after a hang-up it is back on a new line under the
    // same port, which the window connects to by itself.
    if (c.endsSession) {
        ASSERT_NO_FATAL_FAILURE(replaceDevice());
        QTRY_VERIFY_WITH_TIMEOUT(dlg().pollTimerRunning(), 5000);
        // The poll timer runs from the identification on; the connection ends once its settings read
        // has landed.
        settle();
        EXPECT_TRUE(link().isOpen()) << text(id::STATE_TEXT);
        EXPECT_EQ(text(id::STATE_TEXT), "Reconnected!");
        click(id::AMP_CHECK[device::AXIS_X]);
    } else {
        setFaults(faulttest::noFaults);
        faulttest::settle(device());
    }
    EXPECT_TRUE(tickUntilLive());
    expectLive();
    expectStillConnected();
}

// A second instance: another process holds the port, so this window cannot connect and says so; once
// the holder is killed with SIGKILL, choosing the port again connects at once.
TEST_F(WindowFaults, PortHeldByAnotherProcessGivesConnectionErrorUntilTheHolderIsKilled) {
    click(id::DISCONNECT);
    ASSERT_FALSE(link().isOpen());
    faulttest::Process holder(
        {PELI_PORT_HOLDER, "hold", device().ttyPath(), testsupport::useTestLockDirectory()}, false);
    ASSERT_EQ(holder.firstLine(), "held");

    connect();
    EXPECT_EQ(text(id::STATE_TEXT), "Connection error!");
    EXPECT_FALSE(link().isOpen());
    EXPECT_TRUE(dlg().controls().isEnabled(id::PORT_LIST));
    EXPECT_FALSE(dlg().pollTimerRunning());

    holder.killHard();
    const faulttest::Cost cost = faulttest::measure([&] { connect(); });
    EXPECT_EQ(text(id::STATE_TEXT), "Connected!");
    EXPECT_LT(cost.wallMs, 2000);
    click(id::AMP_CHECK[device::AXIS_X]);
    EXPECT_TRUE(tickUntilLive());
}

INSTANTIATE_TEST_SUITE_P(Matrix, WindowFaults, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<WindowCase>& p) {
                             return std::string(p.param.name);
                         });

}  // namespace
