#include "serial/serial_port.h"

#include <cerrno>
#include <chrono>

#include <poll.h>

#include "serial/ports.h"
#include "serial/tty_linux.h"

namespace serial {

namespace {

constexpr unsigned char CR = 0x0D;

// DiscardInput reads until the kernel has nothing left, but a peer that writes as fast as we read must
// not keep it there: 64 reads of a full buffer are several times the 4 KiB a tty queues.
constexpr int DISCARD_MAX_READS = 64;

}  // namespace

const char* describe(OpenError e) {
    switch (e) {
    case OpenError::None:
        return "no error";
    case OpenError::NoSuchPort:
        return "no such port";
    case OpenError::NotSerial:
        return "not a serial device";
    case OpenError::PermissionDenied:
        return "permission denied";
    case OpenError::Busy:
        return "port in use";
    case OpenError::LineSettings:
        return "line settings refused";
    case OpenError::System:
        return "system error";
    }
    return "unknown error";
}

SerialPort::SerialPort() = default;

SerialPort::~SerialPort() {
    Close();
}

bool SerialPort::Open(int portNumber) {
    if (isOpen())
        return true;
    const std::string path = devicePathForPort(portNumber);
    if (path.empty()) {
        m_openError = OpenError::NoSuchPort;
        m_errno = ENOENT;
        return false;
    }
    return OpenDevice(path);
}

bool SerialPort::OpenDevice(const std::string& path) {
    if (isOpen())
        return true;
    const tty::OpenResult r = tty::openRaw(path.c_str());
    m_openError = r.error;
    m_errno = r.err;
    if (r.fd < 0)
        return false;
    m_fd = r.fd;
    m_path = path;
    m_hungUp = false;
    m_head = m_tail = 0;
    return true;
}

void SerialPort::Close() {
    if (!isOpen())
        return;
    tty::closeRaw(m_fd);
    m_fd = -1;
    m_hungUp = false;
    m_head = m_tail = 0;
    m_path.clear();
}

int SerialPort::SendData(const char* data, int length) {
    if (!isOpen() || data == nullptr || length <= 0)
        return 0;
    // After a hang-up nothing can be written; the caller still sees its length, as for any write
    // error, and learns of the hang-up from hungUp().
    if (m_hungUp)
        return length;

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(WRITE_WAIT_MS);
    std::size_t done = 0;
    const auto total = static_cast<std::size_t>(length);
    while (done < total) {
        ++m_stats.writeCalls;
        const tty::IoResult r = tty::writeSome(m_fd, data + done, total - done);
        if (r.state == tty::Io::Ok) {
            done += r.bytes;
            continue;
        }
        if (r.state == tty::Io::Gone) {
            markHungUp();
            break;
        }
        // The output queue is full (flow stopped, a slow adapter): wait for room, within the bound.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        ++m_stats.pollCalls;
        const short ev = tty::waitFor(m_fd, POLLOUT, static_cast<int>(left));
        if (ev == 0)
            break;
        if ((ev & POLLOUT) == 0 && tty::isHangUpEvent(ev)) {
            markHungUp();
            break;
        }
    }
    return length;
}

int SerialPort::ReadLine(char* buffer) {
    if (!isOpen() || buffer == nullptr)
        return 0;
    buffer[0] = '\0';
    // Nothing waiting means no reply has begun: return at once.
    if (!fillBuffer(0))
        return 0;

    int stored = 0;
    while (stored < LINE_MAX_CHARS) {
        if (!fillBuffer(LINE_STALL_MS))
            break;  // the line stalled (or the device went away): end it with what came so far
        const unsigned char c = m_buf[m_head++];
        if (c == CR)
            break;
        buffer[stored++] = static_cast<char>(c);
    }
    buffer[stored] = '\0';
    return stored;
}

bool SerialPort::WaitForInput() {
    return WaitForInput(REPLY_WAIT_MS);
}

bool SerialPort::WaitForInput(int timeoutMs) {
    if (!isOpen())
        return false;
    return fillBuffer(timeoutMs);
}

void SerialPort::DiscardInput() {
    m_head = m_tail = 0;
    if (!isOpen() || m_hungUp)
        return;
    for (int i = 0; i < DISCARD_MAX_READS; ++i) {
        ++m_stats.readCalls;
        const tty::IoResult r = tty::readSome(m_fd, m_buf, sizeof m_buf);
        if (r.state == tty::Io::Gone)
            markHungUp();
        if (r.state != tty::Io::Ok)
            break;
    }
    m_head = m_tail = 0;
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
    // With time to wait, ask poll() first: a reply is rarely there the moment its query has gone out,
    // and a read that finds nothing would only add a system call to every exchange.
    bool readNow = timeoutMs <= 0;
    for (;;) {
        if (readNow) {
            ++m_stats.readCalls;
            const tty::IoResult r = tty::readSome(m_fd, m_buf, sizeof m_buf);
            if (r.state == tty::Io::Ok) {
                m_tail = r.bytes;
                return true;
            }
            // poll() said hang-up and there is nothing to read: take it as final, or the next poll
            // would report the same at once and the wait would spin until its deadline.
            if (r.state == tty::Io::Gone || hangUpReported) {
                markHungUp();
                return false;
            }
        }
        readNow = true;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        ++m_stats.pollCalls;
        const short ev = tty::waitFor(m_fd, POLLIN, static_cast<int>(left));
        if (ev == 0)
            return false;
        hangUpReported = tty::isHangUpEvent(ev);
    }
}

// Latched once: from here on no call reaches the descriptor again until Close, so a vanished device
// costs nothing however often the callers ask.
void SerialPort::markHungUp() {
    m_hungUp = true;
}

SerialPort& link() {
    static SerialPort port;
    return port;
}

}  // namespace serial
