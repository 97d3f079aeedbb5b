// The write/wait/read patterns through the real link against a pseudo-terminal peer that answers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "pty_peer.h"
#include "serial/commands.h"
#include "serial/exchange.h"
#include "serial/ports.h"
#include "serial/serial_port.h"

namespace cmd = serial::cmd;
using peli::test::PtyPeer;
using serial::SerialPort;

namespace {

using Clock = std::chrono::steady_clock;

// Plays the device: takes one command line without its CR and returns the reply with the CR that
// ends it.
std::string answer(const std::string& line) {
    if (line == "?version")
        return "Pelimorvant 3D V1.2\r";
    if (line == "?pos")
        return "1.5 -2.25 3\r";
    if (line == "!save")
        return "saved\r";
    return {};  // settings and anything unknown: silence
}

class ExchangeTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so each test can rely on an open
    // port.
    void SetUp() override { ASSERT_TRUE(port.OpenDevice(peer.path())); }

    // Declared before the port and so destroyed after it: the pseudo-terminal outlives the port
    // that has it open.
    PtyPeer peer;
    SerialPort port;
    char reply[SerialPort::LINE_BUFFER_SIZE] = "before";
};

}  // namespace

TEST_F(ExchangeTest, QueryWritesTheCommandAndReadsItsReply) {
    peer.respond(answer);
    ASSERT_TRUE(serial::query(port, cmd::IDENTIFY, reply));
    EXPECT_STREQ(reply, "Pelimorvant 3D V1.2");
    EXPECT_EQ(peer.wire(), "?version\r");  // exactly nine bytes, no CR before

    ASSERT_TRUE(serial::query(port, cmd::POS, reply));
    float pos[3] = {};
    EXPECT_EQ(serial::scanFloats(reply, pos, 3), 3);
    EXPECT_EQ(pos[1], -2.25f);
    // The wire text accumulates over both queries: nine bytes of the first, then "\r?pos\r", whose
    // leading CR belongs to the command.
    EXPECT_EQ(peer.wire(), "?version\r\r?pos\r");
}

TEST_F(ExchangeTest, QueryWithoutReplyReadsNothingAndLeavesTheReplyBuffer) {
    const auto start = Clock::now();
    EXPECT_FALSE(serial::query(port, cmd::ERR, reply));
    // The query must sit out the whole reply wait before it gives up; 1 ms is allowed for
    // rounding.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(SerialPort::REPLY_WAIT_MS - 1));
    EXPECT_STREQ(reply, "before");
    EXPECT_EQ(peer.receive(64, 200), "\r?err\r");  // written once, not repeated
}

TEST_F(ExchangeTest, SettingIsWrittenExactlyAndNothingIsRead) {
    char command[cmd::BUFFER_SIZE];
    ASSERT_TRUE(serial::formatCommand(command, sizeof command, cmd::ORIGIN_OFFSET, 1.0, -0.5, 2.25));
    peer.send("unasked\r");
    // Waits for all eight bytes, CR included, so that they are already readable when the command
    // goes out; otherwise the test could not show that sending leaves them alone.
    ASSERT_TRUE(peer.waitQueued(8));
    serial::sendCommand(port, command);
    EXPECT_EQ(peer.receive(64, 200), "\r!originoffset 1.0000 -0.5000 2.2500\r");
    // What the device said stays queued for a later read: the setting did not take it.
    ASSERT_TRUE(port.WaitForInput(0));
    // Seven, not eight: the CR ends the line but is neither counted nor stored.
    ASSERT_EQ(port.ReadLine(reply), 7);
    EXPECT_STREQ(reply, "unasked");
}

TEST_F(ExchangeTest, ResynchronisationDropsEveryStaleLine) {
    // Two whole lines and an unfinished one: 11 + 6 + 9 = 26 bytes, the count awaited next.
    peer.send("late reply\r0 0 0\rhalf a li");
    ASSERT_TRUE(peer.waitQueued(26));
    serial::resynchronise(port);
    EXPECT_EQ(peer.receive(64, 200), "\r");
    EXPECT_FALSE(port.WaitForInput(0));

    peer.respond(answer);
    // Had "half a li" survived, it would stand in front of this reply.
    ASSERT_TRUE(serial::query(port, cmd::POS, reply));
    EXPECT_STREQ(reply, "1.5 -2.25 3");
}

TEST(ExchangePorts, PortNumberFromThePortsDirectoryReachesThePeer) {
    PtyPeer peer;
    char tmpl[] = "/tmp/peli-ports-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::filesystem::path dir = tmpl;
    std::filesystem::create_symlink(peer.path(), dir / "COM3");
    setenv(serial::PORTS_DIR_ENV, tmpl, 1);
    // The mapping is reset after each change of the variable, here and in the cleanup below.
    serial::resetPortMapping();

    SerialPort port;
    EXPECT_FALSE(port.Open(2));
    EXPECT_EQ(port.lastOpenError(), serial::OpenError::NoSuchPort);
    ASSERT_TRUE(port.Open(3)) << serial::describe(port.lastOpenError());
    // The path reported is that of the link, not of the pseudo-terminal it points to.
    EXPECT_EQ(port.devicePath(), (dir / "COM3").string());
    peer.respond(answer);
    char reply[SerialPort::LINE_BUFFER_SIZE];
    EXPECT_TRUE(serial::query(port, cmd::IDENTIFY, reply));
    EXPECT_NE(std::strstr(reply, cmd::DEVICE_ID_TEXT), nullptr);

    port.Close();
    unsetenv(serial::PORTS_DIR_ENV);
    serial::resetPortMapping();
    std::filesystem::remove_all(dir);
}
