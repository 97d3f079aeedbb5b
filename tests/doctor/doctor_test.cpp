// The doctor against fixture trees: one fixture per cause, each asserting the finding a user would read
// (severity, the names and numbers in the explanation, the fix).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>

#include "doctor/doctor.h"
#include "tests/doctor/fake_system.h"
#include "tests/support/ordinary_user.h"

namespace {

using doctor_test::FakeSystem;
using doctor::Cause;
using doctor::Finding;
using doctor::Severity;

// Returns the first finding with the given cause, or null when there is none. The pointer leads
// into the vector passed in, so that vector has to be a named local that outlives it; a pointer
// into the temporary result of a call would dangle.
const Finding* findCause(const std::vector<Finding>& findings, Cause cause) {
    const auto it =
        std::find_if(findings.begin(), findings.end(), [&](const Finding& f) { return f.cause == cause; });
    return it == findings.end() ? nullptr : &*it;
}

// Streamed into the assertions, so that a failing one shows everything the doctor found and not
// just the value that differed.
std::string report(const std::vector<Finding>& findings) {
    return doctor::formatReport(findings);
}

// A healthy FTDI adapter on COM1 for alice, who has the device's group.
struct HealthyFtdi : ::testing::Test {
    // GoogleTest builds a new fixture object for each test, so what one test adds to this tree or
    // changes in the options is not seen by the next.
    FakeSystem sys;
    doctor::Options opt;
    void SetUp() override {
        // The same gid stands in the group file and in the user's active groups in the options
        // below. Both must agree for a healthy result: listed in the file but not active gives
        // GroupNotActive, as the permission tests show.
        sys.file("/etc/group", "root:x:0:\ndialout:x:" + std::to_string(FakeSystem::nodeGid()) + ":alice\n");
        // The trailing 1 is the latency timer value that keeps this adapter healthy; tests that
        // pass 16 in its place get a LatencyTimer finding.
        sys.usbAdapter("ttyUSB0", "0403", "6001", "ftdi_sio", "1-1", 1);
        opt = sys.options({{1, "/dev/ttyUSB0"}}, {FakeSystem::nodeGid()});
    }
};

TEST_F(HealthyFtdi, SaysSoWithDriverAndUsbId) {
    const auto findings = doctor::examinePort(1, opt);
    // Healthy comes alone here, so a stray hint about an adapter in good order fails the test too.
    ASSERT_EQ(findings.size(), 1u) << report(findings);
    EXPECT_EQ(findings[0].severity, Severity::Ok);
    EXPECT_EQ(findings[0].cause, Cause::Healthy);
    EXPECT_EQ(findings[0].portNumber, 1);
    EXPECT_NE(findings[0].explanation.find("COM1 (/dev/ttyUSB0)"), std::string::npos);
    EXPECT_NE(findings[0].explanation.find("ftdi_sio, USB id 0403:6001"), std::string::npos);
}

TEST_F(HealthyFtdi, ReachedThroughALinkOfDevSerial) {
    // The target is relative, as udev writes it: from /dev/serial/by-id, two levels up is /dev,
    // which gives /dev/ttyUSB0. The doctor has to resolve it against the directory of the link to
    // arrive at the adapter of the fixture.
    sys.link("/dev/serial/by-id/usb-FTDI_FT232R-if00-port0", "../../ttyUSB0");
    const auto findings =
        doctor::examineDevice("/dev/serial/by-id/usb-FTDI_FT232R-if00-port0", 0, opt);
    ASSERT_EQ(findings.size(), 1u) << report(findings);
    EXPECT_EQ(findings[0].cause, Cause::Healthy);
}

TEST_F(HealthyFtdi, LatencyTimerOfSixteenMilliseconds) {
    // Replaces the value that SetUp gave the adapter. The trailing newline is there as in the real
    // sysfs file, and the explanation must still read "16 ms".
    sys.file("/sys/bus/usb-serial/devices/ttyUSB0/latency_timer", "16\n");
    const auto findings = doctor::examinePort(1, opt);
    const Finding* f = findCause(findings, Cause::LatencyTimer);
    ASSERT_NE(f, nullptr) << report(findings);
    EXPECT_EQ(f->severity, Severity::Warning);
    EXPECT_NE(f->explanation.find("16 ms"), std::string::npos);
    // rfind with position 0 can match only at the start, so this is a prefix test; the fix may go
    // on after the command. The same idiom is used in the tests below.
    EXPECT_EQ(f->fix.rfind("echo 1 | sudo tee /sys/bus/usb-serial/devices/ttyUSB0/latency_timer", 0), 0u)
        << f->fix;
    // A warning takes the place of the Healthy finding; the two are not reported together.
    EXPECT_EQ(findCause(findings, Cause::Healthy), nullptr);
}

TEST_F(HealthyFtdi, HeldOpenByAnotherProgram) {
    sys.process(1234, "minicom");
    // Only descriptor 3 of minicom leads to the port. Its terminal on descriptor 0, and bash on
    // the neighbouring ttyUSB1, are decoys: a loose comparison of paths would add a finding or
    // name the wrong program.
    sys.openFile(1234, 0, "/dev/pts/2");
    sys.openFile(1234, 3, "/dev/ttyUSB0");
    sys.process(99, "bash");
    sys.openFile(99, 0, "/dev/ttyUSB1");
    const auto findings = doctor::examinePort(1, opt);
    ASSERT_EQ(findings.size(), 1u) << report(findings);
    EXPECT_EQ(findings[0].cause, Cause::HeldByProcess);
    EXPECT_EQ(findings[0].severity, Severity::Error);
    EXPECT_NE(findings[0].explanation.find("held by minicom (pid 1234), which has it open"),
              std::string::npos);
    EXPECT_EQ(findings[0].fix, "quit minicom, or end it with: kill 1234");
}

TEST_F(HealthyFtdi, LockedByAnotherProgramSeenInProcLocks) {
    sys.process(777, "picocom");
    sys.process(778, "cat");
    // Three entries of which one counts: picocom holds the lock, cat (the entry with true) waits
    // for that same lock, and process 5 locks a different file. No process has the port among its
    // open files here, so the holder can be found through this table alone, which is why the text
    // says "locks it" and not "has it open".
    sys.file("/proc/locks", sys.lockLine(1, 777, "/dev/ttyUSB0") +
                                sys.lockLine(1, 778, "/dev/ttyUSB0", true) +
                                sys.lockLine(2, 5, "/etc/group"));
    const auto findings = doctor::examinePort(1, opt);
    ASSERT_EQ(findings.size(), 1u) << report(findings);  // the waiting process and other files do not count
    EXPECT_NE(findings[0].explanation.find("held by picocom (pid 777), which locks it"), std::string::npos);
}

TEST_F(HealthyFtdi, ThisProgramIsNamedAsSuch) {
    sys.process(4321, "pelimorvant-cli");
    sys.openFile(4321, 5, "/dev/ttyUSB0");
    // The fixture's process becomes "this program" by having its pid set here, before the
    // examination. The advice changes with it: a user should disconnect, not be told to kill the
    // program they are using.
    opt.selfPid = 4321;
    const auto findings = doctor::examinePort(1, opt);
    ASSERT_NE(findCause(findings, Cause::HeldByProcess), nullptr) << report(findings);
    EXPECT_NE(findings[0].explanation.find("held by this program"), std::string::npos);
    EXPECT_EQ(findings[0].fix, "disconnect in this program first");
}

// Terminal programs mark a port as taken with a lock file; its owner is named, whether or not it has
// the port open too, and a lock whose owner is gone is reported as the leftover it is.
TEST_F(HealthyFtdi, LockFileOfAnotherProgram) {
    opt.lockDir = "/run/lock";
    sys.process(1234, "minicom");
    // The lock file is named LCK.. plus the name of the node, and holds the pid padded with spaces
    // to ten characters, here six spaces and 1234. The reader has to skip the padding.
    sys.file("/run/lock/LCK..ttyUSB0", "      1234\n");
    auto findings = doctor::examinePort(1, opt);
    ASSERT_EQ(findings.size(), 1u) << report(findings);
    EXPECT_EQ(findings[0].cause, Cause::HeldByProcess);
    EXPECT_NE(
        findings[0].explanation.find(
            "held by minicom (pid 1234), which marks it as taken with the lock file /run/lock/LCK..ttyUSB0"),
        std::string::npos)
        << report(findings);
    EXPECT_EQ(findings[0].fix, "quit minicom, or end it with: kill 1234");

    // The same process now shows up twice, by its open descriptor and by its lock file. It must
    // stay one finding, with the open port as the main statement and the lock file in brackets.
    sys.openFile(1234, 3, "/dev/ttyUSB0");
    findings = doctor::examinePort(1, opt);
    ASSERT_EQ(findings.size(), 1u) << report(findings);
    EXPECT_NE(findings[0].explanation.find("which has it open (lock file /run/lock/LCK..ttyUSB0)"),
              std::string::npos)
        << report(findings);
}

TEST_F(HealthyFtdi, StaleLockFile) {
    opt.lockDir = "/run/lock";
    // Two ways for a lock file to have no living owner: 4242 is a well-formed pid for which the
    // fixture has no process, and the second text holds no pid at all. Each needs its own wording.
    const struct {
        const char* text;
        const char* named;
    } cases[] = {{"      4242\n", "names process 4242, which no longer runs"},
                 {"garbage\n", "names no process"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Both cases write to the same path, so the second text replaces the first and just one
        // lock file exists at a time.
        sys.file("/run/lock/LCK..ttyUSB0", c.text);
        const auto findings = doctor::examinePort(1, opt);
        const Finding* f = findCause(findings, Cause::StaleLockFile);
        ASSERT_NE(f, nullptr) << report(findings);
        EXPECT_EQ(f->severity, Severity::Info);
        EXPECT_NE(f->explanation.find(c.named), std::string::npos) << f->explanation;
        EXPECT_EQ(f->fix, "sudo rm /run/lock/LCK..ttyUSB0");
        // A leftover lock must not turn into a claim that somebody holds the port, since there is
        // no program to quit or kill.
        EXPECT_EQ(findCause(findings, Cause::HeldByProcess), nullptr) << report(findings);
    }
}

TEST_F(HealthyFtdi, ModemManagerWithoutIgnoreRule) {
    // The process runs but has no descriptor on the port, so this is a warning about what it may
    // do, not a finding that the port is held.
    sys.process(812, "ModemManager");
    const auto findings = doctor::examinePort(1, opt);
    const Finding* f = findCause(findings, Cause::ModemManager);
    ASSERT_NE(f, nullptr) << report(findings);
    EXPECT_EQ(f->severity, Severity::Warning);
    EXPECT_NE(f->explanation.find("0403:6001"), std::string::npos);
    // The suggested rule carries the ids of this very adapter. Note the operators: == compares,
    // while the single = before "1" sets the variable, and that setting is what ModemManager looks
    // for.
    EXPECT_NE(
        f->fix.find("ATTRS{idVendor}==\"0403\", ATTRS{idProduct}==\"6001\", ENV{ID_MM_DEVICE_IGNORE}=\"1\""),
        std::string::npos)
        << f->fix;
}

TEST_F(HealthyFtdi, ModemManagerHoldingThePortGetsTheRuleAsFix) {
    sys.process(812, "ModemManager");
    sys.openFile(812, 11, "/dev/ttyUSB0");
    const auto findings = doctor::examinePort(1, opt);
    const Finding* held = findCause(findings, Cause::HeldByProcess);
    ASSERT_NE(held, nullptr) << report(findings);
    // Killing ModemManager would help only until it is started again, so the usual "quit or kill"
    // advice gives way to the udev rule that keeps it off the port.
    EXPECT_NE(held->fix.find("ENV{ID_MM_DEVICE_IGNORE}=\"1\""), std::string::npos);
    EXPECT_EQ(findCause(findings, Cause::ModemManager), nullptr) << "reported once";
}

// Which rule files keep ModemManager away from the FTDI adapter.
TEST_F(HealthyFtdi, ModemManagerIgnoreRules) {
    sys.process(812, "ModemManager");
    // One set of rule files and whether the warning must remain with them; what is printed when
    // the case fails.
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;  // path -> content ("->x" makes a link to x)
        bool warned;
    };
    // A rule quiets the warning only if it sets the variable and all its conditions fit 0403:6001
    // on ftdi_sio. The product pattern 60* fits 6001, and the backslash joins two lines into one
    // rule. In the masking case the file in /etc has the same name as the one in /lib and so
    // replaces it; as it leads to /dev/null, no rule is left.
    const Case cases[] = {
        {"rule for the vendor",
         {{"/etc/udev/rules.d/70-x.rules", "ATTRS{idVendor}==\"0403\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n"}},
         false},
        {"rule for every tty",
         {{"/lib/udev/rules.d/70-x.rules", "SUBSYSTEM==\"tty\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n"}},
         false},
        {"rule for vendor and product, split over two lines",
         {{"/usr/lib/udev/rules.d/77-mm.rules",
           "ATTRS{idVendor}==\"0403\", \\\n ATTRS{idProduct}==\"60*\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n"}},
         false},
        {"rule for another vendor",
         {{"/etc/udev/rules.d/70-x.rules", "ATTRS{idVendor}==\"10c4\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n"}},
         true},
        {"rule for another driver",
         {{"/etc/udev/rules.d/70-x.rules", "DRIVERS==\"cdc_acm\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n"}},
         true},
        {"a test of the variable, not a setting",
         {{"/etc/udev/rules.d/70-x.rules", "ENV{ID_MM_DEVICE_IGNORE}==\"1\", GOTO=\"end\"\n"}},
         true},
        {"commented out",
         {{"/etc/udev/rules.d/70-x.rules", "# ATTRS{idVendor}==\"0403\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n"}},
         true},
        {"excluded by !=",
         {{"/etc/udev/rules.d/70-x.rules", "ATTRS{idVendor}!=\"0403\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n"}},
         true},
        {"masked by a link to /dev/null in /etc",
         {{"/lib/udev/rules.d/70-x.rules", "ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n"},
          {"/etc/udev/rules.d/70-x.rules", "->/dev/null"}},
         true},
        {"not a .rules file",
         {{"/etc/udev/rules.d/70-x.rules.bak", "ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n"}},
         true},
    };
    for (const Case& c : cases) {
        // Each case gets a tree of its own, because a rule file left over from an earlier case
        // would quiet the warning in the later ones.
        FakeSystem one;
        one.file("/etc/group", "dialout:x:" + std::to_string(FakeSystem::nodeGid()) + ":alice\n");
        one.usbAdapter("ttyUSB0", "0403", "6001", "ftdi_sio");
        one.process(812, "ModemManager");
        for (const auto& [path, content] : c.files) {
            // Dropping the two characters of the marker leaves the target: "->/dev/null" becomes a
            // link to /dev/null.
            if (content.starts_with("->")) {
                one.link(path, content.substr(2));
            } else {
                one.file(path, content);
            }
        }
        const auto findings =
            doctor::examinePort(1, one.options({{1, "/dev/ttyUSB0"}}, {FakeSystem::nodeGid()}));
        // Checked in both directions: a missing warning fails the cases marked true, and a
        // needless one fails those marked false.
        EXPECT_EQ(findCause(findings, Cause::ModemManager) != nullptr, c.warned) << c.what << "\n"
                                                                                 << report(findings);
    }
}

// The udev rules example that the package installs keeps ModemManager away from the adapters it names.
TEST(DoctorUdevExample, QuietsModemManagerForTheAdaptersItNames) {
    // Reads the rules file from the source tree itself, not a copy in the test, so an edit that
    // drops an adapter from it is noticed here.
    std::ifstream in(std::string(PELI_SOURCE_DIR) + "/res/linux/60-pelimorvant-serial.rules");
    const std::string example{std::istreambuf_iterator<char>(in), {}};
    // A file that cannot be opened also reads as empty, so this stops the test with a clear reason
    // instead of a failure for each adapter.
    ASSERT_FALSE(example.empty());
    // The last adapter is the counterexample: the example file does not name 1234:5678, so its
    // warning must stay. Without it, a rule that matched every serial device would pass as well.
    const struct {
        const char* name;
        const char* vid;
        const char* pid;
        const char* driver;
        bool warned;
    } adapters[] = {
        {"ttyUSB0", "0403", "6001", "ftdi_sio", false},
        {"ttyUSB0", "0403", "6015", "ftdi_sio", false},
        {"ttyUSB0", "10c4", "ea60", "cp210x", false},
        {"ttyUSB0", "1a86", "7523", "ch341-uart", false},
        {"ttyUSB0", "067b", "2303", "pl2303", false},
        {"ttyACM0", "2341", "0043", "cdc_acm", false},
        {"ttyUSB0", "1234", "5678", "usbserial_generic", true},
    };
    for (const auto& a : adapters) {
        FakeSystem sys;
        sys.file("/etc/udev/rules.d/60-pelimorvant-serial.rules", example);
        sys.file("/etc/group", "dialout:x:" + std::to_string(FakeSystem::nodeGid()) + ":alice\n");
        sys.usbAdapter(a.name, a.vid, a.pid, a.driver);
        sys.process(812, "ModemManager");
        const auto findings = doctor::examinePort(
            1, sys.options({{1, std::string("/dev/") + a.name}}, {FakeSystem::nodeGid()}));
        EXPECT_EQ(findCause(findings, Cause::ModemManager) != nullptr, a.warned)
            << a.vid << ":" << a.pid << "\n"
            << report(findings);
    }
}

TEST(DoctorPermission, NotInTheGroupOfTheNode) {
    FakeSystem sys;
    // The group of the node exists but lists only bob, and the options below give alice no active
    // group, so neither the file nor the session lets her in.
    sys.file("/etc/group", "dialout:x:" + std::to_string(FakeSystem::nodeGid()) + ":bob\n");
    sys.usbAdapter("ttyUSB0", "10c4", "ea60", "cp210x");
    const auto findings = doctor::examinePort(1, sys.options({{1, "/dev/ttyUSB0"}}));
    const Finding* f = findCause(findings, Cause::NotInGroup);
    ASSERT_NE(f, nullptr) << report(findings);
    EXPECT_EQ(findings[0].cause, Cause::NotInGroup) << "errors first";
    // The mode string and the group name come from the node and the group file, so the user can
    // compare them with what ls -l prints.
    EXPECT_NE(f->explanation.find("alice may not open COM1 (/dev/ttyUSB0) (-rw-rw----, group dialout)"),
              std::string::npos)
        << f->explanation;
    EXPECT_EQ(f->fix, "sudo usermod -aG dialout alice, then log out and back in");
}

// In the group by /etc/group or as primary group, but the login session predates it.
TEST(DoctorPermission, InTheGroupButNotLoggedInAgain) {
    const std::string gid = std::to_string(FakeSystem::nodeGid());
    // Two ways to belong to a group: listed as a member in /etc/group, or having its gid as the
    // primary group, the fourth field of /etc/passwd. In the second case the member list is empty,
    // so a check of /etc/group alone would wrongly report NotInGroup.
    for (const auto& [group, passwd] :
         {std::pair<std::string, std::string>{"dialout:x:" + gid + ":bob,alice\n", ""},
          {"dialout:x:" + gid + ":\n", "alice:x:1000:" + gid + ":Alice:/home/alice:/bin/bash\n"}}) {
        FakeSystem sys;
        sys.file("/etc/group", group);
        sys.append("/etc/passwd", passwd);
        sys.usbAdapter("ttyACM0", "2341", "0043", "cdc_acm");
        // No gids are passed, which stands for a login session that began before alice joined the
        // group.
        const auto findings = doctor::examinePort(1, sys.options({{1, "/dev/ttyACM0"}}));
        const Finding* f = findCause(findings, Cause::GroupNotActive);
        ASSERT_NE(f, nullptr) << report(findings);
        EXPECT_NE(f->explanation.find("alice is in group dialout"), std::string::npos);
        EXPECT_NE(f->fix.find("log out and back in"), std::string::npos);
        // Adding her to the group again would change nothing, so the finding that suggests usermod
        // must not appear.
        EXPECT_EQ(findCause(findings, Cause::NotInGroup), nullptr);
    }
}

TEST(DoctorPermission, NoGroupMayOpenIt) {
    FakeSystem sys;
    sys.file("/etc/group", "dialout:x:" + std::to_string(FakeSystem::nodeGid()) + ":alice\n");
    sys.usbAdapter("ttyUSB0", "1a86", "7523", "ch341-uart");
    sys.onboardPort("ttyS0");
    // With mode 0600 the group bits are gone, so alice's membership, though active in the options,
    // does not help. The finding must therefore blame the node and not send her to usermod.
    doctor_test::fs::permissions(sys.host("/dev/ttyUSB0"), doctor_test::fs::perms(0600));
    doctor_test::fs::permissions(sys.host("/dev/ttyS0"), doctor_test::fs::perms(0600));
    const auto opt = sys.options({{1, "/dev/ttyUSB0"}, {2, "/dev/ttyS0"}}, {FakeSystem::nodeGid()});

    const auto usb = doctor::examinePort(1, opt);
    const Finding* f = findCause(usb, Cause::NoPermission);
    ASSERT_NE(f, nullptr) << report(usb);
    // The node of a USB adapter is created anew at each plug-in, so a chmod would not last; the
    // fix installs a udev rule instead. The directory the rules file is copied from is left out of
    // the comparison, which is why the command is checked in two pieces.
    EXPECT_NE(f->fix.find("sudo cp "), std::string::npos);
    EXPECT_NE(f->fix.find("60-pelimorvant-serial.rules /etc/udev/rules.d/"), std::string::npos) << f->fix;

    const auto onboard = doctor::examinePort(2, opt);
    f = findCause(onboard, Cause::NoPermission);
    ASSERT_NE(f, nullptr) << report(onboard);
    // An onboard port gets direct commands for its node. They name the group dialout, which is
    // looked up from the gid.
    EXPECT_EQ(f->fix.rfind("sudo chgrp dialout /dev/ttyS0 && sudo chmod 660 /dev/ttyS0", 0), 0u) << f->fix;
}

TEST(DoctorPermission, RootMayOpenAnything) {
    FakeSystem sys;
    sys.usbAdapter("ttyUSB0", "0403", "6001", "ftdi_sio");
    doctor_test::fs::permissions(sys.host("/dev/ttyUSB0"), doctor_test::fs::perms(0600));
    auto opt = sys.options({{1, "/dev/ttyUSB0"}});
    // The uid in the options decides, not that of the process running the test. With uid 0 the
    // 0600 node and the missing group entry no longer matter.
    opt.user.uid = 0;
    EXPECT_EQ(doctor::examinePort(1, opt)[0].cause, Cause::Healthy);
}

TEST(DoctorNode, MissingNotSerialOrWithoutUart) {
    FakeSystem sys;
    sys.file("/etc/group", "dialout:x:" + std::to_string(FakeSystem::nodeGid()) + ":alice\n");
    sys.node("/dev/sda");
    // The second argument 0 marks a port with no UART; the working onboard ports further down pass
    // 4. The node itself exists, so the test shows that its presence is not enough.
    sys.onboardPort("ttyS3", 0);
    sys.dir("/ports");
    sys.link("/ports/COM4", "/dev/pts/9");
    // Port 1 names a node that was never created, and port 4 a link whose target is missing. Both
    // are NodeMissing, but the second text must name the target, as the link itself is there.
    const auto opt =
        sys.options({{1, "/dev/ttyUSB3"}, {2, "/dev/sda"}, {3, "/dev/ttyS3"}, {4, "/ports/COM4"}},
                    {FakeSystem::nodeGid()});
    const struct {
        int port;
        Cause cause;
        const char* text;
    } cases[] = {
        {1, Cause::NodeMissing, "COM1 (/dev/ttyUSB3): /dev/ttyUSB3 does not exist"},
        {2, Cause::NotSerial, "COM2 (/dev/sda) is no serial device"},
        {3, Cause::NoUart, "COM3 (/dev/ttyS3) has no UART behind it"},
        {4, Cause::NodeMissing, "COM4 (/ports/COM4): the link leads to /dev/pts/9, which does not exist"},
    };
    for (const auto& c : cases) {
        const auto findings = doctor::examinePort(c.port, opt);
        // A node that cannot work as a port gets this one finding, without further remarks on
        // permissions or latency that would distract from it.
        ASSERT_EQ(findings.size(), 1u) << c.text << "\n" << report(findings);
        EXPECT_EQ(findings[0].cause, c.cause) << c.text;
        EXPECT_EQ(findings[0].severity, Severity::Error);
        EXPECT_EQ(findings[0].explanation.rfind(c.text, 0), 0u) << findings[0].explanation;
        EXPECT_FALSE(findings[0].fix.empty());
    }
}

TEST(DoctorNode, PseudoTerminalOfTheSimulatorIsFine) {
    FakeSystem sys;
    // Mode 0620 lets the owner read and write but the group only write, so a serial link, which
    // needs both, is open to the owner alone.
    sys.node("/dev/pts/5", doctor_test::fs::perms(0620));
    sys.link("/ports/COM1", "/dev/pts/5");
    const auto opt = sys.options({{1, "/ports/COM1"}});
    // The copy gets the uid of the test process, which created the node and so owns it; opt keeps
    // the default user alice. The two examinations differ in the user only.
    auto o = opt;
    o.user.uid = static_cast<unsigned>(::geteuid());  // the owner, as when the user started the simulator
    EXPECT_EQ(doctor::examinePort(1, o)[0].cause, Cause::Healthy);
    const auto other = doctor::examinePort(1, opt);
    ASSERT_EQ(other[0].cause, Cause::NoPermission) << report(other);
    // The fix names the target /dev/pts/5 and not the link, and suggests starting the program as
    // alice: the node belongs to whoever created it, so group membership is no remedy.
    EXPECT_EQ(other[0].fix, "run the program that created /dev/pts/5 as alice");
}

// The simulator holds both ends of its pseudo-terminal; only other programs on the line count.
TEST(DoctorNode, TheProgramAtTheOtherEndOfAPseudoTerminalIsNoHolder) {
    FakeSystem sys;
    // Open to everybody, so that no permission finding can mix with the one about the holder.
    sys.node("/dev/pts/5", doctor_test::fs::perms(0666));
    sys.node("/dev/ptmx", doctor_test::fs::perms(0666));
    sys.link("/ports/COM1", "/dev/pts/5");
    sys.process(500, "pelimorvant-sim");
    sys.openFile(500, 3, "/dev/ptmx");
    // The tty-index line ties an open /dev/ptmx to its line: index 5 is the other end of
    // /dev/pts/5. Process 500 therefore owns both ends and is left out, although it has the port
    // open as well.
    sys.file("/proc/500/fdinfo/3", "pos:\t0\nflags:\t02\ntty-index:\t5\n");
    sys.openFile(500, 4, "/dev/pts/5");
    sys.process(501, "other-sim");
    sys.openFile(501, 3, "/dev/ptmx");
    // Index 6 belongs to another pseudo-terminal. Process 501 also has a ptmx open, but not the
    // one of this line, so its descriptor on /dev/pts/5 makes it a holder.
    sys.file("/proc/501/fdinfo/3", "tty-index:\t6\n");
    sys.openFile(501, 4, "/dev/pts/5");
    const auto findings = doctor::examinePort(1, sys.options({{1, "/ports/COM1"}}));
    ASSERT_EQ(findings.size(), 1u) << report(findings);
    EXPECT_NE(findings[0].explanation.find("held by other-sim (pid 501)"), std::string::npos)
        << report(findings);
}

TEST(DoctorNode, LowLatencyFlagOfAnOnboardPort) {
    FakeSystem sys;
    sys.file("/etc/group", "dialout:x:" + std::to_string(FakeSystem::nodeGid()) + ":alice\n");
    // The two flag words differ only in the bit 0x2000, so that bit alone must account for the
    // different results of the two ports.
    sys.onboardPort("ttyS0", 4, "0x10000000");
    sys.onboardPort("ttyS1", 4, "0x10002000");
    const auto opt = sys.options({{1, "/dev/ttyS0"}, {2, "/dev/ttyS1"}}, {FakeSystem::nodeGid()});
    const auto off = doctor::examinePort(1, opt);
    // This finding is only informative, so it stands after Healthy and does not replace it, unlike
    // the latency warning of the USB adapter.
    ASSERT_EQ(off.size(), 2u) << report(off);
    EXPECT_EQ(off[0].cause, Cause::Healthy);
    EXPECT_EQ(off[1].cause, Cause::LowLatencyOff);
    EXPECT_EQ(off[1].severity, Severity::Info);
    EXPECT_EQ(off[1].fix, "sudo setserial /dev/ttyS0 low_latency (package setserial)");
    EXPECT_EQ(doctor::examinePort(2, opt).size(), 1u);
}

// Rules that claim 1a86:7523 and 10c4:ea60 but not 0403:6001. The ids stand in upper case in the
// comment lines and in lower case in the PRODUCT matches, while sysfs gives them in lower case.
const char* const BRLTTY_RULES =
    "SUBSYSTEM==\"usb\", KERNEL!=\"*:*\", GOTO=\"brltty_usb_begin\"\n"
    "GOTO=\"brltty_device_end\"\n"
    "LABEL=\"brltty_usb_begin\"\n"
    "# Device: 1A86:7523\n"
    "ENV{PRODUCT}==\"1a86/7523/*\", ENV{BRLTTY_BRAILLE_DRIVER}=\"bm\", GOTO=\"brltty_usb_run\"\n"
    "# Device: 10C4:EA60\n"
    "ENV{PRODUCT}==\"10c4/ea60/*\", ENV{BRLTTY_BRAILLE_DRIVER}=\"sk\", GOTO=\"brltty_usb_run\"\n";

TEST(DoctorBrltty, ClaimsTheAdapterOfAPort) {
    FakeSystem sys;
    sys.file("/etc/group", "dialout:x:" + std::to_string(FakeSystem::nodeGid()) + ":alice\n");
    sys.file("/lib/udev/rules.d/85-brltty.rules", BRLTTY_RULES);
    sys.usbAdapter("ttyUSB0", "1a86", "7523", "ch341-uart");
    // The second adapter sits on another USB path, 1-2, and has an id the rules do not list. It
    // shows that the mere presence of the rules file is no finding.
    sys.usbAdapter("ttyUSB1", "0403", "6001", "ftdi_sio", "1-2");
    const auto opt = sys.options({{1, "/dev/ttyUSB0"}, {2, "/dev/ttyUSB1"}}, {FakeSystem::nodeGid()});
    const auto claimed = doctor::examinePort(1, opt);
    const Finding* f = findCause(claimed, Cause::Brltty);
    ASSERT_NE(f, nullptr) << report(claimed);
    EXPECT_EQ(f->severity, Severity::Warning);
    EXPECT_NE(f->explanation.find("(85-brltty.rules) claim the USB id 1a86:7523 of COM1"), std::string::npos);
    EXPECT_NE(f->fix.find("sudo apt-get remove brltty"), std::string::npos);
    EXPECT_NE(f->fix.find("sudo ln -s /dev/null /etc/udev/rules.d/85-brltty.rules"), std::string::npos);
    EXPECT_EQ(doctor::examinePort(2, opt)[0].cause, Cause::Healthy);

    // This carries out the second fix checked above: the link in /etc has the same file name as
    // the rules in /lib, so it takes their place and the port is healthy again.
    sys.link("/etc/udev/rules.d/85-brltty.rules", "/dev/null");  // masked
    EXPECT_EQ(doctor::examinePort(1, opt)[0].cause, Cause::Healthy);
}

// brltty took the CP210x: the USB device is there, its port is not.
TEST(DoctorBrltty, TookTheAdapterSoThePortIsGone) {
    FakeSystem sys;
    sys.file("/usr/lib/udev/rules.d/85-brltty.rules", BRLTTY_RULES);
    // A USB device without a tty of its own, as is left when its driver has been detached. The
    // onboard port below is the only port mapped, so COM2 has nothing behind it.
    sys.usbDevice("1-3", "10c4", "ea60");
    sys.onboardPort("ttyS0");
    const auto opt = sys.options({{1, "/dev/ttyS0"}});

    const auto named = doctor::examinePort(2, opt);
    ASSERT_EQ(named.size(), 2u) << report(named);
    EXPECT_EQ(named[0].cause, Cause::NoSuchPort);
    EXPECT_NE(named[0].explanation.find("COM2 has no device; the ports found are COM1"), std::string::npos);
    EXPECT_EQ(named[0].fix.rfind("choose COM1, or plug", 0), 0u) << named[0].fix;
    EXPECT_EQ(named[1].cause, Cause::Brltty);
    // An error here, but a warning in the test above: there the port still worked, here it is
    // gone.
    EXPECT_EQ(named[1].severity, Severity::Error);
    EXPECT_NE(named[1].explanation.find("the USB device 10c4:ea60 has no serial port"), std::string::npos);

    // The missing adapter belongs to no port, so a check of all ports must report it once, after
    // the findings of the ports, and not again for each port.
    const auto all = doctor::examineAllPorts(opt);
    EXPECT_EQ(
        std::count_if(all.begin(), all.end(), [](const Finding& f) { return f.cause == Cause::Brltty; }), 1)
        << report(all);
    EXPECT_EQ(all.back().cause, Cause::Brltty);

    // With no ports at all the list still begins with NoPorts, and the lost adapter follows as the
    // likely reason.
    const auto none = doctor::examineAllPorts(sys.options({}));
    ASSERT_GE(none.size(), 2u);
    EXPECT_EQ(none[0].cause, Cause::NoPorts);
    EXPECT_EQ(none[1].cause, Cause::Brltty);
}

TEST(DoctorPorts, NumbersOutsideTheRangeAndUnmappedPorts) {
    FakeSystem sys;
    const auto opt = sys.options({});
    // The values next to both ends of the range 1 to 40, and a negative one. They are refused with
    // the valid range in the text, unlike COM3 below, which is a valid number without a device.
    for (int n : {0, -1, 41}) {
        const auto f = doctor::examinePort(n, opt);
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(f[0].cause, Cause::NoSuchPort);
        EXPECT_NE(f[0].explanation.find("COM1 to COM40"), std::string::npos);
    }
    const auto none = doctor::examinePort(3, opt);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].explanation, "COM3 has no device; no serial port was found at all");

    // Asked by the window, the doctor names the ports its list shows: not one the list leaves out (no
    // serial device there), nor the port asked about, which a list a moment behind may still show.
    auto asked = sys.options({{1, "/dev/ttyS0"}, {4, "/dev/null"}});
    // The map has 1 and 4, the list has 1 and 3, and the question is about 3. Port 4 drops out as
    // it is not listed and port 3 as it is the one asked about, which leaves COM1.
    asked.listedPorts = std::vector<int>{1, 3};
    EXPECT_EQ(doctor::examinePort(3, asked)[0].explanation, "COM3 has no device; the ports found are COM1");

    auto links = opt;
    // When the ports come from a directory of links, plugging something in would not add an entry,
    // so the fix speaks of the directory and the variable that names it.
    links.portsDir = "/tmp/ports";
    EXPECT_EQ(doctor::examinePort(3, links)[0].fix,
              "PELIMORVANT_PORTS names /tmp/ports, which has no entry COM3: add the link there, or unset the "
              "variable");
}

TEST(DoctorPorts, EveryListedPortIsExamined) {
    FakeSystem sys;
    sys.file("/etc/group", "dialout:x:" + std::to_string(FakeSystem::nodeGid()) + ":alice\n");
    sys.usbAdapter("ttyUSB0", "0403", "6001", "ftdi_sio", "1-1", 16);
    sys.usbAdapter("ttyACM0", "2341", "0043", "cdc_acm", "1-2");
    const auto all = doctor::examineAllPorts(sys.options(
        {{1, "/dev/ttyUSB0"}, {2, "/dev/ttyACM0"}, {7, "/dev/ttyUSB5"}}, {FakeSystem::nodeGid()}));
    // Number and cause of each finding in the order reported. Comparing the whole list also
    // catches a finding too many, such as a Healthy beside the LatencyTimer, and a wrong order of
    // the ports.
    std::vector<std::pair<int, Cause>> got;
    for (const Finding& f : all) {
        got.emplace_back(f.portNumber, f.cause);
    }
    const std::vector<std::pair<int, Cause>> want{
        {1, Cause::LatencyTimer}, {2, Cause::Healthy}, {7, Cause::NodeMissing}};
    EXPECT_EQ(got, want) << report(all);
}

TEST(DoctorText, FormatAndTooltipText) {
    FakeSystem sys;
    sys.file("/etc/group", "dialout:x:" + std::to_string(FakeSystem::nodeGid()) + ":\n");
    // The timer of 16 adds a second finding to the missing membership. The error comes first, so
    // findings[0] is the permission and findings[1] the latency.
    sys.usbAdapter("ttyUSB0", "0403", "6001", "ftdi_sio", "1-1", 16);
    const auto opt = sys.options({{1, "/dev/ttyUSB0"}});
    const auto findings = doctor::examinePort(1, opt);
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(
        doctor::formatFinding(findings[0]),
        "error: alice may not open COM1 (/dev/ttyUSB0) (-rw-rw----, group dialout): the group may, and alice "
        "is not a member\n  fix: sudo usermod -aG dialout alice, then log out and back in");

    // The text for a tooltip joins all the findings: it starts with the explanation, without the
    // word "error:", and gives each fix on a line of its own after "Fix:". Here both fixes must be
    // in it.
    const std::string tip = doctor::explainPortFailure(1, opt);
    EXPECT_EQ(tip.rfind("alice may not open COM1", 0), 0u) << tip;
    EXPECT_NE(tip.find("\nFix: sudo usermod -aG dialout alice"), std::string::npos);
    EXPECT_NE(tip.find("\nFix: echo 1 | sudo tee"), std::string::npos);

    auto healthy = opt;
    // Both causes are removed, the membership through the active gids and the latency through the
    // value 1. The failed port then gets an answer that says nothing was found, not an empty text.
    healthy.user.gids = {FakeSystem::nodeGid()};
    sys.file("/sys/bus/usb-serial/devices/ttyUSB0/latency_timer", "1\n");
    EXPECT_EQ(doctor::explainPortFailure(1, healthy).rfind("The port check found no cause: COM1", 0),
              0u);
}

TEST(DoctorHolders, UnreadableProcessesAreMentionedToOrdinaryUsers) {
    FakeSystem sys;
    doctor_test::fs::permissions(sys.root(), doctor_test::fs::perms(0755));  // readable to nobody
    sys.file("/etc/group", "dialout:x:" + std::to_string(FakeSystem::nodeGid()) + ":alice\n");
    sys.usbAdapter("ttyUSB0", "0403", "6001", "ftdi_sio");
    sys.process(1, "systemd");
    // Without any permission bits the open files of process 1 cannot be listed. Root is not
    // stopped by permission bits, so the examination has to run as an ordinary user for this to
    // matter.
    doctor_test::fs::permissions(sys.host("/proc/1/fd"), doctor_test::fs::perms::none);
    const std::optional<std::string> fix = testsupport::asOrdinaryUser([&] {
        const auto findings =
            doctor::examinePort(1, sys.options({{1, "/dev/ttyUSB0"}}, {FakeSystem::nodeGid()}));
        const Finding* f = findCause(findings, Cause::HoldersUnknown);
        // Returns text in both cases, so when the finding is missing the full report appears in
        // the comparison at the end.
        return f != nullptr ? f->fix : "no finding of unknown holders in:\n" + report(findings);
    });
    // Put back before the test can skip or fail, as a directory nobody may list also cannot be
    // emptied by an ordinary user when the tree is removed.
    doctor_test::fs::permissions(sys.host("/proc/1/fd"), doctor_test::fs::perms(0700));
    if (!fix)
        GTEST_SKIP() << "root cannot become an ordinary user here";
    EXPECT_EQ(*fix, "sudo pelimorvant-cli doctor COM1 shows them");
}

// Reading only: a fixture with every cause at once is the same tree afterwards, file by file.
TEST(DoctorReadOnly, ChangesNothing) {
    FakeSystem sys;
    sys.file("/etc/group", "dialout:x:" + std::to_string(FakeSystem::nodeGid()) + ":alice\n");
    sys.file("/lib/udev/rules.d/85-brltty.rules", BRLTTY_RULES);
    sys.usbAdapter("ttyUSB0", "1a86", "7523", "ch341-uart");
    sys.usbAdapter("ttyUSB1", "0403", "6001", "ftdi_sio", "1-2", 16);
    sys.process(812, "ModemManager");
    sys.openFile(812, 4, "/dev/ttyUSB1");
    sys.link("/ports/COM9", "/ports/COM9");  // a loop
    sys.dir("/etc/udev/rules.d");
    ASSERT_EQ(::mkfifo(sys.host("/etc/udev/rules.d/99-fifo.rules").c_str(), 0644), 0);  // would block a read
    // All digits like a pid, but far beyond 2147483647, the largest value of a 32-bit int. The
    // scan of /proc must cope with it and not overflow.
    sys.file("/proc/12345678901234/comm", "not a process\n");
    // Records path, permissions and, for regular files, the content of each entry. symlink_status
    // looks at the entry itself, so the link that leads to itself causes no error, and the fifo is
    // never opened, which would block. The set puts the lines in order, since a directory iterator
    // promises none.
    const auto snapshot = [&] {
        std::set<std::string> entries;
        for (const auto& e : doctor_test::fs::recursive_directory_iterator(sys.root())) {
            const auto st = e.symlink_status();
            std::string line = e.path().string() + " " + std::to_string(static_cast<int>(st.permissions()));
            if (doctor_test::fs::is_regular_file(st)) {
                std::ifstream in(e.path());
                line += " " + std::string(std::istreambuf_iterator<char>(in), {});
            }
            entries.insert(line);
        }
        return entries;
    };
    const auto before = snapshot();
    // No gids are passed although the group file lists alice, which adds GroupNotActive to the
    // causes.
    const auto opt = sys.options({{1, "/dev/ttyUSB0"}, {2, "/dev/ttyUSB1"}, {9, "/ports/COM9"}});
    const auto all = doctor::examineAllPorts(opt);
    EXPECT_EQ(snapshot(), before);
    // Shows that the doctor really went through the tree; an examination that gave up early would
    // leave it unchanged too.
    EXPECT_NE(findCause(all, Cause::GroupNotActive), nullptr) << report(all);
    const Finding* loop = findCause(all, Cause::NodeMissing);
    ASSERT_NE(loop, nullptr) << report(all);
    EXPECT_NE(loop->explanation.find("COM9 (/ports/COM9): its links lead round in a circle"),
              std::string::npos);
}

// The real machine: whatever it has, the doctor answers without crashing and says something.
TEST(DoctorRealSystem, AnswersForThisMachine) {
    // Called without options, so it looks at the system itself. What it finds differs from machine
    // to machine, hence only that there is an answer can be checked; even a machine without ports
    // should yield a finding.
    const auto all = doctor::examineAllPorts();
    EXPECT_FALSE(all.empty());
    // 40 is the highest valid port number and is rarely in use, so this mostly takes the path for
    // a port without a device.
    EXPECT_FALSE(doctor::explainPortFailure(40).empty());
}

}  // namespace
