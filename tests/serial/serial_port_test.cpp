// The serial link against a pseudo-terminal peer: opening and its failures, exclusive use, the line
// contract of ReadLine/WaitForInput, the bytes SendData puts on the wire, and hang-up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pty_peer.h"
#include "serial/ports.h"
#include "serial/serial_port.h"

using peli::test::PtyPeer;
using serial::OpenError;
using serial::SerialPort;

namespace {

using Clock = std::chrono::steady_clock;

long msSince(Clock::time_point start) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// User plus system time of the whole process, all threads together. A wait that sleeps adds next
// to nothing to it, while one that spins adds its full length, which is how the hang-up test tells
// the two apart.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Cuts the result by the returned count and not at the first NUL, so a NUL inside a line survives
// into the comparison. The buffer is filled with 'x' first: a byte that is counted but was not
// written shows up as an 'x'. A negative count gives an empty string, and `count` still receives
// the raw value.
std::string readLine(SerialPort& port, int* count = nullptr) {
    char buf[SerialPort::LINE_BUFFER_SIZE];
    std::memset(buf, 'x', sizeof buf);
    const int n = port.ReadLine(buf);
    if (count != nullptr)
        *count = n;
    return std::string(buf, static_cast<std::size_t>(n < 0 ? 0 : n));
}

// Members are destroyed in reverse order, so the port goes before the peer that holds the other
// end of its line; keep `peer` declared first. A failed open in SetUp is fatal, so the test body
// does not run on a closed port.
class LinkTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(port.OpenDevice(peer.path())) << serial::describe(port.lastOpenError()); }

    PtyPeer peer;
    SerialPort port;
};

}  // namespace

// ---- Opening -----------------------------------------------------------------------------------------

TEST(SerialOpen, FailuresLeaveTheLinkClosedAndClassified) {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/peli-serial-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const std::string plainFile = dir + "/plain";
    // The temporary stream is closed at the end of the statement, so the file exists with its
    // content before the first case opens anything.
    std::ofstream(plainFile) << "not a tty";

    const struct {
        std::string path;
        OpenError expected;
    } cases[] = {
        {dir + "/no-such-tty", OpenError::NoSuchPort},
        {"/dev/null", OpenError::NotSerial},
        {plainFile, OpenError::NotSerial},
        {dir, OpenError::NotSerial},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A new link for each case, so that an error left by the case before cannot pass for this
        // one's.
        SerialPort port;
        EXPECT_FALSE(port.OpenDevice(c.path));
        EXPECT_EQ(port.lastOpenError(), c.expected) << serial::describe(port.lastOpenError());
        EXPECT_NE(port.lastErrno(), 0);
        EXPECT_FALSE(port.isOpen());

        // A closed link answers 0, 0 and false and leaves the caller's buffer alone.
        char buf[SerialPort::LINE_BUFFER_SIZE] = "untouched";
        EXPECT_EQ(port.SendData("\r?pos\r", 6), 0);
        EXPECT_EQ(port.ReadLine(buf), 0);
        EXPECT_STREQ(buf, "untouched");
        EXPECT_FALSE(port.WaitForInput());
    }
    // rmdir removes only an empty directory, so the file has to go first.
    std::remove(plainFile.c_str());
    rmdir(dir.c_str());
}

TEST(SerialOpen, PortNumberWithoutDeviceIsNoSuchPort) {
    SerialPort port;
    EXPECT_FALSE(port.Open(0));
    // One past the largest number. The error is read after this second call, so it is this refusal
    // whose class is checked; for port 0 only the refusal itself is.
    EXPECT_FALSE(port.Open(serial::MAX_PORT_NUMBER + 1));
    EXPECT_EQ(port.lastOpenError(), OpenError::NoSuchPort);
    EXPECT_FALSE(port.isOpen());
}

TEST_F(LinkTest, SecondOpenOfTheSamePortIsBusyEvenInThisProcess) {
    EXPECT_TRUE(port.OpenDevice(peer.path()));  // already open: true, nothing reopened
    // A second object in the same process must be refused as well, so the exclusion cannot rest on
    // anything owned per process, as fcntl record locks are.
    SerialPort other;
    EXPECT_FALSE(other.OpenDevice(peer.path()));
    EXPECT_EQ(other.lastOpenError(), OpenError::Busy);
    EXPECT_FALSE(other.isOpen());

    port.Close();
    port.Close();  // closing a closed link does nothing
    // The object refused before now succeeds, which shows both that Close gave the port up and
    // that a failed open leaves the object usable.
    EXPECT_TRUE(other.OpenDevice(peer.path())) << serial::describe(other.lastOpenError());
    EXPECT_EQ(other.SendData("ok", 2), 2);
    EXPECT_EQ(peer.receive(2), "ok");
}

TEST(SerialOpen, PortLockedByAnotherHolderIsBusy) {
    PtyPeer peer;
    // Another program's lock: flock belongs to the open file description, so a descriptor of our own
    // stands for it.
    const int holder = open(peer.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);

    SerialPort port;
    EXPECT_FALSE(port.OpenDevice(peer.path()));
    EXPECT_EQ(port.lastOpenError(), OpenError::Busy);

    // This was the only descriptor of that open file description, so closing it drops the lock
    // without an explicit unlock.
    close(holder);
    EXPECT_TRUE(port.OpenDevice(peer.path()));
}

// Root ignores TIOCEXCL, so this runs the unprivileged side in a child that drops to nobody.
TEST(SerialOpen, UnprivilegedUserIsRefusedWhileThePortIsOpenAndAdmittedAfterClose) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to switch to an unprivileged user";
    PtyPeer peer;
    const uid_t nobody = 65534;

    // Runs one open in a forked child and returns its error through the exit status. 100 stands
    // for a failed change of user and 101 for a child that did not exit normally. The child leaves
    // by _exit, so it runs neither destructors nor exit handlers and does not go on with the
    // parent's test run.
    auto openAsNobody = [&]() -> OpenError {
        const pid_t pid = fork();
        if (pid == 0) {
            // The order matters: once setuid has given up root, the process may no longer change
            // its groups or its group id.
            if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)
                _exit(100);
            SerialPort p;
            p.OpenDevice(peer.path());
            _exit(static_cast<int>(p.lastOpenError()));
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return static_cast<OpenError>(WIFEXITED(status) ? WEXITSTATUS(status) : 101);
    };

    // With mode 0600 only the owner gets in, so this refusal comes from the file's permissions,
    // before exclusive use plays any part.
    ASSERT_EQ(chmod(peer.path().c_str(), 0600), 0);
    EXPECT_EQ(openAsNobody(), OpenError::PermissionDenied);

    // Now the mode admits the child, so the next refusal can only come from the port being in use.
    // Without this step it would be PermissionDenied again and prove nothing about exclusive use.
    ASSERT_EQ(chown(peer.path().c_str(), nobody, nobody), 0);
    SerialPort port;
    ASSERT_TRUE(port.OpenDevice(peer.path()));
    EXPECT_EQ(openAsNobody(), OpenError::Busy);
    // The peer keeps its end of the tty open, so the exclusive flag would outlive our descriptor
    // unless Close clears it.
    port.Close();
    EXPECT_EQ(openAsNobody(), OpenError::None);
}

TEST(SerialOpen, InputQueuedBeforeOpenIsDiscarded) {
    PtyPeer peer;
    peer.send("stale reply\r");
    // The bytes must have reached the tty before the port is opened. Arriving later, they would be
    // ordinary new input and the test would fail for the wrong reason.
    ASSERT_TRUE(peer.waitQueued(1));
    SerialPort port;
    ASSERT_TRUE(port.OpenDevice(peer.path()));
    EXPECT_FALSE(port.WaitForInput(0));
    peer.send("fresh\r");
    ASSERT_TRUE(port.WaitForInput(2000));
    EXPECT_EQ(readLine(port), "fresh");
}

TEST_F(LinkTest, CloseThenOpenWorksAgain) {
    port.Close();
    EXPECT_FALSE(port.isOpen());
    ASSERT_TRUE(port.OpenDevice(peer.path()));
    peer.send("again\r");
    ASSERT_TRUE(port.WaitForInput(2000));
    EXPECT_EQ(readLine(port), "again");
}

// ---- Writing -----------------------------------------------------------------------------------------

TEST_F(LinkTest, SendDataPutsExactlyTheCommandOnTheWireInOneWrite) {
    // The counter is compared as a difference, so whatever the open may have counted does not
    // matter.
    const unsigned long writesBefore = port.stats().writeCalls;
    EXPECT_EQ(port.SendData("\r?encperiod\r", 12), 12);
    EXPECT_EQ(port.stats().writeCalls, writesBefore + 1);
    EXPECT_EQ(peer.receive(12), "\r?encperiod\r");

    // A zero or negative length must put nothing on the wire. The receive below proves it: a
    // leaked CR would stand in front of "?version".
    EXPECT_EQ(port.SendData("\r", 0), 0);
    EXPECT_EQ(port.SendData("\r", -3), 0);
    EXPECT_EQ(port.SendData("?version\r", 9), 9);
    // Asks for 64 bytes though only 9 were sent, so that surplus bytes would show up in the
    // result.
    EXPECT_EQ(peer.receive(64, 200), "?version\r");  // nothing before or after
}

// ---- Reading -----------------------------------------------------------------------------------------

struct LineCase {
    // Becomes part of the test's name, so googletest needs it unique and made of letters and
    // digits.
    const char* name;
    std::string input;
    // An empty entry means a call that met a CR with nothing before it, not the end of the input.
    std::vector<std::string> lines;  // what successive ReadLine calls return
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// LineCase. It prints the name because the input may hold NUL and other unprintable bytes.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadLineTest : public LinkTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ReadLineTest, DeliversLinesAsTheContractSays) {
    const LineCase& c = GetParam();
    peer.send(c.input);
    // With the whole input queued first, no ReadLine call can run into a pause in the middle of a
    // line and end it early.
    ASSERT_TRUE(peer.waitQueued(c.input.size()));
    for (const std::string& expected : c.lines) {
        int count = -1;
        EXPECT_EQ(readLine(port, &count), expected);
        EXPECT_EQ(count, static_cast<int>(expected.size()));
    }
    // All consumed: an empty queue gives 0 and an empty string, without waiting.
    char buf[SerialPort::LINE_BUFFER_SIZE] = "old";
    const unsigned long pollsBefore = port.stats().pollCalls;
    EXPECT_EQ(port.ReadLine(buf), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(port.stats().pollCalls, pollsBefore);
    EXPECT_FALSE(port.WaitForInput(0));
}

// As many characters as one ReadLine call returns. Followed by CR and "xy", the first call stops
// at 63 without consuming the CR, the second meets that CR alone and returns an empty line, and
// the third returns "xy". Strings with a NUL in them are built below with an explicit length,
// since a literal would otherwise end at the NUL.
const std::string A63(63, 'a');

INSTANTIATE_TEST_SUITE_P(
    Lines, ReadLineTest,
    ::testing::Values(LineCase{"TwoLettersAndCr", "ab\r", {"ab"}},
                      LineCase{"LineFeedKept", "\nabc\r", {"\nabc"}},
                      LineCase{"SeventyCharsAs63Then7", std::string(63, 'L') + "1234567\r",
                               {std::string(63, 'L'), "1234567"}},
                      LineCase{"ExactlyFullLineLeavesItsCrForTheNextCall", A63 + "\rxy\r", {A63, "", "xy"}},
                      LineCase{"NulAndFfKept", std::string("a\0b\xff\r", 5), {std::string("a\0b\xff", 4)}},
                      LineCase{"TwoLinesInOneBurst", "1 2 3\r-4 5 6\r", {"1 2 3", "-4 5 6"}}),
    [](const ::testing::TestParamInfo<LineCase>& p) { return std::string(p.param.name); });

TEST_F(LinkTest, WaitForInputIsTrueWhileBufferedBytesWait) {
    peer.send("first\rsecond\r");
    // 6 bytes of "first" with its CR and 7 of "second" with its own. Both must be queued, so that
    // the first read can fetch them together.
    ASSERT_TRUE(peer.waitQueued(13));
    EXPECT_TRUE(port.WaitForInput());
    EXPECT_EQ(readLine(port), "first");
    // "second" now sits in the link's own buffer, not in the kernel.
    const unsigned long readsBefore = port.stats().readCalls;
    EXPECT_TRUE(port.WaitForInput(0));
    // No further read call was made, so the answer came from the link's buffer alone.
    EXPECT_EQ(port.stats().readCalls, readsBefore);
    EXPECT_EQ(readLine(port), "second");
}

TEST_F(LinkTest, WaitForInputSleepsItsBoundWhenNothingComes) {
    const unsigned long pollsBefore = port.stats().pollCalls;
    const auto start = Clock::now();
    EXPECT_FALSE(port.WaitForInput());
    // msSince cuts fractions off, so one millisecond less than the bound is allowed.
    EXPECT_GE(msSince(start), SerialPort::REPLY_WAIT_MS - 1);
    EXPECT_LE(port.stats().pollCalls - pollsBefore, 3u);  // slept in poll(), did not spin
}

// The bound counts from a line's first byte, not from byte to byte: a device that keeps sending a byte
// every 10 ms and never a CR would otherwise hold each read until 63 characters had come.
TEST_F(LinkTest, TricklingLineEndsAtItsWholeLineBound) {
    port.timing().firstQueryDone();  // the base bound, not the first line's
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        // At most 150 bytes at least 10 ms apart: the sender outlasts the line bound under test,
        // yet ends by itself if it is never told to stop.
        for (int i = 0; i < 150 && !stop; ++i) {
            peer.send("7");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    ASSERT_TRUE(port.WaitForInput(2000));
    // The clock starts with the first byte already there, as the bound does.
    const auto start = Clock::now();
    int count = 0;
    const std::string line = readLine(port, &count);
    const long took = msSince(start);
    stop = true;
    trickle.join();
    EXPECT_EQ(port.lastLineEnd(), serial::LineEnd::Bound);
    EXPECT_GE(took, SerialPort::LINE_BOUND_MS - 1);
    EXPECT_GE(count, 1);
    // Fewer than a full line's characters, so it was the time and not the length that ended the
    // line.
    EXPECT_LT(count, SerialPort::LINE_MAX_CHARS) << "the line ran on byte by byte";
    EXPECT_EQ(line, std::string(static_cast<std::size_t>(count), '7'));
}

TEST_F(LinkTest, StalledLineEndsAtItsBoundAndItsRestIsALineOfItsOwn) {
    port.timing().firstQueryDone();
    peer.send("12.5 7");
    ASSERT_TRUE(peer.waitQueued(6));
    // Six bytes and no CR: the line is given up after a silence, which is reported as Stalled,
    // while Bound is for bytes that keep coming. The caller gets the pieces "12.5 7" and " 9"
    // separately; they are not joined again.
    EXPECT_EQ(readLine(port), "12.5 7");
    EXPECT_EQ(port.lastLineEnd(), serial::LineEnd::Stalled);  // nothing came after those bytes
    peer.send(" 9\r");
    ASSERT_TRUE(port.WaitForInput(2000));
    EXPECT_EQ(readLine(port), " 9");
    EXPECT_EQ(port.lastLineEnd(), serial::LineEnd::Cr);
}

TEST_F(LinkTest, DiscardInputDropsBufferedAndQueuedBytes) {
    peer.send("one\rtwo\rthree\r");
    // Two lines of 4 bytes and one of 6, each with its CR.
    ASSERT_TRUE(peer.waitQueued(14));
    EXPECT_EQ(readLine(port), "one");  // the rest is now in the link's buffer
    peer.send("four\r");
    ASSERT_TRUE(peer.waitQueued(5));  // and this in the kernel's queue
    port.DiscardInput();
    EXPECT_FALSE(port.WaitForInput(0));
    EXPECT_EQ(readLine(port), "");
    // Finding the queue empty after a discard must not be taken for a hang-up.
    EXPECT_FALSE(port.hungUp());
}

// ---- Hang-up -----------------------------------------------------------------------------------------

TEST_F(LinkTest, HangUpIsLatchedAndCostsNothingAfterwards) {
    peer.hangUp();
    const auto start = Clock::now();
    EXPECT_FALSE(port.WaitForInput(10000));
    EXPECT_LT(msSince(start), 5000);  // seen at once, not after the wait ran out
    EXPECT_TRUE(port.hungUp());
    EXPECT_TRUE(port.isOpen());  // the descriptor stays until Close

    // A copy and not a reference, so the counters can be compared after the loop.
    const SerialPort::Stats before = port.stats();
    const double cpuBefore = cpuSeconds();
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(readLine(port), "");
        EXPECT_FALSE(port.WaitForInput());
        // A link that has hung up still answers with the full length, although the write counter
        // below stays where it was. The return value therefore does not tell that the command
        // reached a device.
        EXPECT_EQ(port.SendData("\r?pos\r", 6), 6);
        port.DiscardInput();
    }
    // 100 waits of REPLY_WAIT_MS that spun would burn about 5 s of CPU.
    EXPECT_LT(cpuSeconds() - cpuBefore, 0.5);
    EXPECT_EQ(port.stats().readCalls, before.readCalls);
    EXPECT_EQ(port.stats().pollCalls, before.pollCalls);
    EXPECT_EQ(port.stats().writeCalls, before.writeCalls);

    port.Close();
    EXPECT_FALSE(port.isOpen());
    // Close clears the latch, so a link that is opened again starts without it.
    EXPECT_FALSE(port.hungUp());
    EXPECT_FALSE(port.OpenDevice(peer.path()));  // the pty node vanished with its master
    EXPECT_EQ(port.lastOpenError(), OpenError::NoSuchPort);
}

TEST_F(LinkTest, HangUpEndsAWaitInProgress) {
    std::thread unplug([this] {
        // Gives the main thread time to be inside its wait. The limit below is half of the 20 s
        // asked for, so a wait that ran to its end would fail.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        peer.hangUp();
    });
    const auto start = Clock::now();
    EXPECT_FALSE(port.WaitForInput(20000));
    EXPECT_LT(msSince(start), 10000);
    unplug.join();
    EXPECT_TRUE(port.hungUp());
}

TEST_F(LinkTest, HangUpSeenByAWriteIsLatchedToo) {
    peer.hangUp();
    // Nothing has read or waited since the hang-up, so this write is the first call that can
    // discover it.
    EXPECT_EQ(port.SendData("\r?err\r", 6), 6);
    EXPECT_TRUE(port.hungUp());
}

TEST_F(LinkTest, BytesReceivedBeforeTheHangUpAreStillDelivered) {
    peer.send(std::string(63, 'p') + "tail\r");
    // 63 characters fill the first line and "tail" with its CR makes 5 more.
    ASSERT_TRUE(peer.waitQueued(68));
    EXPECT_EQ(readLine(port), std::string(63, 'p'));
    peer.hangUp();
    // Input that came before the hang-up counts first: the wait is true although the peer has
    // gone, and an empty line comes only after "tail".
    EXPECT_TRUE(port.WaitForInput(0));
    EXPECT_EQ(readLine(port), "tail");
    EXPECT_EQ(readLine(port), "");
    EXPECT_TRUE(port.hungUp());
}

// ---- The process-wide link ---------------------------------------------------------------------------

TEST(SerialLink, IsOneObjectForTheWholeProcess) {
    EXPECT_EQ(&serial::link(), &serial::link());
    // Holds as long as no test run earlier in this process leaves the shared link open.
    EXPECT_FALSE(serial::link().isOpen());
}
