// Line framing of the real link over arbitrary byte streams: the input, with a CR appended so that the
// last line ends, is written into a pseudo-terminal and read back with serial::SerialPort::ReadLine
// until every byte is accounted for. Checks on every line: at most 63 characters, NUL after them, no
// CR stored; and the lines, put back together with the CRs that ended them, give exactly the stream
// that was written (nothing lost, doubled, reordered or changed; NUL, 0xFF, LF kept as they came).
//
// A line of exactly 63 characters may or may not take the CR that follows it (the contract leaves it
// open), so the check follows both readings until the stream tells them apart. On a loaded machine a
// line can also be cut by the link's time bound before its CR has been read (lastLineEnd() says so):
// its rest comes as the next line, so the piece is followed without a CR.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/fuzz/fuzz_support.h"
#include "serial/serial_port.h"

namespace {

// A pty holds 4 KiB in its input queue; stay well below so that one write never blocks.
constexpr std::size_t MAX_STREAM = 2048;
// The bytes are in the kernel already; this only guards a hang, and is long enough for a loaded machine
// (below scripts/fuzz's per-input timeout, so that a failure here names the wait).
constexpr int ARRIVAL_WAIT_MS = 10000;

struct Line {
    int master = -1;
    serial::SerialPort port;

    Line() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            std::abort();
        const char* name = ::ptsname(master);
        if (!name || !port.OpenDevice(name)) {
            std::fprintf(stderr, "fuzz_framing: cannot open the pty through the link\n");
            std::abort();
        }
    }
};

Line& line() {
    static Line* l = new Line;  // kept for the life of the process
    return *l;
}

// libFuzzer's timer signal (its per-input timeout) interrupts a write that has to wait for room, as one
// on a loaded machine may: that write is made again.
void writeAll(int fd, const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            std::fprintf(stderr, "fuzz_framing: writing into the pty failed: %s\n", std::strerror(errno));
            std::abort();
        }
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string stream(reinterpret_cast<const char*>(data), size < MAX_STREAM ? size : MAX_STREAM);
    stream.push_back('\r');
    Line& l = line();
    writeAll(l.master, stream);

    // Positions in the stream that the lines read so far can have reached.
    std::vector<std::size_t> reach{0};
    char buf[serial::SerialPort::LINE_BUFFER_SIZE + 8];
    for (;;) {
        bool done = false;
        for (std::size_t p : reach) done = done || p == stream.size();
        if (done && reach.size() == 1)
            break;
        if (!l.port.WaitForInput(done ? 0 : ARRIVAL_WAIT_MS)) {
            if (done)
                break;
            fuzz::fail("bytes written to the line did not arrive within the arrival wait (10 s)", stream);
        }
        std::memset(buf, 0x5A, sizeof buf);
        const int n = l.port.ReadLine(buf);
        if (n < 0 || n > serial::SerialPort::LINE_MAX_CHARS)
            fuzz::fail("line length out of range", stream);
        if (buf[n] != '\0')
            fuzz::fail("no NUL after the line", stream);
        if (std::memchr(buf, '\r', static_cast<std::size_t>(n)))
            fuzz::fail("CR stored in a line", stream);
        if (buf[serial::SerialPort::LINE_BUFFER_SIZE] != 0x5A)
            fuzz::fail("write past the line buffer", stream);

        const serial::LineEnd end = l.port.lastLineEnd();
        const bool cutByTime = end == serial::LineEnd::Bound || end == serial::LineEnd::Stalled;
        std::vector<std::size_t> next;
        for (std::size_t p : reach) {
            if (p + static_cast<std::size_t>(n) > stream.size())
                continue;
            if (stream.compare(p, static_cast<std::size_t>(n), buf, static_cast<std::size_t>(n)) != 0)
                continue;
            std::size_t q = p + static_cast<std::size_t>(n);
            if (cutByTime) {
                next.push_back(q);
            } else if (n < serial::SerialPort::LINE_MAX_CHARS) {
                if (q < stream.size() && stream[q] == '\r')
                    next.push_back(q + 1);
            } else {
                next.push_back(q);
                if (q < stream.size() && stream[q] == '\r')
                    next.push_back(q + 1);
            }
        }
        if (next.empty())
            fuzz::fail("lines read do not put the written stream back together", stream);
        std::sort(next.begin(), next.end());
        next.erase(std::unique(next.begin(), next.end()), next.end());
        reach = next;
    }
    // Nothing may be left behind for the next input.
    l.port.DiscardInput();
    return 0;
}
