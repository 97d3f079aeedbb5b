#pragma once
// The sockets under a network port (net_port.h): the few calls whose system interface differs between
// the platforms, implemented in serial/linux/ (BSD sockets) and serial/win32/ (Winsock). Everything
// else about network ports is portable and lives in net_port.cpp.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "serial/open_error.h"
#include "serial/os_port.h"

namespace serial::os::sock {

// A connected TCP socket, non-blocking, with Nagle's delay off (a command must leave at once, not
// wait for the server's acknowledgement of the one before) and the platform's dead-peer detection
// switched on (see LOST_PEER_MS).
struct Socket;
struct SocketCloser {
    void operator()(Socket* socket) const noexcept;
};
using SocketHandle = std::unique_ptr<Socket, SocketCloser>;

// A server that stops acknowledging what is sent (its network went away without a word) ends the
// connection after about this long, so that a pulled network cable ends in a lost link and not in
// minutes of silence. The poll cycle sends ten times a second, so there is always data to be
// acknowledged; keep-alive probes cover an idle connection.
inline constexpr int LOST_PEER_MS = 5000;

// One address of the server as the resolver gave it (a sockaddr's bytes).
struct Endpoint {
    std::vector<unsigned char> bytes;
};

struct Resolved {
    std::vector<Endpoint> endpoints;
    OpenFailure failure;  // NameNotResolved (detail: the resolver's words) or System when none
};

// Resolves `host` (a name or a numeric address) for TCP `port`. May block as long as the resolver
// takes; net_port.cpp calls it on a thread of its own so that the open stays within its bound.
// `numericOnly`: only a numeric address is taken, at once, and a name gives NameNotResolved.
Resolved resolve(const std::string& host, int port, bool numericOnly);

struct Connected {
    SocketHandle socket;
    OpenFailure failure;  // Refused, TimedOut, Unreachable or System when there is no socket
};

// Connects to `endpoint` within timeoutMs, or until `waker` (when given) is raised.
Connected connect(const Endpoint& endpoint, int timeoutMs, Waker* waker);

// As os::readSome / os::writeSome: never waits. Receiving the end of the stream, or any lasting error,
// is Gone.
IoResult receive(Socket& socket, unsigned char* buffer, std::size_t size);
IoResult send(Socket& socket, const char* data, std::size_t size);

// As os::waitFor. For input, `hangUp` also says the server has closed its side, while bytes it sent
// before may still be waiting (ready).
Readiness wait(Socket& socket, Direction direction, int timeoutMs, Waker* waker);

// Ends the connection as a client that leaves: nothing more is sent (a shutdown of this side), and what
// the server still sends is read and dropped until it closes its side too, at most drainMs. The socket's
// close that follows is then no reset, and the server has finished with the connection.
void finish(Socket& socket, int drainMs);

// Whether the waker has been raised (not lowered since), without waiting.
bool raised(Waker& waker);

}  // namespace serial::os::sock
