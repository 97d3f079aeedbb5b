// What an open takes from a port and a close gives back: the lock file in the lock folder (honoured
// when another live process left one, written while connected, gone after close, hang-up, exit and
// SIGINT/SIGTERM) and the line settings, restored on close.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "pty_peer.h"
#include "serial/lock_file.h"
#include "serial/linux/lock_files.h"
#include "serial/serial_port.h"
#include "tests/support/sim_fixture.h"

namespace {

using peli::test::PtyPeer;
using serial::OpenError;
using serial::SerialPort;

// Every test of this program keeps its lock files in a folder of its own.
class LockFolder : public ::testing::Environment {
  public:
    void SetUp() override { testsupport::useTestLockDirectory(); }
};
[[maybe_unused]] const ::testing::Environment* const g_lockFolder =
    ::testing::AddGlobalTestEnvironment(new LockFolder);

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool exists(const std::string& path) {
    return std::filesystem::exists(std::filesystem::symlink_status(path));
}

// A process id that no process has: a child that has exited and been reaped.
int deadPid() {
    const pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    int status = 0;
    waitpid(pid, &status, 0);
    return static_cast<int>(pid);
}

class PortClaim : public ::testing::Test {
  protected:
    void SetUp() override {
        lockPath = serial::os::lockPathFor(peer.path().c_str());
        ASSERT_FALSE(lockPath.empty());
        ASSERT_EQ(lockPath,
                  testsupport::useTestLockDirectory() + "/LCK..pts_" + peer.path().substr(9));  // "/dev/pts/"
    }
    void TearDown() override { std::filesystem::remove(lockPath); }

    void writeLock(const std::string& text) { std::ofstream(lockPath, std::ios::binary) << text; }

    PtyPeer peer;
    SerialPort port;
    std::string lockPath;
};

TEST_F(PortClaim, OwnLockWhileConnectedGoneAfterClose) {
    // Reached through a link, as a COMn entry is: the lock is named after the real device.
    const std::string link = testsupport::useTestLockDirectory() + "/COM3";
    std::filesystem::create_symlink(peer.path(), link);
    ASSERT_TRUE(port.OpenDevice(link)) << serial::describe(port.lastOpenError());
    EXPECT_EQ(slurp(lockPath), serial::lockfile::textFor(static_cast<int>(getpid())));
    port.Close();
    EXPECT_FALSE(exists(lockPath));
    std::filesystem::remove(link);
}

TEST_F(PortClaim, OwnLockGoneWhenTheLineHangsUp) {
    ASSERT_TRUE(port.OpenDevice(peer.path()));
    ASSERT_TRUE(exists(lockPath));
    peer.hangUp();
    EXPECT_FALSE(port.WaitForInput(testsupport::WAIT_MS));
    ASSERT_TRUE(port.hungUp());
    EXPECT_FALSE(exists(lockPath)) << "the lock outlived the device";
    EXPECT_TRUE(port.isOpen());
}

TEST_F(PortClaim, LiveLockOfAnotherProcessMakesThePortBusy) {
    // Process 1 always runs.
    const std::string theirs = serial::lockfile::textFor(1);
    writeLock(theirs);
    EXPECT_FALSE(port.OpenDevice(peer.path()));
    EXPECT_EQ(port.lastOpenError(), OpenError::Busy);
    EXPECT_EQ(port.lastLockOwner(), 1);
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(slurp(lockPath), theirs) << "another program's lock was touched";
    // Nothing of ours was left behind: the port opens once their lock is gone.
    std::filesystem::remove(lockPath);
    EXPECT_TRUE(port.OpenDevice(peer.path())) << serial::describe(port.lastOpenError());
    EXPECT_EQ(port.lastLockOwner(), 0);
}

TEST_F(PortClaim, StaleLocksAreReplaced) {
    const std::string stale[] = {
        serial::lockfile::textFor(deadPid()),
        "not a process id\n",
        "",
    };
    for (const std::string& text : stale) {
        SCOPED_TRACE("\"" + text + "\"");
        writeLock(text);
        ASSERT_TRUE(port.OpenDevice(peer.path())) << serial::describe(port.lastOpenError());
        EXPECT_EQ(slurp(lockPath), serial::lockfile::textFor(static_cast<int>(getpid())));
        port.Close();
    }
}

TEST_F(PortClaim, FolderThatCannotBeWrittenIsGoneWithout) {
    serial::os::setLockDirectory(testsupport::useTestLockDirectory() + "/no-such-folder");
    const bool opened = port.OpenDevice(peer.path());
    testsupport::useTestLockDirectory();
    EXPECT_TRUE(opened) << serial::describe(port.lastOpenError());
}

// Another process of this program holds the port and ends without closing it.
struct EndCase {
    const char* name;
    std::function<void()> end;
    int signal;  // the child's end: 0 for a normal exit
};

class PortClaimEnds : public PortClaim, public ::testing::WithParamInterface<EndCase> {};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

TEST_P(PortClaimEnds, RemoveTheLock) {
    const EndCase& c = GetParam();
    int opened[2];  // child -> parent: the port is open
    int go[2];      // parent -> child: end now (closed)
    ASSERT_EQ(pipe(opened), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(opened[0]);
        close(go[1]);
        SerialPort held;
        const char ok = held.OpenDevice(peer.path()) ? 1 : 0;
        (void)!write(opened[1], &ok, 1);
        char any = 0;
        (void)!read(go[0], &any, 1);  // returns once the parent has seen the lock
        c.end();
        _exit(99);  // not reached
    }
    close(opened[1]);
    close(go[0]);
    char ok = 0;
    EXPECT_EQ(read(opened[0], &ok, 1), 1);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(slurp(lockPath), serial::lockfile::textFor(static_cast<int>(child)));
    close(go[1]);
    close(opened[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (c.signal == 0) {
        ASSERT_TRUE(WIFEXITED(status));
    } else {
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), c.signal) << "the signal did not take its default course";
    }
    EXPECT_FALSE(exists(lockPath));
}

INSTANTIATE_TEST_SUITE_P(Ends, PortClaimEnds,
                         ::testing::Values(EndCase{"Exit", [] { std::exit(0); }, 0},
                                           EndCase{"Sigterm", [] { raise(SIGTERM); }, SIGTERM},
                                           EndCase{"Sigint", [] { raise(SIGINT); }, SIGINT}),
                         [](const ::testing::TestParamInfo<EndCase>& p) {
                             return std::string(p.param.name);
                         });

// The port's own settings (a terminal program's, cooked at 9600) are back after the close.
TEST_F(PortClaim, LineSettingsRestoredOnClose) {
    const int fd = ::open(peer.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios found{};
    ASSERT_EQ(tcgetattr(fd, &found), 0);
    found.c_iflag |= ICRNL | IXON;
    found.c_oflag |= OPOST | ONLCR;
    found.c_lflag |= ICANON | ECHO | ISIG;
    found.c_cflag = (found.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS7 | PARENB;
    found.c_cc[VMIN] = 3;
    cfsetispeed(&found, B9600);
    cfsetospeed(&found, B9600);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &found), 0);
    ASSERT_EQ(tcgetattr(fd, &found), 0);

    ASSERT_TRUE(port.OpenDevice(peer.path()));
    termios inUse{};
    ASSERT_EQ(tcgetattr(fd, &inUse), 0);
    EXPECT_EQ(cfgetospeed(&inUse), B115200);
    EXPECT_EQ(inUse.c_lflag & (ICANON | ECHO), 0u);
    port.Close();

    termios after{};
    ASSERT_EQ(tcgetattr(fd, &after), 0);
    EXPECT_EQ(after.c_iflag, found.c_iflag);
    EXPECT_EQ(after.c_oflag, found.c_oflag);
    EXPECT_EQ(after.c_cflag, found.c_cflag);
    EXPECT_EQ(after.c_lflag, found.c_lflag);
    EXPECT_EQ(cfgetispeed(&after), B9600);
    EXPECT_EQ(cfgetospeed(&after), B9600);
    for (int i = 0; i < NCCS; ++i) EXPECT_EQ(after.c_cc[i], found.c_cc[i]) << "c_cc[" << i << "]";
    ::close(fd);
}

}  // namespace
