#include "serial/serial_port.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "serial/os_port.h"
#include "serial/ports.h"

namespace serial {

namespace {

constexpr unsigned char CR = 0x0D;

// DiscardInput reads until the kernel has nothing left, but a peer that writes as fast as we read must
// not keep it there: 64 reads of a full buffer are several times the 4 KiB a tty queues.
constexpr int DISCARD_MAX_READS = 64;

}  // namespace

SerialPort::SerialPort() : m_waker(os::makeWaker()) {}

SerialPort::~SerialPort() {
    Close();
}

bool SerialPort::Open(int portNumber) {
    if (isOpen())
        return true;
    const std::string path = devicePathForPort(portNumber);
    if (path.empty()) {
        m_openFailure = OpenFailure{OpenError::NoSuchPort, ENOENT, 0, {}};
        return false;
    }
    return OpenDevice(path);
}

bool SerialPort::OpenDevice(const std::string& path) {
    if (isOpen())
        return true;
    // A network port's open may take a while (net_port.h): interruptWaits() ends it too.
    os::OpenResult r = os::openExclusive(path, waker());
    m_openFailure = r.failure;
    if (!r.port)
        return false;
    m_port = std::move(r.port);
    m_path = path;
    m_hungUp = false;
    m_head = m_tail = 0;
    m_writeCredit = 0;
    m_writeSkipped = false;
    m_outputStalled = false;
    m_unfinished.clear();
    m_lineEnd = LineEnd::None;
    m_dropLineRest = false;
    m_lastInputAt = {};
    m_timing.reset();
    return true;
}

void SerialPort::Close() {
    if (!isOpen())
        return;
    os::close(m_port);
    m_hungUp = false;
    m_unfinished.clear();
    m_head = m_tail = 0;
    m_path.clear();
}

int SerialPort::SendData(const char* data, int length) {
    if (!isOpen() || data == nullptr || length <= 0)
        return 0;
    m_writeSkipped = false;
    // After a hang-up nothing can be written; the caller still sees its length, as for any write
    // error, and learns of the hang-up from hungUp(). Once the waits are interrupted the operation is
    // being abandoned: no further command goes out, and each one counts as skipped.
    if (writesStopped())
        m_writeSkipped = !m_hungUp;
    else if (!m_hungUp)
        writeWhole(data, static_cast<std::size_t>(length));
    return length;
}

void SerialPort::interruptWaits() {
    m_interrupted.store(true);
    if (m_waker)
        os::raise(*m_waker);
}

void SerialPort::resumeWaits() {
    if (!m_interrupted.exchange(false))
        return;
    if (m_waker)
        os::lower(*m_waker);
}

os::Waker* SerialPort::waker() const {
    return finishingWait() ? nullptr : m_waker.get();
}

int SerialPort::waitMs(int timeoutMs) const {
    return writesStopped() ? 0 : timeoutMs;
}

// Waits until the driver reports room for output, within the deadline. Once a command was skipped the
// output counts as stalled, and later commands only look (no wait) until one goes through again, so
// that a stalled line costs the wait once and not once per command. The rest of a command the driver has
// begun to take (`begun`) is waited for to the deadline whatever else holds: the interruption does not end
// that wait, and a stall counted before does not shorten it, since the line has just taken bytes.
bool SerialPort::waitForRoom(std::chrono::steady_clock::time_point deadline, bool begun) {
    using Clock = std::chrono::steady_clock;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const int leftMs = left > 0 ? static_cast<int>(left) : 0;
    ++m_stats.pollCalls;
    const os::Readiness r =
        begun ? os::waitFor(*m_port, os::Direction::Output, leftMs)
              : os::waitFor(*m_port, os::Direction::Output, waitMs(m_outputStalled ? 0 : leftMs), waker());
    if (r.ready) {
        m_writeCredit = WRITE_CREDIT_BYTES;
        return true;
    }
    if (r.hangUp)
        markHungUp();
    return false;
}

// Hands bytes to the driver until all are taken, the line hangs up, or the deadline passes with no room;
// `done` counts what was taken. The first byte is waited for as any command's (the interruption ends that
// wait); once the driver has taken one, the rest is waited for to the deadline (`begun`).
bool SerialPort::handOver(const char* data, std::size_t total, std::size_t& done,
                          std::chrono::steady_clock::time_point deadline, bool begun) {
    while (done < total) {
        ++m_stats.writeCalls;
        m_lastWriteAt = std::chrono::steady_clock::now();
        const os::IoResult r = os::writeSome(*m_port, data + done, total - done);
        if (r.state == os::Io::Ok) {
            done += r.bytes;
            continue;
        }
        if (r.state == os::Io::Gone) {
            markHungUp();
            return false;
        }
        if (!waitForRoom(deadline, begun || done > 0))
            return false;
    }
    return true;
}

// Nothing the driver has taken is ever taken back: throwing away its queue would cut the commands
// before this one too (the device would then take the half it got, completed by whatever comes next, as
// a command nobody meant). So a command none of whose bytes the driver took is skipped whole, and one it
// has begun to take is finished: within the write bound, and when the line takes no more by then, its
// rest goes out before anything else is written (m_unfinished).
bool SerialPort::writeWhole(const char* data, std::size_t total) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(WRITE_WAIT_MS);
    if (!m_unfinished.empty()) {
        // Its own bound has passed: the rest is waited for as a new command is, so that a line still
        // stalled costs each later command a look, not a bound.
        std::size_t rest = 0;
        const bool finished = handOver(m_unfinished.data(), m_unfinished.size(), rest, deadline, false);
        m_unfinished.erase(0, rest);
        if (!finished) {
            // The line still takes nothing: this command is skipped whole, behind the one begun.
            m_writeSkipped = !m_hungUp;
            m_outputStalled = m_writeSkipped;
            m_writeCredit = 0;
            return false;
        }
        m_writeCredit = 0;  // what the driver reported room for went to the rest
    }
    if (m_writeCredit < total && !waitForRoom(deadline, false)) {
        // Nothing of it was written: the commands before it stay whole in the queue. Whatever credit is
        // left must not let a shorter command after it slip through before the line takes output again.
        m_writeSkipped = !m_hungUp;
        m_outputStalled = m_writeSkipped;
        m_writeCredit = 0;
        return false;
    }
    std::size_t done = 0;
    const bool whole = handOver(data, total, done, deadline, false);
    m_writeCredit -= std::min(m_writeCredit, done);
    if (whole) {
        m_outputStalled = false;
        return true;
    }
    if (m_hungUp)
        return false;
    // Nothing of it taken (an interruption, or a line that took nothing more within the bound): skipped
    // whole. Begun and not finished within the bound: its rest waits for the line, ahead of everything.
    m_writeSkipped = true;
    m_outputStalled = true;
    m_writeCredit = 0;
    if (done > 0)
        m_unfinished.assign(data + done, total - done);
    return false;
}

int SerialPort::ReadLine(char* buffer) {
    if (!isOpen() || buffer == nullptr)
        return 0;
    buffer[0] = '\0';
    // Nothing waiting means no reply has begun: return at once.
    if (!fillBuffer(0))
        return 0;

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(m_timing.lineBoundMs());
    auto lastByteAt = start;
    int stored = 0;
    LineEnd end = LineEnd::Full;
    while (stored < LINE_MAX_CHARS) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (!fillBuffer(left > 0 ? static_cast<int>(left) : 0)) {
            // The whole line did not come within its bound (or the device went away): end it with what
            // came so far, and tell whether its bytes were still coming.
            const bool arriving =
                Clock::now() - lastByteAt < std::chrono::milliseconds(m_timing.lineStallMs());
            end = m_hungUp ? LineEnd::HangUp : arriving ? LineEnd::Bound : LineEnd::Stalled;
            break;
        }
        lastByteAt = Clock::now();
        const unsigned char c = m_buf[m_head++];
        if (c == CR) {
            end = LineEnd::Cr;
            break;
        }
        buffer[stored++] = static_cast<char>(c);
    }
    buffer[stored] = '\0';
    m_lineEnd = end;
    // A cut line's pace is that of the bytes that came, not of the wait after the last one.
    m_lineDuration = std::chrono::duration_cast<std::chrono::microseconds>(
        (end == LineEnd::Bound ? lastByteAt : Clock::now()) - start);
    return stored;
}

bool SerialPort::WaitForInput() {
    return WaitForInput(m_timing.replyWaitMs());
}

bool SerialPort::WaitForInput(int timeoutMs) {
    if (!isOpen())
        return false;
    return fillBuffer(timeoutMs);
}

void SerialPort::DiscardInput() {
    dropWaiting();
}

void SerialPort::DropWaitingLines() {
    // The line ReadLine left open is still arriving (cut by its bound, or at its full length); so is the
    // rest of one given up on before, until its CR has come.
    const bool lineOpen = m_dropLineRest || m_lineEnd == LineEnd::Full || m_lineEnd == LineEnd::Bound;
    const Dropped dropped = dropWaiting();
    if (dropped == Dropped::EndingAtCr) {
        m_dropLineRest = false;
    } else if (lineOpen) {
        // Its rest, or a line begun after its CR, ahead of the next query: dropped as it comes.
        m_dropLineRest = true;
    } else if (dropped == Dropped::EndingMidLine) {
        skipToLineEnd();
    }
    m_lineEnd = LineEnd::None;
}

// Drops what is buffered here and what the kernel holds now, without waiting.
SerialPort::Dropped SerialPort::dropWaiting() {
    Dropped dropped = Dropped::Nothing;
    for (int reads = 0;;) {
        if (m_head < m_tail)
            dropped = m_buf[m_tail - 1] == CR ? Dropped::EndingAtCr : Dropped::EndingMidLine;
        m_head = m_tail = 0;
        if (!isOpen() || m_hungUp || reads++ >= DISCARD_MAX_READS)
            break;
        const os::IoResult r = readSome();
        if (r.state == os::Io::Gone)
            markHungUp();
        if (r.state != os::Io::Ok)
            break;
        m_tail = r.bytes;
    }
    return dropped;
}

// Reads on to the next CR and drops what came, within the line bound; bytes after the CR stay. When the
// bound runs out with the line still arriving, its rest is dropped as it comes; a line that has stalled
// (a reply without its CR) is over.
void SerialPort::skipToLineEnd() {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_timing.lineBoundMs());
    auto lastByteAt = Clock::now();
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (!fillBuffer(left > 0 ? static_cast<int>(left) : 0)) {
            m_dropLineRest =
                !m_hungUp && Clock::now() - lastByteAt < std::chrono::milliseconds(m_timing.lineStallMs());
            return;
        }
        lastByteAt = Clock::now();
        if (m_buf[m_head++] == CR)
            return;
    }
}

// Drops the buffered bytes of a line given up on, up to and including its CR. True when bytes after it
// remain.
bool SerialPort::dropLineRest() {
    while (m_head < m_tail) {
        if (m_buf[m_head++] == CR) {
            m_dropLineRest = false;
            break;
        }
    }
    if (m_head < m_tail)
        return true;
    m_head = m_tail = 0;
    return false;
}

// True when at least one byte is buffered afterwards. Reads only into an empty buffer, so every read
// can take a full buffer's worth. Waits up to timeoutMs for the first byte (0: just look).
bool SerialPort::fillBuffer(int timeoutMs) {
    if (m_head < m_tail)
        return true;
    m_head = m_tail = 0;
    if (m_hungUp)
        return false;

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool hangUpReported = false;
    // With time to wait, ask the wait first: a reply is rarely there the moment its query has gone out,
    // and a read that finds nothing would only add a system call to every exchange.
    bool readNow = waitMs(timeoutMs) <= 0;
    for (;;) {
        if (readNow) {
            const os::IoResult r = readSome();
            if (r.state == os::Io::Ok) {
                m_tail = r.bytes;
                if (!m_dropLineRest || dropLineRest())
                    return true;
                // Only the rest of a line given up on came: wait on for what follows it (at once when
                // the read may have left more behind).
                hangUpReported = false;
                if (r.bytes == sizeof m_buf)
                    continue;
            } else if (r.state == os::Io::Gone || hangUpReported) {
                // The wait said hang-up and there is nothing to read: take it as final, or the next
                // poll would report the same at once and the wait would spin until its deadline.
                markHungUp();
                return false;
            }
        }
        readNow = true;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || waitMs(static_cast<int>(left)) <= 0)
            return false;
        ++m_stats.pollCalls;
        const os::Readiness r = os::waitFor(*m_port, os::Direction::Input, static_cast<int>(left), waker());
        if (!r.ready && !r.hangUp)
            return false;
        hangUpReported = r.hangUp;
    }
}

os::IoResult SerialPort::readSome() {
    ++m_stats.readCalls;
    const os::IoResult r = os::readSome(*m_port, m_buf, sizeof m_buf);
    if (r.state == os::Io::Ok && r.bytes > 0)
        m_lastInputAt = std::chrono::steady_clock::now();
    return r;
}

// Latched once: from here on no call reaches the descriptor again until Close, so a vanished device
// costs nothing however often the callers ask. The port is gone, so is our claim on it in the lock
// folder.
void SerialPort::markHungUp() {
    m_hungUp = true;
    if (m_port)
        os::releaseLockFile(*m_port);
}

SerialPort& link() {
    static SerialPort port;
    return port;
}

}  // namespace serial
