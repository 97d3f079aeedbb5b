// The simulator as the tool meets it: through the real serial link (the shared fixture), under a COMn
// number of a ports directory, and as the program pelimorvant-sim that the demo starts.
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "serial/serial_port.h"
#include "sim/line_link.h"
#include "tests/sim/raw_tty.h"
#include "tests/support/child_process.h"
#include "tests/support/sim_fixture.h"

namespace {

namespace fs = std::filesystem;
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

// Unplugged, the device's link and node go away and the tool sees a hang-up; plugged in again, a new
// pty stands under the same COMn name and answers, with the settings it had.
TEST_F(SimOnComPort, UnplugAndPlugInAgainUnderTheSameName) {
    ASSERT_TRUE(port().Open(5));
    sim().update([](sim::DeviceModel& m) { m.resolution = 1; });
    const std::string firstTty = sim().ttyPath();
    EXPECT_FALSE(sim().plugIn()) << "plugged in already";

    sim().hangUp();
    EXPECT_FALSE(port().WaitForInput());
    EXPECT_TRUE(port().hungUp());
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_ports.entry(5))));
    EXPECT_FALSE(fs::exists(firstTty));
    port().Close();

    ASSERT_TRUE(sim().plugIn());
    EXPECT_FALSE(sim().hungUp());
    EXPECT_EQ(fs::read_symlink(m_ports.entry(5)).string(), sim().ttyPath());
    ASSERT_TRUE(port().Open(5)) << serial::describe(port().lastOpenError());
    port().SendData("\r?resolution\r", 13);
    ASSERT_TRUE(port().WaitForInput());
    char reply[serial::SerialPort::LINE_BUFFER_SIZE];
    port().ReadLine(reply);
    EXPECT_STREQ(reply, "1");

    // And again: the hang-up fault unplugs it as well.
    setFaults([](sim::Faults& f) { f.hangUpAfterCommands = 0; });
    EXPECT_TRUE(sim().hungUp());
    port().Close();
    ASSERT_TRUE(sim().plugIn());
    ASSERT_TRUE(port().Open(5));
}

// pelimorvant-sim as the demo runs it.
testsupport::Child simProgram(std::vector<std::string> args) {
    args.insert(args.begin(), PELI_SIM_PROGRAM);
    return testsupport::Child(args);
}

bool present(const std::string& path) {
    return fs::exists(fs::symlink_status(path));
}

// Runs pelimorvant-sim with a ports directory, talks to it through the link it prints, and stops it
// as the demo does.
TEST(SimProgram, ServesUntilTerminatedAndRemovesItsLink) {
    testsupport::PortsDir ports;
    testsupport::Child program = simProgram({"--ports", ports.path(), "--com", "4", "--still"});
    ASSERT_TRUE(program.started());
    // Two lines: the tty path, then the link.
    program.readLines(2);
    const std::string printed = program.out();
    const std::string link = ports.entry(4);
    const auto newline = printed.find('\n');
    ASSERT_NE(newline, std::string::npos) << printed;
    EXPECT_EQ(printed.substr(newline + 1), link + "\n");
    EXPECT_EQ(fs::read_symlink(link).string(), printed.substr(0, newline));
    {
        simtest::RawTty tty(link);
        EXPECT_EQ(tty.ask("\r?pos\r"), "0.000000 0.000000 0.000000\r");
    }
    EXPECT_EQ(program.wait(SIGTERM), 0);
    EXPECT_FALSE(present(link));
    EXPECT_EQ(fs::directory_iterator(ports.path()), fs::directory_iterator()) << "the marker stays behind";
}

// SIGUSR1 unplugs the program's device, SIGUSR2 plugs it in again; each says so on a line.
TEST(SimProgram, SignalsUnplugAndPlugIn) {
    testsupport::PortsDir ports;
    testsupport::Child program = simProgram({"--ports", ports.path(), "--com", "2", "--still"});
    program.readLines(2);
    const std::string link = ports.entry(2);
    ASSERT_TRUE(present(link)) << program.err();

    ASSERT_EQ(::kill(program.pid(), SIGUSR1), 0);
    program.readLines(3);
    EXPECT_EQ(program.out().substr(program.out().rfind('\n', program.out().size() - 2) + 1), "unplugged\n");
    EXPECT_FALSE(present(link));

    ASSERT_EQ(::kill(program.pid(), SIGUSR2), 0);
    program.readLines(4);
    const std::string out = program.out();
    const std::string newTty = out.substr(out.rfind('\n', out.size() - 2) + 1);
    ASSERT_TRUE(present(link));
    EXPECT_EQ(fs::read_symlink(link).string() + "\n", newTty);
    {
        simtest::RawTty tty(link);
        EXPECT_EQ(tty.ask("\r?pos\r"), "0.000000 0.000000 0.000000\r");
    }
    EXPECT_EQ(program.wait(SIGTERM), 0);
    EXPECT_FALSE(present(link));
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
        testsupport::Child program = simProgram({"--ports", ports.path(), "--com", "3"});
        EXPECT_EQ(program.wait(), 1);
        EXPECT_EQ(program.out(), "");
        EXPECT_EQ(program.err(), "pelimorvant-sim: " + entry +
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
    testsupport::Child first = simProgram(args);
    first.readLines(1);
    const std::string firstTty = first.out().substr(0, first.out().find('\n') + 1);
    ASSERT_FALSE(firstTty.empty());
    ASSERT_TRUE(present(entry));
    {
        testsupport::Child second = simProgram(args);
        EXPECT_EQ(second.wait(), 1);
        EXPECT_EQ(second.err(), "pelimorvant-sim: " + entry +
                                    " belongs to a simulator that is still running (process " +
                                    std::to_string(first.pid()) + "); stop it or use another port number\n");
    }
    EXPECT_EQ(fs::read_symlink(entry).string() + "\n", firstTty);

    EXPECT_EQ(first.wait(SIGKILL), 128 + SIGKILL);
    ASSERT_TRUE(present(entry)) << "a killed simulator cannot remove its link";
    {
        testsupport::Child third = simProgram(args);
        third.readLines(2);
        const std::string printed = third.out();
        const auto newline = printed.find('\n');
        ASSERT_NE(newline, std::string::npos) << third.err();
        EXPECT_EQ(printed.substr(newline + 1), entry + "\n");
        EXPECT_EQ(fs::read_symlink(entry).string(), printed.substr(0, newline));
        EXPECT_EQ(third.wait(SIGKILL), 128 + SIGKILL);
    }

    // The user has put a link of their own in the stale one's place.
    fs::remove(entry);
    fs::create_symlink("/dev/ttyUSB0", entry);
    testsupport::Child fourth = simProgram(args);
    EXPECT_EQ(fourth.wait(), 1);
    EXPECT_NE(fourth.err().find(entry + " exists and was not made by a simulator"), std::string::npos);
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
