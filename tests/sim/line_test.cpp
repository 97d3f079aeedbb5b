// The simulator on its pseudo-terminal, seen from the tool's side through a bare descriptor: replies,
// the byte log, pacing, the tty's life across the tool's opens, hang-up, the COMn link and the state file.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sim/line_link.h"
#include "sim/simulator.h"
#include "tests/sim/raw_tty.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using simtest::RawTty;

// These tests drive a simulator through its terminal and compare the bytes on both sides with its
// log, model and files. The SimLine fixture starts a simulator and then opens its tty; tests that
// need another setup release the tty first, then the simulator. The link and state tests build
// their own simulators in a temporary directory, where block scopes decide when one ends and the
// next may start. Settings give no reply, so a test waits for the command count or asks a later
// query before it looks at their effect.
constexpr int WAIT_MS = 2000;

// A fresh directory under the build's temporary space, removed at the end of the test.
class TempDir {
public:
    TempDir() {
        // mkdtemp fills in the X characters in place, so it needs a writable string. If it fails,
        // the path is left empty.
        std::string pattern = (fs::temp_directory_path() / "peli-sim-test.XXXXXX").string();
        m_path = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempDir() {
        // With an error code, remove_all reports a failure there instead of throwing out of the
        // destructor.
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

class SimLine : public ::testing::Test {
protected:
    // Turns position movement off whatever the caller passed. A test that calls it again has to
    // reset the tty and the simulator beforehand, since make_unique would build the new simulator
    // while the old one still existed.
    void startWith(sim::Options options) {
        options.movePositions = false;
        m_sim = std::make_unique<sim::Simulator>(options);
        ASSERT_TRUE(m_sim->start());
        m_tty = std::make_unique<RawTty>(m_sim->ttyPath());
        ASSERT_TRUE(m_tty->isOpen());
    }
    void SetUp() override { startWith({}); }
    void setFaults(const std::function<void(sim::Faults&)>& change) {
        sim::Faults f = m_sim->faults();
        change(f);
        m_sim->setFaults(f);
    }

    // Destroyed after the tty declared below it, so the tool's descriptor is closed first.
    std::unique_ptr<sim::Simulator> m_sim;
    std::unique_ptr<RawTty> m_tty;
};

TEST_F(SimLine, QueryGetsItsReplyAndTheLogHoldsTheExactBytes) {
    m_sim->update([](sim::DeviceModel& m) { m.errorCode = 42; });
    EXPECT_EQ(m_tty->ask("?version\r"), "Pelimorvant 3D V1.03\r");
    EXPECT_EQ(m_tty->ask("\r?err\r"), "42\r");
    m_tty->write("!pos x 0\r");
    // "!pos x 0" has no reply to wait for. The four commands are ?version, the empty line, ?err
    // and the setting.
    ASSERT_TRUE(m_sim->waitForCommands(4, WAIT_MS));

    EXPECT_EQ(m_sim->received(), "?version\r\r?err\r!pos x 0\r");
    EXPECT_EQ(m_sim->sent(), "Pelimorvant 3D V1.03\r42\r");
    const auto log = m_sim->log();
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(log.front().fromHost);
    // Entries are in time order across both directions, so equal times are allowed but no step
    // back.
    for (std::size_t i = 1; i < log.size(); ++i) EXPECT_LE(log[i - 1].time, log[i].time);

    m_sim->clearLog();
    EXPECT_EQ(m_sim->received(), "");
    EXPECT_EQ(m_sim->sent(), "");
    EXPECT_EQ(m_sim->commandCount(), 4);  // the count is not part of the log
}

TEST_F(SimLine, SettingsOverTheLineReachTheModelAndReadBack) {
    m_tty->write("\r!encdir 1 0 1\r\r!originoffset 5.0000 -2.5000 0.0000\r!pos y 0\r");
    // Commands are handled in order, so this reply also shows that the settings sent before it
    // have been taken.
    EXPECT_EQ(m_tty->ask("\r?encdir\r"), "1 0 1\r");
    EXPECT_EQ(m_tty->ask("\r?originoffset\r"), "5.0000000000 -2.5000000000 0.0000000000\r");
    EXPECT_EQ(m_sim->model().axis[2].encDir, 1);
    EXPECT_EQ(m_tty->readFor(50), "");  // settings answered nothing
}

TEST_F(SimLine, LineLongerThanTheCommandBufferIsDroppedWhole) {
    // The 100 x's and the first "?err" form one line of 104 characters. Were just its overflow
    // cut, or its tail taken as a new command, a second "0\r" could follow; the quiet read at the
    // end rules that out. The dropped line still counts, so the total is three with the empty line
    // and the real query.
    m_tty->write(std::string(100, 'x') + "?err\r\r?err\r");
    EXPECT_EQ(m_tty->readLine(), "0\r");
    ASSERT_TRUE(m_sim->waitForCommands(3, WAIT_MS));
    EXPECT_EQ(m_tty->readFor(50), "");
}

TEST_F(SimLine, ToolClosingAndReopeningItsSideKeepsTheLineServed) {
    EXPECT_EQ(m_tty->ask("\r?err\r"), "0\r");
    // For a moment no one has the tty open. On Linux, reads on the master side of a pty then fail
    // with EIO, and the simulator must not take this for the end of the line.
    m_tty->close();
    m_tty = std::make_unique<RawTty>(m_sim->ttyPath());
    ASSERT_TRUE(m_tty->isOpen());
    EXPECT_EQ(m_tty->ask("\r?resolution\r"), "3\r");
}

TEST_F(SimLine, InjectedBytesReachTheToolAsTheyAre) {
    // The explicit length of seven keeps the NUL and the CR after it, which a plain literal would
    // lose.
    m_sim->inject(std::string("hello\0\r", 7));
    EXPECT_EQ(m_tty->readBytes(7), std::string("hello\0\r", 7));
    EXPECT_EQ(m_sim->sent(), std::string("hello\0\r", 7));
}

TEST_F(SimLine, PositionsMoveWithVelocityAndDirection) {
    // The fixture's simulator holds its positions still, so it is dropped in favour of one with
    // default options.
    m_tty.reset();
    m_sim.reset();
    sim::Simulator moving;  // movePositions is on by default
    moving.update([](sim::DeviceModel& m) {
        m.axis[0].velocity = 10.0;
        m.axis[1].velocity = 10.0;
        // Reverses the second axis: with the same velocity as the first, its position falls. The
        // third has no velocity set and stays where it is.
        m.axis[1].encDir = 1;
    });
    ASSERT_TRUE(moving.start());
    const sim::DeviceModel before = moving.model();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const sim::DeviceModel after = moving.model();
    // Just the direction is compared, not the distance, because the sleep may last longer than 30
    // ms.
    EXPECT_GT(after.axis[0].position, before.axis[0].position);
    EXPECT_LT(after.axis[1].position, before.axis[1].position);
    EXPECT_EQ(after.axis[2].position, before.axis[2].position);
}

TEST_F(SimLine, PacingMakesAReplyTakeItsWireTime) {
    m_tty.reset();
    m_sim.reset();
    sim::Options options;
    options.baud = 115200;
    startWith(options);
    const std::string version = "Pelimorvant 3D V1.03 paced reply text";  // 37 characters
    // A longer version text gives the pacing more bytes to add up: 37 characters and the CR make
    // 38.
    m_sim->update([&](sim::DeviceModel& m) { m.version = version; });
    const std::string command = "\r?version\r";
    const auto asked = Clock::now();
    EXPECT_EQ(m_tty->ask(command), version + "\r");
    const auto elapsed = Clock::now() - asked;
    // 10 bits per byte at 115200 baud: 86.8 us per byte, for the command and for the reply.
    const auto wireTime = std::chrono::nanoseconds(86805) * static_cast<long>(command.size() + version.size() + 1);
    // The command has 10 bytes and the reply 38, so the least time is 48 x 86.805 us, about 4.17
    // ms. The time per byte is rounded down, which keeps rounding from failing the check.
    EXPECT_GE(elapsed, wireTime);

    // The log shows the reply leaving byte by byte, its last byte at least its wire time after the
    // command came in. (Gaps between single bytes vary: the deadlines are absolute, so a late
    // wake-up shortens the gaps after it.)
    const auto log = m_sim->log();
    ASSERT_TRUE(log.front().fromHost);
    std::size_t replyWrites = 0;
    for (const auto& e : log) replyWrites += e.fromHost ? 0 : 1;
    EXPECT_EQ(replyWrites, version.size() + 1);
    // From the command's entry to the last reply byte the log must span 38 x 86.805 us, about 3.3
    // ms.
    EXPECT_GE(log.back().time - log.front().time, std::chrono::nanoseconds(86805) * 38);
}

TEST_F(SimLine, HangUpIsSeenAsPollHupAndTheNodeVanishes) {
    // Kept from before the hang-up, to look for the old node afterwards.
    const std::string path = m_sim->ttyPath();
    m_sim->hangUp();
    EXPECT_TRUE(m_sim->hungUp());
    pollfd p {m_tty->fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, WAIT_MS), 1);
    EXPECT_TRUE(p.revents & POLLHUP);
    char c = 0;
    // Zero is end of file: the tool's descriptor stays open, but nothing more will come through
    // it.
    EXPECT_EQ(::read(m_tty->fd(), &c, 1), 0);
    struct stat info {};
    EXPECT_NE(::stat(path.c_str(), &info), 0);
    m_sim->inject("ignored");  // neither blocks nor fails once the line is gone
}

TEST(SimLink, PortsDirGetsAComLinkThatGoesWithTheSimulator) {
    TempDir dir;
    const std::string link = dir.path() + "/COM7";
    {
        // The link of a simulator that ended without removing it (killed) is taken over.
        const pid_t child = ::fork();
        // The child leaves through _exit, so no destructor runs and its link and marker stay
        // behind, as they would after a kill.
        if (child == 0) {
            sim::LineLink left;
            ::_exit(sim::makeLineLink(dir.path(), 7, "/dev/pts/nonexistent", left) ? 0 : 1);
        }
        int status = 0;
        // The child must have ended before the simulator starts, because a link is taken over only
        // when its maker is no longer running.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ASSERT_EQ(fs::read_symlink(link).string(), "/dev/pts/nonexistent");
        sim::Options options;
        options.portsDir = dir.path();
        options.comNumber = 7;
        sim::Simulator s(options);
        ASSERT_TRUE(s.start());
        EXPECT_EQ(s.portLink(), link);
        EXPECT_EQ(fs::read_symlink(link).string(), s.ttyPath());
        // Opened through the COM7 link rather than the tty path, so the answer shows that the link
        // leads to the live device.
        RawTty tty(link);
        EXPECT_EQ(tty.ask("\r?encnumber\r"), "3\r");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2)
            << "the link and its marker";
    }
    // The simulator ended with the block above and took both its link and its marker with it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 0);

    // An entry that is no link is not ours to replace.
    std::ofstream(dir.path() + "/COM8") << "keep";
    sim::Options options;
    options.portsDir = dir.path();
    options.comNumber = 8;
    sim::Simulator s(options);
    // start reports the occupied name by returning false, and the file must still be there.
    EXPECT_FALSE(s.start());
    EXPECT_TRUE(fs::is_regular_file(dir.path() + "/COM8"));
}

TEST(SimState, SaveWritesTheStateFileThatTheNextStartLoads) {
    TempDir dir;
    sim::Options options;
    options.stateFile = dir.path() + "/device.state";
    {
        sim::Simulator s(options);
        ASSERT_TRUE(s.start());
        RawTty tty(s.ttyPath());
        // None of these values is what a new device reports, for example resolution 5 instead of
        // 3, so reading them back later proves that they came from the file.
        tty.write("\r!encdir 1 0 1\r\r!encperiod 0.5000000000 0.0000004000 10.0000000000\r\r!resolution 5\r");
        // The reply comes after the store, so the file can be read once "OK" has arrived.
        EXPECT_EQ(tty.ask("\r!save\r"), "OK\r");
        EXPECT_EQ(s.saveCount(), 1);
    }
    std::stringstream text;
    text << std::ifstream(options.stateFile).rdbuf();
    EXPECT_NE(text.str().find("x.encdir 1\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("resolution 5\n"), std::string::npos) << text.str();

    // The first simulator is gone by now; the state file is all that links the two.
    sim::Simulator restarted(options);
    ASSERT_TRUE(restarted.start());
    RawTty tty(restarted.ttyPath());
    EXPECT_EQ(tty.ask("\r?encdir\r"), "1 0 1\r");
    EXPECT_EQ(tty.ask("\r?encperiod\r"), "0.5000000000 0.0000004000 10.0000000000\r");
    EXPECT_EQ(tty.ask("\r?resolution\r"), "5\r");
}

TEST(SimState, SaveThatCannotBeStoredSaysSo) {
    TempDir dir;
    sim::Options options;
    // The parent directory does not exist, so the file cannot be created. A state file that is
    // absent does not stop start; the failure shows up at the save, as "ERROR" in place of "OK".
    options.stateFile = dir.path() + "/missing-dir/device.state";
    sim::Simulator s(options);
    ASSERT_TRUE(s.start());
    RawTty tty(s.ttyPath());
    EXPECT_EQ(tty.ask("\r!save\r"), "ERROR\r");
}

}  // namespace
