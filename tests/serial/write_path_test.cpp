// The link's write path over a driver the test scripts (scripted_os_port.h): what the driver has taken
// is never taken back, whatever ends the wait for room, on a driver that takes whole commands (a Windows
// COM port) and on one that takes what fits (a tty).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "scripted_os_port.h"
#include "serial/serial_port.h"

using peli::test::ScriptedDriver;
using peli::test::scriptedDriver;
using serial::SerialPort;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int WAIT_MS = 5000;
const std::string FIRST = "\r!encdir 0 1 0\r";
const std::string SECOND = "\r!encperiod 0.0200000000 0.0200000000 0.0400000000\r";
const std::string THIRD = "\r!resolution 3\r";

class WritePath : public ::testing::Test {
  protected:
    void open(ScriptedDriver::Writes writes, std::size_t queueBytes = 4096) {
        scriptedDriver().reset(writes, queueBytes);
        ASSERT_TRUE(port.OpenDevice("scripted"));
    }

    bool send(const std::string& command) {
        port.SendData(command.data(), static_cast<int>(command.size()));
        return !port.lastWriteSkipped();
    }

    // Sends `command` on a thread of its own, which waits for room; `whileWaiting` runs once it does.
    // The result: the command was written; `tookMs` how long the send took from the end of whileWaiting.
    template <typename WhileWaiting>
    bool sendWhileWaiting(const std::string& command, WhileWaiting whileWaiting, long& tookMs) {
        std::atomic<bool> written{false};
        std::atomic<bool> returned{false};
        Clock::time_point returnedAt{};
        std::thread sender([&] {
            written = send(command);
            returnedAt = Clock::now();
            returned = true;
        });
        const bool waited = scriptedDriver().waitForWaitsForRoom(++m_waitsForRoom, WAIT_MS);
        EXPECT_TRUE(waited) << "the link never waited for room";
        whileWaiting(returned);
        const auto from = Clock::now();
        sender.join();
        tookMs = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(returnedAt - from).count());
        return written;
    }

    SerialPort port;
    int m_waitsForRoom = 1;  // the first command of a port asks for room
};

// The window's Exit ends the wait for room of a command queued behind one the driver still sends: the
// command waiting is skipped whole, the one before it goes out whole.
TEST_F(WritePath, AnInterruptedWaitKeepsTheCommandWrittenBefore) {
    ASSERT_NO_FATAL_FAILURE(open(ScriptedDriver::Writes::Whole));
    ASSERT_TRUE(send(FIRST));
    EXPECT_EQ(scriptedDriver().queued(), FIRST);
    long tookMs = 0;
    const bool written = sendWhileWaiting(
        SECOND, [&](auto&) { port.interruptWaits(); }, tookMs);
    EXPECT_FALSE(written);
    EXPECT_LT(tookMs, SerialPort::WRITE_WAIT_MS / 2) << "the interruption ends the wait at once";
    EXPECT_EQ(scriptedDriver().queued(), FIRST) << "a command counted as written stays in the driver";
    scriptedDriver().send();
    EXPECT_EQ(scriptedDriver().line(), FIRST);

    port.resumeWaits();
    ASSERT_TRUE(send(THIRD));
    scriptedDriver().send();
    EXPECT_EQ(scriptedDriver().line(), FIRST + THIRD);
}

// A command the driver has begun to take is finished despite the interruption, once the line takes more.
TEST_F(WritePath, ACommandBegunIsFinishedDespiteAnInterruption) {
    ASSERT_NO_FATAL_FAILURE(open(ScriptedDriver::Writes::Part, FIRST.size() + 20));
    ASSERT_TRUE(send(FIRST));
    long tookMs = 0;
    const bool written = sendWhileWaiting(
        SECOND,
        [&](std::atomic<bool>& returned) {
            EXPECT_EQ(scriptedDriver().queued(), FIRST + SECOND.substr(0, 20));
            port.interruptWaits();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_FALSE(returned) << "the interruption ended the wait for the rest of a command begun";
            scriptedDriver().send();
        },
        tookMs);
    EXPECT_TRUE(written);
    scriptedDriver().send();
    EXPECT_EQ(scriptedDriver().line(), FIRST + SECOND);

    // Interrupted, nothing further is begun.
    EXPECT_FALSE(send(THIRD));
    EXPECT_EQ(scriptedDriver().queued(), "");
}

// A command begun whose rest the line does not take within the bound counts as not written, and its rest
// goes out before the next command: the device never sees a cut command, nor one completed by another.
TEST_F(WritePath, TheRestOfACommandBegunGoesBeforeTheNextOne) {
    ASSERT_NO_FATAL_FAILURE(open(ScriptedDriver::Writes::Part, FIRST.size() + 20));
    ASSERT_TRUE(send(FIRST));
    long tookMs = 0;
    EXPECT_FALSE(sendWhileWaiting(
        SECOND, [](auto&) {}, tookMs));
    EXPECT_GE(tookMs, SerialPort::WRITE_WAIT_MS - 100) << "the rest is waited for to the bound";
    EXPECT_EQ(scriptedDriver().queued(), FIRST + SECOND.substr(0, 20)) << "nothing taken is thrown away";

    // The line still takes nothing: the next command is skipped whole after a look, not another bound.
    const auto asked = Clock::now();
    EXPECT_FALSE(send(THIRD));
    EXPECT_LT(Clock::now() - asked, std::chrono::milliseconds(SerialPort::WRITE_WAIT_MS / 2));
    EXPECT_EQ(scriptedDriver().queued(), FIRST + SECOND.substr(0, 20));

    scriptedDriver().send();
    scriptedDriver().setQueueBytes(4096);
    ASSERT_TRUE(send(THIRD));
    scriptedDriver().send();
    EXPECT_EQ(scriptedDriver().line(), FIRST + SECOND + THIRD);
}

}  // namespace
