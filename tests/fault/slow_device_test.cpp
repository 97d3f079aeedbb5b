// Devices slower and stranger than a prompt one, through the real link: a byte stream that never ends
// a line, and a device that stops reading so that the tool's output piles up.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "device/poll.h"
#include "device/session.h"
#include "device/settings_io.h"
#include "fault_support.h"
#include "serial/serial_port.h"
#include "tests/support/sim_fixture.h"

namespace {

using namespace device;

class SlowDevice : public testsupport::SimLinkTest {};

// A byte every 40 ms and never a CR: the identification's line ends at its bound, counted from the
// first byte, not after 63 characters that take 2.5 s to come.
TEST_F(SlowDevice, TricklingDeviceEndsTheIdentificationWithinASecond) {
    setFaults([](sim::Faults& f) { f.trickleMs = 40; });
    IdentifyResult identity;
    const faulttest::Cost cost = faulttest::measure([&] { identity = IdentifyDevice(port()); });
    EXPECT_EQ(port().lastLineEnd(), serial::LineEnd::Bound);
    ASSERT_TRUE(identity.replied);
    EXPECT_FALSE(identity.isPelimorvant);
    const std::string text = identity.text;
    EXPECT_LT(text.size(), static_cast<std::size_t>(serial::SerialPort::LINE_MAX_CHARS)) << text;
    std::string trickled;
    for (int i = 0; i < 6; ++i) trickled += "0123456789 ";
    EXPECT_EQ(text, trickled.substr(0, text.size()));
    EXPECT_TRUE(faulttest::neitherHungNorSpun(cost, 1500));
}

// Later lines get the base bound: a tick against the trickle holds the window about a second, where a
// bound from byte to byte held it for more than ten. The trickle is one line that never ends: once given
// up on, none of it is taken for a reply.
TEST_F(SlowDevice, TickAgainstATricklingDeviceIsBoundedAndTakesNoneOfItForAReply) {
    ReadResult read;
    DeviceState state;
    ReadSettingsFromDevice(port(), state, true, read);
    ASSERT_TRUE(read.encNumberReplied);
    setFaults([](sim::Faults& f) { f.trickleMs = 40; });
    state.pollPauseTicks = 0;
    TickResult tick;
    const faulttest::Cost cost = faulttest::measure([&] { pollTick(port(), state, 0b111, tick); });
    EXPECT_TRUE(port().droppingLineRest());
    EXPECT_FALSE(tick.positionsReplied || tick.refStatusReplied || tick.amplitudesReplied ||
                 tick.errorReplied);
    EXPECT_TRUE(faulttest::neitherHungNorSpun(cost, 3000));
}

// Every command of a Send, each a whole "\r...\r".
std::vector<std::string> commandsOf(const std::string& wire) {
    std::vector<std::string> commands;
    for (std::size_t at = wire.find("\r!"); at != std::string::npos; at = wire.find("\r!", at)) {
        const std::size_t end = wire.find('\r', at + 1);
        commands.push_back(wire.substr(at, end + 1 - at));
        at = end + 1;
    }
    return commands;
}

// The device stops reading: the tool's output fills the line's queue. Commands then go whole or not at
// all; the skipped ones are reported, and what reaches the device once it reads again is exactly the
// whole commands that were written, in order.
TEST_F(SlowDevice, StalledOutputLetsNoCutCommandThroughAndReportsTheSkip) {
    DeviceState state;
    ReadResult read;
    ReadSettingsFromDevice(port(), state, true, read);
    ASSERT_TRUE(read.encNumberReplied);
    SendInput input;
    for (int a = 0; a < AXIS_COUNT; ++a) {
        input.periodText[a] = fieldText(state.settings.encPeriod[a]);
        input.offsetText[a] = fieldText(state.settings.originOffset[a]);
    }
    clearWire();
    SendResult sent;
    SendSettingsToDevice(port(), state, input, false, sent);
    const std::vector<std::string> commands = commandsOf(wire());
    ASSERT_EQ(static_cast<int>(commands.size()), sent.commandsSent);
    clearWire();

    setFaults([](sim::Faults& f) { f.stopReading = true; });
    int written = 0;
    int skipped = 0;
    // A pseudo-terminal queues about 20 KiB; a Send is about 240 bytes.
    for (int i = 0; i < 1000 && skipped == 0; ++i) {
        SendSettingsToDevice(port(), state, input, false, sent);
        written += sent.commandsSent;
        skipped += sent.commandsNotWritten;
    }
    ASSERT_GT(skipped, 0) << "the queue never filled";
    EXPECT_TRUE(port().lastWriteSkipped());

    // Once stalled, later commands do not wait the write bound again: a Send and a tick return at once,
    // a tick with nothing asked and nothing waited for.
    state.pollPauseTicks = 0;
    TickResult tick;
    const faulttest::Cost cost = faulttest::measure([&] {
        SendSettingsToDevice(port(), state, input, false, sent);
        pollTick(port(), state, 0, tick);
    });
    EXPECT_EQ(sent.commandsSent, 0);
    EXPECT_EQ(sent.commandsNotWritten, static_cast<int>(commands.size()));
    EXPECT_FALSE(tick.positionsReplied || tick.errorReplied);
    EXPECT_TRUE(faulttest::neitherHungNorSpun(cost, serial::SerialPort::WRITE_WAIT_MS / 2));

    std::string expected;
    for (int i = 0; i < written; ++i) expected += commands[static_cast<std::size_t>(i) % commands.size()];
    setFaults([](sim::Faults& f) { f.stopReading = false; });
    ASSERT_TRUE(sim().waitForReceived(expected.size(), testsupport::WAIT_MS))
        << sim().received().size() << " of " << expected.size() << " bytes arrived; written " << written;
    const std::string arrived = wire();
    EXPECT_EQ(arrived.size(), expected.size());
    EXPECT_TRUE(arrived == expected) << "the device got something else than whole commands";
}

// The window's Disconnect while a command waits for room in a stalled line: the wait ends at once, the
// command is thrown away whole (never cut), and no further command goes out.
TEST_F(SlowDevice, AnInterruptionEndsAWaitForRoomAndCutsNoCommand) {
    DeviceState state;
    ReadResult read;
    ReadSettingsFromDevice(port(), state, true, read);
    ASSERT_TRUE(read.encNumberReplied);
    SendInput input;
    for (int a = 0; a < AXIS_COUNT; ++a) {
        input.periodText[a] = fieldText(state.settings.encPeriod[a]);
        input.offsetText[a] = fieldText(state.settings.originOffset[a]);
    }
    clearWire();
    setFaults([](sim::Faults& f) { f.stopReading = true; });
    std::atomic<bool> skipped{false};
    std::atomic<long long> returnedAtUs{0};
    std::atomic<pid_t> senderThread{0};
    std::thread sender([&] {
        senderThread = static_cast<pid_t>(syscall(SYS_gettid));
        SendResult sent;
        for (int i = 0; i < 1000 && sent.commandsNotWritten == 0; ++i)
            SendSettingsToDevice(port(), state, input, false, sent);
        skipped = sent.commandsNotWritten > 0;
        returnedAtUs = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    });
    // A pseudo-terminal's queue (about 20 KiB) fills within milliseconds; then the sender sleeps in poll()
    // for room, up to the write bound of a second. Its thread's system call says when it does.
    while (senderThread == 0) std::this_thread::yield();
    ASSERT_TRUE(faulttest::waitUntilInPoll(senderThread, testsupport::WAIT_MS));
    const auto interruptedAt = std::chrono::steady_clock::now();
    port().interruptWaits();
    sender.join();
    const auto took = std::chrono::microseconds(returnedAtUs.load()) -
                      std::chrono::duration_cast<std::chrono::microseconds>(interruptedAt.time_since_epoch());
    EXPECT_TRUE(skipped);
    EXPECT_LT(took, std::chrono::milliseconds(serial::SerialPort::WRITE_WAIT_MS / 2));

    // Nothing goes out while interrupted, and what reaches the device is whole commands.
    EXPECT_EQ(port().SendData("\r?err\r", 6), 6);
    EXPECT_TRUE(port().lastWriteSkipped());
    port().resumeWaits();
    setFaults([](sim::Faults& f) { f.stopReading = false; });
    faulttest::settle(sim());
    const std::string arrived = wire();
    ASSERT_FALSE(arrived.empty());
    EXPECT_EQ(arrived.back(), '\r');
    EXPECT_EQ(arrived.find("?err"), std::string::npos);
    std::string whole;
    for (const std::string& command : commandsOf(arrived)) whole += command;
    EXPECT_TRUE(whole == arrived) << "the device got something else than whole commands";
}

}  // namespace
