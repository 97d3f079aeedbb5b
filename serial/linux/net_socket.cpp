// The sockets of network ports on Linux (net_socket.h): BSD sockets, non-blocking, waited on with
// poll() beside the waker's eventfd.
#include "serial/net_socket.h"

#include "serial/linux/waits.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace serial::os::sock {

struct Socket {
    int fd = -1;
};

// Also takes a null pointer or a socket without a descriptor, so it can run on any handle, however
// far its setup came.
void SocketCloser::operator()(Socket* socket) const noexcept {
    if (socket != nullptr && socket->fd >= 0)
        (void)::close(socket->fd);
    delete socket;
}

namespace {

// Serves both ways a connection attempt fails: at once from connect(), or later through SO_ERROR.
// Errors outside these groups become System, and the caller passes the number on beside the cause.
OpenError causeOfConnectErrno(int err) {
    switch (err) {
        case ECONNREFUSED:
            return OpenError::Refused;
        case ETIMEDOUT:
            return OpenError::TimedOut;
        case EHOSTUNREACH:
        case ENETUNREACH:
        case EHOSTDOWN:
        case ENETDOWN:
        case EADDRNOTAVAIL:
            return OpenError::Unreachable;
        default:
            return OpenError::System;
    }
}

// Nagle off; keep-alive probes and a bound for unacknowledged data, so that a peer that vanished
// without a word is noticed (LOST_PEER_MS). Options the kernel refuses only cost that detection.
void tune(int fd) {
    const int on = 1;
    (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    (void)setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    const int idleS = 2;
    const int intervalS = 1;
    // The first probe goes out after idleS seconds of silence and the rest follow intervalS apart,
    // so idle time plus probes add up to LOST_PEER_MS: a bound of 10000 would give 8 probes. The
    // bound has to stay above 2 seconds, or the count drops to zero or less and the kernel refuses
    // it.
    const int probes = (LOST_PEER_MS / 1000) - idleS;
    (void)setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleS, sizeof idleS);
    (void)setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervalS, sizeof intervalS);
    (void)setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    const unsigned userTimeoutMs = LOST_PEER_MS;
    (void)setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, sizeof userTimeoutMs);
}

}  // namespace

// Looks the host up for both IPv4 and IPv6 and keeps the addresses in the order the resolver gave.
// With numericOnly the host must already be a literal address, so no name service is asked and the
// call cannot wait on one.
Resolved resolve(const std::string& host, int port, bool numericOnly) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | (numericOnly ? AI_NUMERICHOST : 0);
    addrinfo* list = nullptr;
    const int r = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
    Resolved resolved;
    if (r != 0) {
        const bool notFound = r == EAI_NONAME || r == EAI_AGAIN || r == EAI_FAIL || r == EAI_NODATA;
        // Only EAI_SYSTEM leaves its cause in errno; the other codes have their own text from
        // gai_strerror(), so their error number is passed as 0.
        resolved.failure = r == EAI_SYSTEM ? failureOf(OpenError::System, errno)
                           : notFound      ? failureOf(OpenError::NameNotResolved, 0, gai_strerror(r))
                                           : failureOf(OpenError::System, 0, gai_strerror(r));
        return resolved;
    }
    for (const addrinfo* a = list; a != nullptr; a = a->ai_next) {
        // The address is kept as raw bytes with its length, which lets connect() serve both
        // families without telling them apart.
        const auto* bytes = reinterpret_cast<const unsigned char*>(a->ai_addr);
        resolved.endpoints.push_back(Endpoint{{bytes, bytes + a->ai_addrlen}});
    }
    freeaddrinfo(list);
    return resolved;
}

// Starts a non-blocking connection, then waits for its outcome up to timeoutMs or until the waker
// is raised. The handle owns the descriptor from the moment it exists, so each early return below
// closes it.
Connected connect(const Endpoint& endpoint, int timeoutMs, Waker* waker) {
    const auto* address = reinterpret_cast<const sockaddr*>(endpoint.bytes.data());
    const int fd = ::socket(address->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0)
        return Connected{nullptr, failureOf(OpenError::System, errno)};
    SocketHandle socket(new Socket{fd});
    tune(fd);
    if (::connect(fd, address, static_cast<socklen_t>(endpoint.bytes.size())) != 0) {
        if (errno != EINPROGRESS)
            return Connected{nullptr, failureOf(causeOfConnectErrno(errno), errno)};
        short revents = 0;
        bool woken = false;
        const int r = detail::pollWithWaker(fd, POLLOUT, timeoutMs, waker, revents, woken);
        // Tested before the timeout, so that an interrupted wait is reported as cancelled and not
        // as a server that failed to answer.
        if (woken)
            return Connected{nullptr, failureOf(OpenError::System, ECANCELED)};
        if (r == 0)
            return Connected{nullptr, failureOf(OpenError::TimedOut, ETIMEDOUT)};
        // A writable socket only says that the attempt has ended, not that it succeeded; SO_ERROR
        // tells which. When the wait or getsockopt() itself failed, errno stands in for it.
        int err = 0;
        socklen_t length = sizeof err;
        if (r < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &length) != 0)
            err = errno;
        if (err != 0)
            return Connected{nullptr, failureOf(causeOfConnectErrno(err), err)};
    }
    return Connected{std::move(socket), OpenFailure{}};
}

IoResult receive(Socket& socket, unsigned char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::recv(socket.fd, buffer, size, 0);
        if (n > 0)
            return IoResult{Io::Ok, static_cast<std::size_t>(n)};
        // Zero bytes mean that the server closed its side, unless no bytes were asked for, which
        // says nothing about the link.
        if (n == 0)
            return IoResult{size == 0 ? Io::WouldBlock : Io::Gone, 0};
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return IoResult{Io::WouldBlock, 0};
        return IoResult{Io::Gone, 0};  // reset, timed out: the connection is over
    }
}

// Ok may stand for fewer bytes than were offered: the count says how many the kernel took, and the
// rest is still the caller's to send.
IoResult send(Socket& socket, const char* data, std::size_t size) {
    for (;;) {
        // MSG_NOSIGNAL: a server that has gone is a lost link, not a SIGPIPE that ends the program.
        const ssize_t n = ::send(socket.fd, data, size, MSG_NOSIGNAL);
        if (n >= 0)
            return IoResult{n > 0 ? Io::Ok : Io::WouldBlock, static_cast<std::size_t>(n)};
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return IoResult{Io::WouldBlock, 0};
        return IoResult{Io::Gone, 0};
    }
}

// Ready and gone can both be set, as when the server closes after its last bytes. A failed poll
// counts as gone, so that a caller does not go on waiting on it. While waiting for output, a
// server that closed only its sending side is not reported.
Readiness wait(Socket& socket, Direction direction, int timeoutMs, Waker* waker) {
    const short wanted = direction == Direction::Input ? POLLIN : POLLOUT;
    // POLLRDHUP: the server closed its side. Its last bytes may still be waiting; they are read first.
    const short events = static_cast<short>(wanted | (direction == Direction::Input ? POLLRDHUP : 0));
    short revents = 0;
    bool woken = false;
    const int r = detail::pollWithWaker(socket.fd, events, timeoutMs, waker, revents, woken);
    if (r < 0)
        return Readiness{false, true, false};
    return Readiness{(revents & wanted) != 0, (revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) != 0,
                     woken};
}

// Ends our sending side, which lets data already queued go out first, then reads and discards
// until the server closes too or drainMs has passed. Closing with unread input would make the
// kernel reset the connection, and the server could lose the last bytes sent to it.
void finish(Socket& socket, int drainMs) {
    if (::shutdown(socket.fd, SHUT_WR) != 0)
        return;  // not connected any more: nothing to finish
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(drainMs);
    char buffer[512];
    for (;;) {
        const ssize_t n = ::recv(socket.fd, buffer, sizeof buffer, 0);
        if (n == 0)
            return;  // the server has closed its side
        if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
            return;
        // Rounded up, so that 0.4 ms left still waits 1 ms instead of polling with zero. The check
        // follows each read, so a server that keeps sending cannot hold the loop past the
        // deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return;
        // Polls only when nothing was waiting; after data or an interrupted call the next read is
        // tried at once.
        if (n < 0 && errno != EINTR) {
            pollfd p{socket.fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) == 0)
                return;
        }
    }
}

// Looks without waiting and without reading the eventfd, so a raised waker stays raised for the
// next wait.
bool raised(Waker& waker) {
    pollfd p{detail::wakerDescriptor(waker), POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

}  // namespace serial::os::sock
