// The simulator as the tool meets it: through the real serial link (the shared fixture), under a COMn
// number of a ports directory, and as the program pelimorvant-sim that the demo starts.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "serial/serial_port.h"
#include "tests/sim/raw_tty.h"
#include "tests/support/sim_fixture.h"

extern char** environ;

namespace {

using testsupport::SimLinkTest;

class SimThroughSerial : public SimLinkTest {};

TEST_F(SimThroughSerial, QueryThroughTheRealLinkLeavesExactBytes) {
    sim().update([](sim::DeviceModel& m) { m.axis[1].position = -2.25; });
    const char command[] = "\r?pos\r";
    ASSERT_EQ(port().SendData(command, 6), 6);
    ASSERT_TRUE(port().WaitForInput());
    char reply[serial::SerialPort::LINE_BUFFER_SIZE];
    port().ReadLine(reply);
    EXPECT_STREQ(reply, "0.000000 -2.250000 0.000000");
    EXPECT_TRUE(wireIs("\r?pos\r"));
    EXPECT_EQ(sim().sent(), "0.000000 -2.250000 0.000000\r");

    clearWire();
    port().SendData("!pos y 0\r", 9);
    ASSERT_TRUE(waitForCommands(1));
    EXPECT_TRUE(wireIs("!pos y 0\r"));
    EXPECT_EQ(sim().model().axis[1].position, 0.0);
}

TEST_F(SimThroughSerial, HangUpReachesTheLinkAsAHangUp) {
    sim().hangUp();
    EXPECT_FALSE(port().WaitForInput());
    EXPECT_TRUE(port().hungUp());
}

class SimOnComPort : public SimLinkTest {
protected:
    sim::Options simOptions() const override {
        sim::Options options = SimLinkTest::simOptions();
        options.portsDir = m_ports.path();
        options.comNumber = 5;
        return options;
    }
    bool openPortAtSetUp() const override { return false; }

    testsupport::PortsDir m_ports;
};

TEST_F(SimOnComPort, ToolOpensTheSimulatorByItsPortNumber) {
    ASSERT_TRUE(port().Open(5)) << serial::describe(port().lastOpenError());
    char reply[serial::SerialPort::LINE_BUFFER_SIZE];
    port().SendData("?version\r", 9);
    ASSERT_TRUE(port().WaitForInput());
    port().ReadLine(reply);
    EXPECT_STREQ(reply, "Pelimorvant 3D V1.03");
}

// Runs pelimorvant-sim with a ports directory, talks to it through the link it prints, and stops it
// as the demo does.
TEST(SimProgram, ServesUntilTerminatedAndRemovesItsLink) {
    testsupport::PortsDir ports;
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string dir = ports.path();
    const char* argv[] = {PELI_SIM_PROGRAM, "--ports", dir.c_str(), "--com", "4", "--still", nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, PELI_SIM_PROGRAM, &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);

    // Two lines: the tty path, then the link.
    std::string printed;
    char c = 0;
    while (std::count(printed.begin(), printed.end(), '\n') < 2 && ::read(out[0], &c, 1) == 1) printed += c;
    ::close(out[0]);
    const std::string link = ports.entry(4);
    const auto newline = printed.find('\n');
    ASSERT_NE(newline, std::string::npos) << printed;
    EXPECT_EQ(printed.substr(newline + 1), link + "\n");
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), printed.substr(0, newline));

    {
        simtest::RawTty tty(link);
        EXPECT_EQ(tty.ask("\r?pos\r"), "0.000000 0.000000 0.000000\r");
    }
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

}  // namespace
