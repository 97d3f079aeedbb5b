// The simulator as the tool meets it: through the real serial link (the shared fixture), under a COMn
// number of a ports directory, and as the program pelimorvant-sim that the demo starts.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "serial/serial_port.h"
#include "sim/line_link.h"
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

// pelimorvant-sim as the demo runs it: its output read as it comes, stopped with a signal.
class SimProgram {
  public:
    explicit SimProgram(const std::vector<std::string>& args) {
        int out[2];
        int err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        std::vector<char*> argv = {const_cast<char*>(PELI_SIM_PROGRAM)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, PELI_SIM_PROGRAM, &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        m_out = out[0];
        m_err = err[0];
    }
    ~SimProgram() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_out);
        ::close(m_err);
    }
    SimProgram(const SimProgram&) = delete;
    SimProgram& operator=(const SimProgram&) = delete;

    pid_t pid() const { return m_pid; }
    // The first `count` lines of its output (fewer when it ended before).
    std::string lines(int count) {
        std::string printed;
        char c = 0;
        while (std::count(printed.begin(), printed.end(), '\n') < count && ::read(m_out, &c, 1) == 1)
            printed += c;
        return printed;
    }
    // Sends `signal` (none: waits for the end by itself); the exit status, or 128 + the signal's number.
    int end(int signal = 0) {
        if (signal != 0)
            ::kill(m_pid, signal);
        int status = 0;
        if (::waitpid(m_pid, &status, 0) != m_pid)
            return -1;
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::string errors() {
        std::string text;
        char buf[256];
        for (ssize_t n; (n = ::read(m_err, buf, sizeof buf)) > 0;)
            text.append(buf, static_cast<std::size_t>(n));
        return text;
    }

  private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
};

namespace fs = std::filesystem;

bool present(const std::string& path) {
    return fs::exists(fs::symlink_status(path));
}

// Runs pelimorvant-sim with a ports directory, talks to it through the link it prints, and stops it
// as the demo does.
TEST(SimProgram, ServesUntilTerminatedAndRemovesItsLink) {
    testsupport::PortsDir ports;
    SimProgram program({"--ports", ports.path(), "--com", "4", "--still"});
    ASSERT_GT(program.pid(), 0);
    // Two lines: the tty path, then the link.
    const std::string printed = program.lines(2);
    const std::string link = ports.entry(4);
    const auto newline = printed.find('\n');
    ASSERT_NE(newline, std::string::npos) << printed;
    EXPECT_EQ(printed.substr(newline + 1), link + "\n");
    EXPECT_EQ(fs::read_symlink(link).string(), printed.substr(0, newline));
    {
        simtest::RawTty tty(link);
        EXPECT_EQ(tty.ask("\r?pos\r"), "0.000000 0.000000 0.000000\r");
    }
    EXPECT_EQ(program.end(SIGTERM), 0);
    EXPECT_FALSE(present(link));
    EXPECT_EQ(fs::directory_iterator(ports.path()), fs::directory_iterator()) << "the marker stays behind";
}

// COMn may be the user's link to a real adapter, which dangles while the adapter is unplugged: the
// simulator refuses every entry it did not make, says so, and leaves it as it was.
TEST(SimProgram, RefusesAnEntryItDidNotMake) {
    testsupport::PortsDir ports;
    const std::string entry = ports.entry(3);
    const struct {
        const char* name;
        std::function<void()> make;
    } entries[] = {
        {"link to an unplugged adapter",
         [&] { fs::create_symlink("/dev/serial/by-id/usb-unplugged-port0", entry); }},
        {"link to a device", [&] { fs::create_symlink("/dev/null", entry); }},
        {"file", [&] { std::ofstream(entry) << "mine"; }},
        {"directory", [&] { fs::create_directory(entry); }},
    };
    for (const auto& e : entries) {
        SCOPED_TRACE(e.name);
        e.make();
        const auto before = fs::symlink_status(entry).type();
        const std::string target =
            fs::is_symlink(fs::symlink_status(entry)) ? fs::read_symlink(entry).string() : "";
        SimProgram program({"--ports", ports.path(), "--com", "3"});
        EXPECT_EQ(program.lines(1), "");
        EXPECT_EQ(program.end(), 1);
        EXPECT_EQ(program.errors(), "pelimorvant-sim: " + entry +
                                        " exists and was not made by a simulator (it may be a link to a real "
                                        "adapter), so it is left as it is; remove it yourself or use another "
                                        "port number\n");
        EXPECT_EQ(fs::symlink_status(entry).type(), before);
        if (!target.empty()) {
            EXPECT_EQ(fs::read_symlink(entry).string(), target);
        }
        fs::remove(entry);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(ports.path()), fs::directory_iterator()), 0);
}

// A simulator killed outright leaves its link behind; the next one recognises it by its marker and takes
// the name over. A running simulator's link, or a stale one the user has since replaced, is not touched.
TEST(SimProgram, TakesOverOnlyItsOwnStaleLink) {
    testsupport::PortsDir ports;
    const std::string entry = ports.entry(6);
    const std::vector<std::string> args = {"--ports", ports.path(), "--com", "6", "--still"};
    SimProgram first(args);
    const std::string firstTty = first.lines(1);
    ASSERT_FALSE(firstTty.empty());
    ASSERT_TRUE(present(entry));
    {
        SimProgram second(args);
        EXPECT_EQ(second.end(), 1);
        EXPECT_EQ(second.errors(),
                  "pelimorvant-sim: " + entry + " belongs to a simulator that is still running (process " +
                      std::to_string(first.pid()) + "); stop it or use another port number\n");
    }
    EXPECT_EQ(fs::read_symlink(entry).string() + "\n", firstTty);

    EXPECT_EQ(first.end(SIGKILL), 128 + SIGKILL);
    ASSERT_TRUE(present(entry)) << "a killed simulator cannot remove its link";
    {
        SimProgram third(args);
        const std::string printed = third.lines(2);
        const auto newline = printed.find('\n');
        ASSERT_NE(newline, std::string::npos) << third.errors();
        EXPECT_EQ(printed.substr(newline + 1), entry + "\n");
        EXPECT_EQ(fs::read_symlink(entry).string(), printed.substr(0, newline));
        EXPECT_EQ(third.end(SIGKILL), 128 + SIGKILL);
    }

    // The user has put a link of their own in the stale one's place.
    fs::remove(entry);
    fs::create_symlink("/dev/ttyUSB0", entry);
    SimProgram fourth(args);
    EXPECT_EQ(fourth.end(), 1);
    EXPECT_NE(fourth.errors().find(entry + " exists and was not made by a simulator"), std::string::npos);
    EXPECT_EQ(fs::read_symlink(entry).string(), "/dev/ttyUSB0");
}

// The library the tests start simulators with keeps to the same rule, and on stop leaves a link that the
// user put in place of its own.
TEST(LineLink, NeverTakesOrRemovesTheUsersLink) {
    testsupport::PortsDir ports;
    const std::string entry = ports.entry(2);
    fs::create_symlink("/dev/ttyUSB0", entry);
    sim::LineLink link;
    errno = 0;
    EXPECT_FALSE(sim::makeLineLink(ports.path(), 2, "/dev/pts/98", link));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(fs::read_symlink(entry).string(), "/dev/ttyUSB0");

    fs::remove(entry);
    ASSERT_TRUE(sim::makeLineLink(ports.path(), 2, "/dev/pts/98", link));
    EXPECT_EQ(fs::read_symlink(entry).string(), "/dev/pts/98");
    EXPECT_TRUE(present(link.marker));
    fs::remove(entry);
    fs::create_symlink("/dev/ttyUSB0", entry);
    sim::removeLineLink(link);
    EXPECT_EQ(fs::read_symlink(entry).string(), "/dev/ttyUSB0");
    EXPECT_FALSE(present(link.marker));
}

}  // namespace
