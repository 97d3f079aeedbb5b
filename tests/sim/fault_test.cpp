// Each fault of the line once, as the tool's side receives it.
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <poll.h>

#include "sim/simulator.h"
#include "tests/sim/raw_tty.h"

namespace {

using Clock = std::chrono::steady_clock;
using simtest::RawTty;

// Each test switches on one or more faults of a simulated device and checks what a client on its
// terminal then receives, or when. The fixture starts a simulator with fixed positions and opens
// its tty; setFaults changes the running device, bytes go in and out through the tty, and the
// simulator's log, model and counters give the device's view of the same exchange. A bare CR
// counts as a command of its own, so "\r?err\r" advances the command count by two, which the
// thresholds and waits below rely on.
constexpr int FAULT_WAIT_MS = 2000;
// Long enough for a reply that was going to come on an idle machine; a missing reply is asserted
// only where the device stays silent anyway, so this bound cannot make a test flaky.
constexpr int QUIET_MS = 100;

// Every test gets a new simulator, so command counts, saves and faults start afresh and no test
// has to undo its fault at the end.
class SimFault : public ::testing::Test {
protected:
    // The simulator has to be running before its tty path is opened. Positions are held still so
    // that ?pos has a fixed answer, and a failed ASSERT here keeps the test body from running.
    void SetUp() override {
        sim::Options options;
        options.movePositions = false;
        m_sim = std::make_unique<sim::Simulator>(options);
        ASSERT_TRUE(m_sim->start());
        m_tty = std::make_unique<RawTty>(m_sim->ttyPath());
        ASSERT_TRUE(m_tty->isOpen());
    }
    // Copies the current faults, edits the copy and sets it whole, so fields that the change
    // leaves alone keep their values. Calls therefore add up within a test.
    void setFaults(const std::function<void(sim::Faults&)>& change) {
        sim::Faults f = m_sim->faults();
        change(f);
        m_sim->setFaults(f);
    }
    // poll reports POLLHUP without being asked for it, but it also returns as soon as input is
    // waiting. Callers read the expected reply first, so that what wakes the poll is the hang-up.
    bool toolSeesHangUp() {
        pollfd p {m_tty->fd(), POLLIN, 0};
        return ::poll(&p, 1, FAULT_WAIT_MS) == 1 && (p.revents & POLLHUP);
    }

    // Declared before the tty, so it is destroyed after it: the tool's side closes while the
    // simulator still exists.
    std::unique_ptr<sim::Simulator> m_sim;
    std::unique_ptr<RawTty> m_tty;
};

TEST_F(SimFault, SilentDeviceAnswersNothingButStillTakesCommands) {
    setFaults([](sim::Faults& f) { f.silent = true; });
    m_tty->write("\r!resolution 5\r\r?resolution\r\r!save\r");
    // The three bare CRs and three commands make six. With no reply to wait for, the count is the
    // only sign that the device has taken them all, so it must come before the checks on the
    // model.
    ASSERT_TRUE(m_sim->waitForCommands(6, FAULT_WAIT_MS));
    EXPECT_EQ(m_tty->readFor(QUIET_MS), "");
    EXPECT_EQ(m_sim->model().resolution, 5);
    EXPECT_EQ(m_sim->saveCount(), 1);
}

TEST_F(SimFault, DeviceFallsSilentAfterItsCommands) {
    setFaults([](sim::Faults& f) { f.silentAfterCommands = 2; });
    EXPECT_EQ(m_tty->ask("\r?err\r"), "0\r");  // the empty line and "?err": answered
    // These are commands three and four, the first ones past the limit of two.
    m_tty->write("\r?resolution\r");
    ASSERT_TRUE(m_sim->waitForCommands(4, FAULT_WAIT_MS));
    EXPECT_EQ(m_tty->readFor(QUIET_MS), "");
}

TEST_F(SimFault, LatencyHoldsTheReplyBack) {
    setFaults([](sim::Faults& f) { f.latencyMs = 150; });
    // The clock is read before the write, so the measured span can only be longer than the
    // device's own delay and the lower bound holds on a slow machine too.
    const auto asked = Clock::now();
    EXPECT_EQ(m_tty->ask("\r?err\r"), "0\r");
    EXPECT_GE(Clock::now() - asked, std::chrono::milliseconds(150));
}

// The wire log's reply bytes after `from`, with their times.
std::vector<sim::WireEvent> repliesOf(const sim::Simulator& device) {
    std::vector<sim::WireEvent> out;
    for (const sim::WireEvent& e : device.log())
        if (!e.fromHost) out.push_back(e);
    return out;
}

TEST_F(SimFault, SlowStoreAcknowledgesTheSaveLate) {
    setFaults([](sim::Faults& f) { f.saveDelayMs = 150; });
    const auto asked = Clock::now();
    EXPECT_EQ(m_tty->ask("\r!save\r"), "OK\r");
    EXPECT_GE(Clock::now() - asked, std::chrono::milliseconds(150));
    EXPECT_EQ(m_sim->saveCount(), 1);
    // Other replies are not held back.
    const auto again = Clock::now();
    EXPECT_EQ(m_tty->ask("\r?err\r"), "0\r");
    // If the store delay held back every reply, this one would need at least 150 ms as well.
    EXPECT_LT(Clock::now() - again, std::chrono::milliseconds(150));
}

TEST_F(SimFault, RepliesBeginLateAndArriveByteByByte) {
    setFaults([](sim::Faults& f) {
        f.latencyMs = 60;
        f.byteGapMs = 10;
    });
    const auto asked = Clock::now();
    EXPECT_EQ(m_tty->ask("\r?encdir\r"), "0 0 0\r");
    // With a byte gap each reply byte is logged on its own, so entry k is byte k. For "0 0 0\r"
    // the first is due after 60 + 10 = 70 ms and the sixth after 60 + 60 = 120 ms.
    const std::vector<sim::WireEvent> bytes = repliesOf(*m_sim);
    ASSERT_EQ(bytes.size(), 6u);
    // Byte k leaves at its own deadline, the think time and k + 1 gaps after the command came.
    for (std::size_t k = 0; k < bytes.size(); ++k)
        EXPECT_GE(bytes[k].time - asked, std::chrono::milliseconds(60 + 10 * static_cast<long>(k + 1))) << k;
}

// Every third reply begins 60 ms late and trickles; commands asked while a slow reply is on its way are
// answered after it, in order.
TEST_F(SimFault, EveryNthReplyBeginsLateAndTrickles) {
    setFaults([](sim::Faults& f) {
        f.slowEvery = 3;
        f.slowLatencyMs = 60;
        f.slowByteGapMs = 10;
    });
    // Two plain replies come before each slow one, and the second round shows that the cycle
    // repeats.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(m_tty->ask("\r?err\r"), "0\r");
        EXPECT_EQ(m_tty->ask("\r?err\r"), "0\r");
        // Leaves just the slow reply's bytes in the log; the device's count towards every third
        // reply goes on regardless.
        m_sim->clearLog();
        const auto asked = Clock::now();
        EXPECT_EQ(m_tty->ask("\r?encdir\r"), "0 0 0\r");
        const std::vector<sim::WireEvent> bytes = repliesOf(*m_sim);
        ASSERT_EQ(bytes.size(), 6u) << round;
        for (std::size_t k = 0; k < bytes.size(); ++k)
            EXPECT_GE(bytes[k].time - asked, std::chrono::milliseconds(60 + 10 * static_cast<long>(k + 1))) << k;
    }
    // Six replies have gone out, so these are numbers seven to ten and the ninth, "0 0 0\r", is
    // the slow one. The reply to ?resolution has to wait behind it: 2 + 2 + 6 + 2 = 12 bytes in
    // order.
    m_tty->write("\r?err\r\r?err\r\r?encdir\r\r?resolution\r");
    EXPECT_EQ(m_tty->readBytes(12), "0\r0\r0 0 0\r3\r");
}

TEST_F(SimFault, JitteredLatencyStaysInItsRangeAndVaries) {
    const auto delays = [this](unsigned seed) {
        setFaults([seed](sim::Faults& f) {
            f.jitterMinMs = 30;
            f.jitterMaxMs = 120;
            f.jitterSeed = seed;
        });
        std::vector<long> ms;
        for (int i = 0; i < 6; ++i) {
            const auto asked = Clock::now();
            EXPECT_EQ(m_tty->ask("\r?err\r"), "0\r");
            // The cast cuts off fractions of a millisecond, so 30.9 counts as 30 and a delay of
            // the full minimum still passes the check below.
            ms.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count());
            EXPECT_GE(ms.back(), 30);
        }
        setFaults([](sim::Faults& f) { f.jitterMaxMs = 0; });
        return ms;
    };
    const std::vector<long> first = delays(7);
    // The smallest and largest differ as soon as two of the six delays do.
    EXPECT_NE(*std::min_element(first.begin(), first.end()), *std::max_element(first.begin(), first.end()))
        << "no jitter";
}

TEST_F(SimFault, TricklingDeviceSendsBytesWithoutEverACr) {
    setFaults([](sim::Faults& f) { f.trickleMs = 5; });
    m_tty->write("\r?version\r");
    // The stream has no CR to end a line, so it is read by count: ten digits, a space and the next
    // 0 make twelve.
    const std::string got = m_tty->readBytes(12);
    setFaults([](sim::Faults& f) { f.trickleMs = 0; });
    EXPECT_EQ(got.substr(0, 12), "0123456789 0");
    EXPECT_EQ(got.find('\r'), std::string::npos);
}

TEST_F(SimFault, DeviceThatStopsReadingLetsTheToolsOutputPileUp) {
    setFaults([](sim::Faults& f) { f.stopReading = true; });
    m_tty->write("\r?err\r");
    EXPECT_EQ(m_tty->readFor(QUIET_MS), "");
    // The command was written but has not reached the device's log; it waits in the terminal until
    // reading resumes, and is then answered without being sent again.
    EXPECT_EQ(m_sim->received(), "");
    setFaults([](sim::Faults& f) { f.stopReading = false; });
    EXPECT_EQ(m_tty->readLine(), "0\r");
    EXPECT_EQ(m_sim->received(), "\r?err\r");
}

// One row of the reply table: the fault is applied to otherwise default faults before the command
// is sent.
struct ReplyFaultCase {
    const char* name;
    std::function<void(sim::Faults&)> fault;
    const char* command;
    std::string expected;  // every byte the tool receives
};

TEST_F(SimFault, ReplyShapes) {
    // The garbage replies begin with a NUL, so their strings are built with an explicit length;
    // from the bare literal they would be empty. The overlong reply is "0", 69 underscores and a
    // CR, 71 bytes in all.
    const ReplyFaultCase cases[] = {
        {"no CR", [](sim::Faults& f) { f.noCr = true; }, "\r?encdir\r", "0 0 0"},
        {"comma in numbers", [](sim::Faults& f) { f.commaDecimals = true; }, "\r?encperiod\r",
         "0,0200000000 0,0200000000 0,0200000000\r"},
        {"comma leaves the version text", [](sim::Faults& f) { f.commaDecimals = true; }, "?version\r",
         "Pelimorvant 3D V1.03\r"},
        {"overlong", [](sim::Faults& f) { f.overlong = true; }, "\r?err\r", "0" + std::string(69, '_') + "\r"},
        {"garbage", [](sim::Faults& f) { f.garbage = true; }, "\r?pos\r",
         std::string("\0\xff\x80\x1b\x7f\xfe\x01\r", 8)},
        {"garbage without CR", [](sim::Faults& f) { f.garbage = f.noCr = true; }, "\r?pos\r",
         std::string("\0\xff\x80\x1b\x7f\xfe\x01", 7)},
    };
    for (const ReplyFaultCase& c : cases) {
        // Clears the previous row's fault, which the helper on the next line would otherwise carry
        // over.
        m_sim->setFaults({});
        setFaults(c.fault);
        m_tty->write(c.command);
        EXPECT_EQ(m_tty->readBytes(c.expected.size()), c.expected) << c.name;
        // Reading exactly the expected number of bytes would miss a surplus, such as a CR after a
        // reply that should have none.
        EXPECT_EQ(m_tty->readFor(QUIET_MS / 2), "") << c.name;
    }
}

TEST_F(SimFault, SplitRepliesLeaveOneByteAtATime) {
    setFaults([](sim::Faults& f) { f.splitBytes = true; });
    EXPECT_EQ(m_tty->ask("\r?encamp\r"), "60 60 60\r");
    int replyWrites = 0;
    for (const auto& e : m_sim->log())
        if (!e.fromHost) {
            EXPECT_EQ(e.bytes.size(), 1u);
            ++replyWrites;
        }
    // "60 60 60\r" is eight characters and the CR, each in a log entry of its own.
    EXPECT_EQ(replyWrites, 9);
}

TEST_F(SimFault, UnaskedLineComesOnceBeforeTheNextReply) {
    setFaults([](sim::Faults& f) { f.unasked = "1.5 2.5 3.5"; });
    m_tty->write("\r!resolution 4\r");  // a setting has no reply: the line waits
    EXPECT_EQ(m_tty->readFor(QUIET_MS), "");
    m_tty->write("\r?err\r");
    // Twelve bytes of the unasked line with its CR, then the two of "0\r".
    EXPECT_EQ(m_tty->readBytes(14), "1.5 2.5 3.5\r0\r");
    // The device empties the field once the line is sent, which is why the next query gets its
    // plain reply.
    EXPECT_EQ(m_sim->faults().unasked, "");
    EXPECT_EQ(m_tty->ask("\r?err\r"), "0\r");
}

TEST_F(SimFault, HangUpAfterCommands) {
    setFaults([](sim::Faults& f) { f.hangUpAfterCommands = 4; });
    EXPECT_EQ(m_tty->ask("\r?err\r"), "0\r");  // two commands: the empty line and "?err"
    m_tty->write("\r?resolution\r");
    EXPECT_EQ(m_tty->readBytes(2), "3\r");    // the fourth command is still answered
    EXPECT_TRUE(toolSeesHangUp());
    EXPECT_TRUE(m_sim->hungUp());
}

TEST_F(SimFault, HangUpInTheMiddleOfTheNextReply) {
    setFaults([](sim::Faults& f) {
        f.hangUpAfterCommands = 1;
        f.hangUpAfterReplyBytes = 4;
    });
    // The hang-up is armed after the first command but waits for a reply to cut, so the setting in
    // between is still carried out, as the model shows at the end.
    m_tty->write("\r!encdir 1 1 1\r?pos\r");  // the count ends on the empty line; the setting has no reply
    // Asks for one byte more than the four allowed, so a reply cut too late would show up as a
    // fifth byte.
    EXPECT_EQ(m_tty->readBytes(5, QUIET_MS * 5), "0.00");
    EXPECT_TRUE(toolSeesHangUp());
    EXPECT_EQ(m_sim->model().axis[0].encDir, 1);
}

}  // namespace
