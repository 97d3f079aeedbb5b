// The sockets of network ports on Windows (net_socket.h): Winsock, non-blocking through WSAEventSelect,
// so that a wait is one WaitForMultipleObjects on the socket's event and the waker's, as for a COM port.
//
// WSAEventSelect reports events once: FD_READ again only after a recv, FD_WRITE only after a send that
// found no room, FD_CLOSE once. So the socket keeps what it has learnt (closed, no room) and asks the
// queue (FIONREAD) before it waits.
// Winsock first: the other two build on it.
#include <winsock2.h>

#include <ws2tcpip.h>

#include <mstcpip.h>

#include <chrono>

#include "serial/net_socket.h"

// Windows' ws2ipdef.h has it (Vista and later); MinGW-w64's headers lack it. Without it a server whose
// network went away would be noticed only after Windows' own retransmissions, minutes later.
#ifndef TCP_MAXRT
#define TCP_MAXRT 5
#endif
// The keep-alive's idle time, probe interval (seconds) and probe count; Windows 10 1709 and later take
// them (ws2ipdef.h has them; MinGW-w64's headers lack them).
#ifndef TCP_KEEPIDLE
#define TCP_KEEPIDLE 3
#endif
#ifndef TCP_KEEPCNT
#define TCP_KEEPCNT 16
#endif
#ifndef TCP_KEEPINTVL
#define TCP_KEEPINTVL 17
#endif

namespace serial::os {

// Defined in port.cpp.
HANDLE wakerEvent(Waker& waker);

namespace sock {

struct Socket {
    SOCKET handle = INVALID_SOCKET;
    WSAEVENT event = WSA_INVALID_EVENT;
    bool closed = false;  // FD_CLOSE seen: the server has closed its side
    bool noRoom = false;  // the last send found no room; FD_WRITE has not come since
};

void SocketCloser::operator()(Socket* socket) const noexcept {
    if (socket == nullptr)
        return;
    if (socket->handle != INVALID_SOCKET)
        closesocket(socket->handle);
    if (socket->event != WSA_INVALID_EVENT)
        WSACloseEvent(socket->event);
    delete socket;
}

namespace {

// Winsock is started once per process and left running until the end.
bool started() {
    static const bool ok = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ok;
}

OpenError causeOfConnectError(int err) {
    switch (err) {
        case WSAECONNREFUSED:
            return OpenError::Refused;
        case WSAETIMEDOUT:
            return OpenError::TimedOut;
        case WSAEHOSTUNREACH:
        case WSAENETUNREACH:
        case WSAEHOSTDOWN:
        case WSAENETDOWN:
        case WSAEADDRNOTAVAIL:
            return OpenError::Unreachable;
        default:
            return OpenError::System;
    }
}

// Nagle off; keep-alive probes and a bound for unacknowledged data (TCP_MAXRT, in seconds), so that a
// peer that vanished is noticed (LOST_PEER_MS). Options the system refuses only cost that detection.
//
// The keep-alive as on Linux: probes from 2 s of silence on, one a second, the peer given up after the
// third unanswered (5 s in all). A Windows older than 10 1709 takes no probe count and sends ten, so
// there the interval is made short enough that ten fit into the same 5 s.
void tune(SOCKET s) {
    const BOOL on = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&on), sizeof on);
    constexpr DWORD IDLE_S = 2;
    constexpr DWORD INTERVAL_S = 1;
    constexpr DWORD PROBES = LOST_PEER_MS / 1000 - IDLE_S;
    const auto set = [s](int option, DWORD value) {
        return setsockopt(s, IPPROTO_TCP, option, reinterpret_cast<const char*>(&value), sizeof value) == 0;
    };
    if (!(set(TCP_KEEPIDLE, IDLE_S) && set(TCP_KEEPINTVL, INTERVAL_S) && set(TCP_KEEPCNT, PROBES))) {
        constexpr ULONG FIXED_PROBES = 10;
        tcp_keepalive alive{1, IDLE_S * 1000, (LOST_PEER_MS - IDLE_S * 1000) / FIXED_PROBES};
        DWORD unused = 0;
        WSAIoctl(s, SIO_KEEPALIVE_VALS, &alive, sizeof alive, nullptr, 0, &unused, nullptr, nullptr);
    }
    set(TCP_MAXRT, LOST_PEER_MS / 1000);
}

// Collects the events that came and remembers what lasts. `connectError` receives FD_CONNECT's result.
void collect(Socket& socket, bool& readable, int* connectError = nullptr) {
    WSANETWORKEVENTS events{};
    readable = false;
    if (WSAEnumNetworkEvents(socket.handle, socket.event, &events) != 0)
        return;
    readable = (events.lNetworkEvents & FD_READ) != 0;
    if ((events.lNetworkEvents & FD_WRITE) != 0)
        socket.noRoom = false;
    if ((events.lNetworkEvents & FD_CLOSE) != 0)
        socket.closed = true;
    if (connectError != nullptr && (events.lNetworkEvents & FD_CONNECT) != 0)
        *connectError = events.iErrorCode[FD_CONNECT_BIT];
}

// Waits for the socket's event or the waker; `woken` when the waker ended it.
bool sleep(Socket& socket, DWORD waitMs, Waker* waker, bool& woken) {
    woken = false;
    if (waker == nullptr)
        return WSAWaitForMultipleEvents(1, &socket.event, FALSE, waitMs, FALSE) == WSA_WAIT_EVENT_0;
    const HANDLE both[2] = {socket.event, wakerEvent(*waker)};
    const DWORD r = WaitForMultipleObjects(2, both, FALSE, waitMs);
    woken = r == WAIT_OBJECT_0 + 1;
    return r == WAIT_OBJECT_0;
}

u_long queued(Socket& socket) {
    u_long bytes = 0;
    return ioctlsocket(socket.handle, FIONREAD, &bytes) == 0 ? bytes : 0;
}

}  // namespace

Resolved resolve(const std::string& host, int port, bool numericOnly) {
    Resolved resolved;
    if (!started()) {
        resolved.failure = failureOf(OpenError::System, WSAGetLastError());
        return resolved;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | (numericOnly ? AI_NUMERICHOST : 0);
    addrinfo* list = nullptr;
    const int r = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
    if (r != 0) {
        const bool notFound = r == WSAHOST_NOT_FOUND || r == WSATRY_AGAIN || r == WSANO_RECOVERY ||
                              r == WSANO_DATA || r == EAI_NONAME;
        resolved.failure =
            notFound ? failureOf(OpenError::NameNotResolved, 0) : failureOf(OpenError::System, r);
        return resolved;
    }
    for (const addrinfo* a = list; a != nullptr; a = a->ai_next) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(a->ai_addr);
        resolved.endpoints.push_back(Endpoint{{bytes, bytes + a->ai_addrlen}});
    }
    freeaddrinfo(list);
    return resolved;
}

Connected connect(const Endpoint& endpoint, int timeoutMs, Waker* waker) {
    if (!started())
        return Connected{nullptr, failureOf(OpenError::System, WSAGetLastError())};
    const auto* address = reinterpret_cast<const sockaddr*>(endpoint.bytes.data());
    SocketHandle socket(new Socket);
    socket->handle = ::socket(address->sa_family, SOCK_STREAM, IPPROTO_TCP);
    socket->event = WSACreateEvent();
    if (socket->handle == INVALID_SOCKET || socket->event == WSA_INVALID_EVENT)
        return Connected{nullptr, failureOf(OpenError::System, WSAGetLastError())};
    SetHandleInformation(reinterpret_cast<HANDLE>(socket->handle), HANDLE_FLAG_INHERIT, 0);
    tune(socket->handle);
    // Non-blocking from here on.
    if (WSAEventSelect(socket->handle, socket->event, FD_READ | FD_WRITE | FD_CLOSE | FD_CONNECT) != 0)
        return Connected{nullptr, failureOf(OpenError::System, WSAGetLastError())};
    if (::connect(socket->handle, address, static_cast<int>(endpoint.bytes.size())) == 0)
        return Connected{std::move(socket), OpenFailure{}};
    if (WSAGetLastError() != WSAEWOULDBLOCK)
        return Connected{nullptr, failureOf(causeOfConnectError(WSAGetLastError()), WSAGetLastError())};
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        bool woken = false;
        if (left <= 0 || !sleep(*socket, static_cast<DWORD>(left), waker, woken)) {
            if (woken)
                return Connected{nullptr, failureOf(OpenError::System, ERROR_CANCELLED)};
            return Connected{nullptr, failureOf(OpenError::TimedOut, WSAETIMEDOUT)};
        }
        int connectError = -1;
        bool readable = false;
        collect(*socket, readable, &connectError);
        if (connectError == 0)
            return Connected{std::move(socket), OpenFailure{}};
        if (connectError > 0)
            return Connected{nullptr, failureOf(causeOfConnectError(connectError), connectError)};
    }
}

IoResult receive(Socket& socket, unsigned char* buffer, std::size_t size) {
    const int n = recv(socket.handle, reinterpret_cast<char*>(buffer), static_cast<int>(size), 0);
    if (n > 0)
        return IoResult{Io::Ok, static_cast<std::size_t>(n)};
    if (n == 0)
        return IoResult{size == 0 ? Io::WouldBlock : Io::Gone, 0};
    if (WSAGetLastError() == WSAEWOULDBLOCK)
        return IoResult{socket.closed ? Io::Gone : Io::WouldBlock, 0};
    return IoResult{Io::Gone, 0};
}

IoResult send(Socket& socket, const char* data, std::size_t size) {
    const int n = ::send(socket.handle, data, static_cast<int>(size), 0);
    if (n > 0)
        return IoResult{Io::Ok, static_cast<std::size_t>(n)};
    if (n == 0)
        return IoResult{Io::WouldBlock, 0};
    if (WSAGetLastError() == WSAEWOULDBLOCK) {
        socket.noRoom = true;
        return IoResult{Io::WouldBlock, 0};
    }
    return IoResult{Io::Gone, 0};
}

Readiness wait(Socket& socket, Direction direction, int timeoutMs, Waker* waker) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    Readiness r;
    for (;;) {
        bool readable = false;
        collect(socket, readable);
        r.hangUp = socket.closed;
        r.ready = direction == Direction::Input ? queued(socket) > 0 || readable : !socket.noRoom;
        if (r.ready || r.hangUp)
            return r;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || !sleep(socket, static_cast<DWORD>(left), waker, r.woken))
            return r;
    }
}

void finish(Socket& socket, int drainMs) {
    if (shutdown(socket.handle, SD_SEND) != 0)
        return;  // not connected any more: nothing to finish
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(drainMs);
    char buffer[512];
    for (;;) {
        const int n = recv(socket.handle, buffer, sizeof buffer, 0);
        if (n == 0)
            return;  // the server has closed its side
        if (n < 0 && WSAGetLastError() != WSAEWOULDBLOCK)
            return;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return;
        if (n < 0) {
            if (WSAWaitForMultipleEvents(1, &socket.event, FALSE, static_cast<DWORD>(left), FALSE) !=
                WSA_WAIT_EVENT_0)
                return;
            bool readable = false;
            collect(socket, readable);  // resets the event for the next wait
        }
    }
}

bool raised(Waker& waker) {
    return WaitForSingleObject(wakerEvent(waker), 0) == WAIT_OBJECT_0;
}

}  // namespace sock
}  // namespace serial::os
