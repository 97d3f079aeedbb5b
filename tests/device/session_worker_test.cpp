// The session worker against the simulated device: the same bytes as the session run directly, in the
// order asked for; results as values; a disconnect that ends a wait at once; a store that is let finish.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "device/session_worker.h"
#include "serial/reply_timing.h"
#include "tests/support/sim_fixture.h"

namespace {

using namespace device;
using Clock = std::chrono::steady_clock;

const std::string READ = "\r\r?version\r\r?enctype\r\r?encperiod\r\r?encdir\r\r?dim\r\r?originoffset\r"
                         "\r?originsw\r\r?originref\r\r?resolution\r";
const std::string TICK = "\r\r?pos\r\r?encrefstatusl\r\r?swrefstatusl\r\r?err\r";

// The worker over the fixture's link, opened on the simulator's tty; results collected as the caller's
// thread would take them.
class SessionWorkerTest : public testsupport::SimLinkTest {
  protected:
    void SetUp() override {
        SimLinkTest::SetUp();
        m_worker = std::make_unique<SessionWorker>(port(), [this] {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_wakes;
            m_woken.notify_all();
        });
    }
    void TearDown() override {
        m_worker.reset();
        SimLinkTest::TearDown();
    }

    SessionWorker& worker() { return *m_worker; }

    // Every result delivered until the worker is idle.
    std::vector<worker::Result> settle() {
        EXPECT_TRUE(worker().waitIdle(10 * testsupport::WAIT_MS));
        std::vector<worker::Result> results;
        worker().takeResults(results);
        return results;
    }

    template <typename R>
    static const R* find(const std::vector<worker::Result>& results) {
        for (const worker::Result& r : results)
            if (const R* found = std::get_if<R>(&r))
                return found;
        return nullptr;
    }

    int wakes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_wakes;
    }

  private:
    std::unique_ptr<SessionWorker> m_worker;
    std::mutex m_mutex;
    std::condition_variable m_woken;
    int m_wakes = 0;
};

TEST_F(SessionWorkerTest, OperationsRunInTheOrderAskedWithTheSessionsOwnBytes) {
    worker::SettingsState state;
    worker().readSettings(false, state);
    worker().tick(0, 0);
    worker().zero(AXIS_Y);
    worker().tick(0, 0);
    const std::vector<worker::Result> results = settle();
    EXPECT_TRUE(wireIs(READ + TICK + "!pos y 0\r" + TICK));
    ASSERT_EQ(results.size(), 4u);
    EXPECT_TRUE(std::holds_alternative<worker::ReadDone>(results[0]));
    EXPECT_TRUE(std::holds_alternative<worker::Ticked>(results[1]));
    EXPECT_TRUE(std::holds_alternative<worker::Zeroed>(results[2]));
    EXPECT_TRUE(std::holds_alternative<worker::Ticked>(results[3]));
    // Results that arrive while earlier ones wait untaken do not wake the caller again.
    EXPECT_LE(wakes(), 4);
    EXPECT_GE(wakes(), 1);
}

// The caller's record goes in and the record as the operation left it comes out: the worker keeps none.
TEST_F(SessionWorkerTest, SettingsTravelWithTheOperation) {
    sim().update([](sim::DeviceModel& m) {
        m.axis[AXIS_X].encType = 2;
        m.resolution = 4;
    });
    worker::SettingsState state;
    state.settings.encType[AXIS_Z] = 3;
    state.settings.active[AXIS_X] = 1;
    worker().readSettings(true, state);
    const std::vector<worker::Result> results = settle();
    const auto* read = find<worker::ReadDone>(results);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->state.settings.encType[AXIS_X], 2);
    EXPECT_EQ(read->state.displayDecimals, 4);
    EXPECT_TRUE(read->read.result.resolutionReplied);
    EXPECT_GT(read->roundTripMs, -1.0 - 1e-9);

    // A send carries what the caller holds, not what the worker last saw.
    clearWire();
    worker::SettingsState edited = read->state;
    edited.settings.dim[AXIS_Y] = 4;
    SendInput input;
    for (int a = 0; a < AXIS_COUNT; ++a) {
        input.periodText[a] = "0.02";
        input.offsetText[a] = "0";
    }
    worker().send(false, input, edited, ReadBack::None);
    const std::vector<worker::Result> sent = settle();
    ASSERT_NE(find<worker::Sent>(sent), nullptr);
    EXPECT_NE(wire().find("\r!dim 1 4 1\r"), std::string::npos) << testsupport::escapeBytes(wire());
}

TEST_F(SessionWorkerTest, ATickKeepsTheCallersErrorCodeWhenTheReplyHoldsNone) {
    sim().update([](sim::DeviceModel& m) { m.errorCode = 7; });
    worker().tick(0, 3);
    auto results = settle();
    ASSERT_NE(find<worker::Ticked>(results), nullptr);
    EXPECT_EQ(find<worker::Ticked>(results)->deviceErrorCode, 7);

    setFaults([](sim::Faults& f) { f.silent = true; });
    worker().tick(0, 3);
    results = settle();
    ASSERT_NE(find<worker::Ticked>(results), nullptr);
    EXPECT_FALSE(find<worker::Ticked>(results)->tick.result.errorReplied);
    EXPECT_EQ(find<worker::Ticked>(results)->deviceErrorCode, 3);
}

// A silent device holds a read for ten reply waits; a disconnect ends the wait under way at once, drops
// what was queued behind it and what it would have reported, and closes the port.
TEST_F(SessionWorkerTest, DisconnectEndsTheWaitUnderWayAndDropsEverythingQueued) {
    setFaults([](sim::Faults& f) { f.silent = true; });
    worker::SettingsState state;
    worker().readSettings(true, state);
    worker().tick(0, 0);
    worker().zero(AXIS_X);
    // The read is waiting for the version reply.
    ASSERT_TRUE(sim().waitForReceived(std::string("\r\r?version\r").size(), testsupport::WAIT_MS));
    const auto asked = Clock::now();
    worker().disconnect();
    const std::vector<worker::Result> results = settle();
    const auto took = Clock::now() - asked;
    // The wait under way alone (the first query of the link) would have lasted a second.
    EXPECT_LT(took, std::chrono::milliseconds(serial::ReplyTiming::FIRST_REPLY_WAIT_MS / 2));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<worker::Closed>(results[0]));
    EXPECT_FALSE(port().isOpen());
    // Nothing after the query that was waiting.
    EXPECT_TRUE(wireIs("\r\r?version\r"));
    EXPECT_EQ(worker().counts().dropped, 2u);
}

// "!save" written: the store is confirmed before the port closes, whatever the caller asks meanwhile;
// the read-back after it is dropped.
TEST_F(SessionWorkerTest, AStoreUnderWayIsLetFinishBeforeThePortCloses) {
    setFaults([](sim::Faults& f) { f.saveDelayMs = 600; });
    worker::SettingsState state;
    state.settings.active[AXIS_X] = 1;
    SendInput input;
    worker().send(true, input, state, ReadBack::AfterSend);
    const auto deadline = Clock::now() + std::chrono::milliseconds(testsupport::WAIT_MS);
    while (!worker().finishingSave() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(worker().finishingSave());
    worker().disconnect();
    const std::vector<worker::Result> results = settle();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<worker::Closed>(results[0]));
    EXPECT_FALSE(worker().finishingSave());
    // The store was confirmed, and nothing of the read-back followed it.
    EXPECT_EQ(sim().saveCount(), 1);
    const std::vector<sim::WireEvent> events = sim().log();
    ASSERT_FALSE(events.empty());
    EXPECT_FALSE(events.back().fromHost) << testsupport::escapeBytes(events.back().bytes);
    const std::string written = sim().received();
    EXPECT_EQ(written.substr(written.size() - 7), "\r!save\r");
    EXPECT_FALSE(sim().waitForReceived(written.size() + 1, 200)) << "something followed the store";
}

// Closing with a Save queued behind a tick on a slow line (the window's Exit right after Save): the tick
// is cut short, every command of the Save goes out and the store is confirmed, without the read-back;
// then the port closes. Nothing but the close is delivered. A Send the same, without the store.
TEST_F(SessionWorkerTest, ASendOrSaveQueuedWhenTheSessionEndsIsCarriedOutWhole) {
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "Save" : "Send");
        if (!port().isOpen()) {
            ASSERT_TRUE(port().OpenDevice(sim().ttyPath()));
        }
        setFaults([](sim::Faults& f) { f.latencyMs = 150; });
        clearWire();
        const int savesBefore = sim().saveCount();
        worker::SettingsState state;
        state.settings.active[AXIS_X] = 1;
        state.settings.encPeriod[AXIS_Z] = 0.04;
        SendInput input;
        input.periodText[AXIS_Z] = "0.04";
        worker().tick(0, 0);
        worker().send(save, input, state, ReadBack::AfterSend);
        ASSERT_TRUE(sim().waitForReceived(std::string("\r\r?pos\r").size(), testsupport::WAIT_MS));
        EXPECT_EQ(worker().disconnectAfterSends(),
                  save ? SessionWorker::Finishing::Save : SessionWorker::Finishing::Send);
        const std::vector<worker::Result> results = settle();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_TRUE(std::holds_alternative<worker::Closed>(results[0]));
        EXPECT_FALSE(port().isOpen());
        // The device reads what the link wrote before the close at its own pace.
        const std::string last = save ? "\r!save\r" : "\r!resolution 0\r";
        const auto deadline = Clock::now() + std::chrono::milliseconds(testsupport::WAIT_MS);
        std::string written = wire();
        while (written.find(last) == std::string::npos && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            written = wire();
        }
        EXPECT_NE(written.find("\r!encperiod 0.0000000000 0.0000000000 0.0400000000\r"), std::string::npos)
            << testsupport::escapeBytes(written);
        EXPECT_EQ(written.find("?enctype"), std::string::npos) << "no read-back";
        ASSERT_GE(written.size(), last.size());
        EXPECT_EQ(written.substr(written.size() - last.size()), last) << testsupport::escapeBytes(written);
        EXPECT_EQ(sim().saveCount(), savesBefore + (save ? 1 : 0));
    }
}

// Nothing of the user's to finish: the session ends as with disconnect(), at once.
TEST_F(SessionWorkerTest, EndingWithNoSendQueuedIsADisconnect) {
    setFaults([](sim::Faults& f) { f.latencyMs = 150; });
    worker().tick(0, 0);
    worker().tick(0, 0);
    ASSERT_TRUE(sim().waitForReceived(std::string("\r\r?pos\r").size(), testsupport::WAIT_MS));
    const auto asked = Clock::now();
    EXPECT_EQ(worker().disconnectAfterSends(), SessionWorker::Finishing::Nothing);
    const std::vector<worker::Result> results = settle();
    EXPECT_LT(Clock::now() - asked, std::chrono::milliseconds(100));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<worker::Closed>(results[0]));
    EXPECT_EQ(worker().counts().dropped, 1u);
}

// Disconnected before "!save" went out: the store is not asked for at all.
TEST_F(SessionWorkerTest, AStoreNotYetAskedForIsNotAskedForAfterADisconnect) {
    setFaults([](sim::Faults& f) { f.silent = true; });  // the settings read before the send waits
    worker::SettingsState state;
    worker().readSettings(false, state);
    SendInput input;
    worker().send(true, input, state, ReadBack::AfterSend);
    ASSERT_TRUE(sim().waitForReceived(std::string("\r\r?version\r").size(), testsupport::WAIT_MS));
    worker().disconnect();
    settle();
    EXPECT_EQ(wire().find("!save"), std::string::npos);
    EXPECT_EQ(wire().find("!encnumber"), std::string::npos);
}

// A line that hangs up in the middle of an operation ends it at once, and the result says so.
TEST_F(SessionWorkerTest, AHangUpMidOperationIsReported) {
    setFaults([](sim::Faults& f) {
        f.latencyMs = 100;
        f.hangUpAfterCommands = 4;
    });
    worker::SettingsState state;
    worker().readSettings(true, state);
    const std::vector<worker::Result> results = settle();
    const auto* read = find<worker::ReadDone>(results);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->read.linkLost);
    EXPECT_FALSE(read->read.result.resolutionReplied);
}

// After a disconnect the worker serves a new connection; the interruption that ended the old one does
// not reach it.
TEST_F(SessionWorkerTest, AConnectionAfterADisconnectWaitsAsUsual) {
    worker().disconnect();
    settle();
    ASSERT_FALSE(port().isOpen());
    testsupport::PortsDir ports;
    ASSERT_TRUE(ports.link(5, sim().ttyPath()));
    setFaults([](sim::Faults& f) { f.latencyMs = 80; });
    clearWire();
    worker().connect(5);
    const std::vector<worker::Result> results = settle();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<worker::Opened>(results[0]));
    const auto* connected = std::get_if<worker::Connected>(&results[1]);
    ASSERT_NE(connected, nullptr);
    EXPECT_TRUE(connected->connect.connected());
    EXPECT_GE(connected->roundTripMs, 80.0);
    EXPECT_TRUE(wireIs("?version\r"));
}

}  // namespace
