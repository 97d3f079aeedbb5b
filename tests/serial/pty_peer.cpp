/*
 * Plays the device's end of a pseudo-terminal on descriptors that do not block, so send and
 * receive try first and then wait in poll against a deadline. A test either pulls the bytes itself
 * with receive or hands them to the thread that respond starts; both read the same master, so used
 * together they would take bytes from each other. The received bytes recorded by that thread are
 * shared with wire() under a mutex. hangUp ends the thread through a stop pipe before it closes
 * the descriptors.
 */
#include "pty_peer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace peli::test {
namespace {

using Clock = std::chrono::steady_clock;

// Rounds up, so 0.3 ms left gives 1 and the wait does not end early. A past deadline gives 0,
// since poll would take a negative timeout as "wait for ever".
int msLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

PtyPeer::PtyPeer() {
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
        throw std::runtime_error("no pseudo-terminal");
    char name[128];
    if (ptsname_r(m_master, name, sizeof name) != 0)
        throw std::runtime_error("ptsname_r failed");
    m_path = name;
    // Without O_NONBLOCK a read with nothing there would block past the caller's timeout instead
    // of failing with EAGAIN.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // Held open so that the master sees no hang-up while the link has its own descriptor closed;
    // waitQueued also asks this one for the unread count.
    m_slave = open(m_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_slave < 0)
        throw std::runtime_error("cannot open the tty side");
}

PtyPeer::~PtyPeer() {
    hangUp();
}

void PtyPeer::send(std::string_view bytes) {
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (!bytes.empty() && m_master >= 0) {
        const ssize_t n = write(m_master, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return;
        // The terminal's buffer is full: wait for room, and drop the rest once two seconds have
        // passed since the call began.
        pollfd p{m_master, POLLOUT, 0};
        if (poll(&p, 1, msLeft(deadline)) == 0)
            return;
    }
}

std::string PtyPeer::receive(std::size_t count, int timeoutMs) {
    std::string got;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < count && m_master >= 0) {
        char buf[256];
        const ssize_t n = read(m_master, buf, std::min(sizeof buf, count - got.size()));
        if (n > 0) {
            got.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            break;
        pollfd p{m_master, POLLIN, 0};
        const int left = msLeft(deadline);
        if (left == 0 || poll(&p, 1, left) == 0)
            break;
    }
    return got;
}

bool PtyPeer::waitQueued(std::size_t count, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int queued = 0;
        if (ioctl(m_slave, FIONREAD, &queued) != 0)
            return false;
        // The sign is tested before the cast, which would turn a negative count into a huge one.
        if (queued >= 0 && static_cast<std::size_t>(queued) >= count)
            return true;
        if (msLeft(deadline) == 0)
            return false;
        // No event tells "n bytes have arrived"; a millisecond's sleep between looks costs nothing.
        poll(nullptr, 0, 1);
    }
}

void PtyPeer::respond(std::function<std::string(const std::string& line)> answer) {
    stopResponder();
    if (pipe2(m_stopPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
    m_responder = std::thread([this, answer = std::move(answer)] {
        std::string line;
        for (;;) {
            // Waits without a timeout, as the stop pipe can wake it. After EINTR both revents are
            // still 0, the read finds nothing and the loop polls again.
            pollfd p[2] = {{m_master, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
            if (poll(p, 2, -1) < 0 && errno != EINTR)
                return;
            if (p[1].revents != 0 || (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
                return;
            char buf[256];
            const ssize_t n = read(m_master, buf, sizeof buf);
            if (n <= 0)
                continue;
            {
                // Held for the append only, so answer runs unlocked and may call wire() itself.
                std::lock_guard<std::mutex> lock(m_wireMutex);
                m_wire.append(buf, static_cast<std::size_t>(n));
            }
            // The line outlives a single read: "?po" followed by "s\r" gives one call,
            // answer("?pos").
            for (ssize_t i = 0; i < n; ++i) {
                if (buf[i] != '\r') {
                    line.push_back(buf[i]);
                    continue;
                }
                const std::string reply = line.empty() ? std::string() : answer(line);
                line.clear();
                if (!reply.empty())
                    send(reply);
            }
        }
    });
}

std::string PtyPeer::wire() {
    std::lock_guard<std::mutex> lock(m_wireMutex);
    return m_wire;
}

void PtyPeer::stopResponder() {
    if (m_responder.joinable()) {
        const char stop = 1;
        (void)!write(m_stopPipe[1], &stop, 1);
        // Joined before the pipe is closed, because the thread still polls its read end.
        m_responder.join();
    }
    for (int& fd : m_stopPipe) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}

void PtyPeer::hangUp() {
    stopResponder();
    if (m_master >= 0)
        close(m_master);
    if (m_slave >= 0)
        close(m_slave);
    // With -1 here send and receive return at once, and the destructor's second hangUp has nothing
    // left to close.
    m_master = m_slave = -1;
}

}  // namespace peli::test
