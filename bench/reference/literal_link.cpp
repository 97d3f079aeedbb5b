/*
 * Opens a tty raw at 115200 baud and moves bytes through one non-blocking descriptor. A negative
 * m_fd means closed, and Open has to succeed before bytes can move. A caller sends a command,
 * spins in WaitForInput until the queue holds something, then takes one CR-ended line with
 * ReadLine. The call counters run on until an Open that really opens a device clears them.
 */
#include "bench/reference/literal_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace bench {

bool LiteralLink::Open(const std::string& path) {
    if (m_fd >= 0)
        return true;
    // O_NONBLOCK makes a full output queue show as EAGAIN, which SendData turns into a bounded
    // poll.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        ::close(fd);
        return false;
    }
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | CSTOPB | PARENB);
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    ::cfsetispeed(&tio, B115200);
    ::cfsetospeed(&tio, B115200);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        ::close(fd);
        return false;
    }
    // Stored only once the line is configured, so a failed Open leaves the link closed.
    m_fd = fd;
    m_stats = {};
    return true;
}

void LiteralLink::Close() {
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
}

int LiteralLink::queued() {
    ++m_stats.queueChecks;
    int n = 0;
    if (::ioctl(m_fd, FIONREAD, &n) != 0)
        return 0;  // a hung-up line reads as empty, as on the original
    return n;
}

int LiteralLink::SendData(const char* data, int length) {
    if (m_fd < 0 || length <= 0)
        return 0;
    for (int i = 0; i < length; ++i) {
        ++m_stats.writeCalls;
        if (::write(m_fd, data + i, 1) == 1)
            continue;
        if (errno != EAGAIN)
            continue;  // the byte is dropped without report
        pollfd p{m_fd, POLLOUT, 0};
        ++m_stats.pollCalls;
        if (::poll(&p, 1, WRITE_WAIT_MS) == 1 && (p.revents & POLLOUT)) {
            ++m_stats.writeCalls;
            (void)::write(m_fd, data + i, 1);
        }
    }
    return length;
}

int LiteralLink::ReadLine(char* buffer) {
    if (m_fd < 0)
        return 0;
    buffer[0] = '\0';
    if (queued() == 0)
        return 0;
    int stored = 0;
    // Stopping at 63 characters keeps the last byte for the NUL. A line of exactly 63 leaves its
    // CR queued, so the next call returns an empty line.
    while (stored < LINE_MAX_CHARS) {
        // The stall limit starts anew at each gap, so it bounds the silence between two bytes, not
        // the whole line; what arrived before it is still returned.
        if (queued() == 0) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LINE_STALL_MS);
            bool more = false;
            while (std::chrono::steady_clock::now() < deadline) {
                if (queued() > 0) {
                    more = true;
                    break;
                }
            }
            if (!more)
                break;
        }
        char c = 0;
        ++m_stats.readCalls;
        if (::read(m_fd, &c, 1) != 1)
            break;
        if (c == '\r')
            break;
        buffer[stored++] = c;
    }
    buffer[stored] = '\0';
    return stored;
}

bool LiteralLink::WaitForInput() {
    for (int i = 0; i < QUEUE_CHECKS; ++i) {
        if (m_fd >= 0 && queued() > 0)
            return true;
    }
    return false;
}

}  // namespace bench
