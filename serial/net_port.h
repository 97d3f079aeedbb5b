#pragma once
// A network port behind the operating-system seam (os_port.h): the platform's Port holds one when its
// path is a network address (net_address.h), and hands every call on it to the functions here. The
// link above never learns which kind of port it holds.
//
// Opening is bounded twice: reaching the server (the name's resolution and the connection) by
// NET_OPEN_MS from the call, and the server's answer (its confirmation of the settings in RFC 2217, or
// its turning the connection away in raw TCP) by NET_OPEN_MS again from the connection, so that a slow
// connection leaves the server its whole time to answer.
#include <cstddef>
#include <memory>
#include <string>

#include "serial/net_socket.h"
#include "serial/open_error.h"
#include "serial/os_port.h"

namespace serial::os::net {

// A server that does not answer the connection, or the settings, within this long is taken as
// unreachable. A serial device server on a LAN answers in milliseconds, one across a VPN in a few
// hundred; three seconds leave room for a resolver's retry and a lost SYN (the first retransmission
// comes after one second). A name's addresses share it: each address in turn gets an equal part of
// what is left, so that an address that silently drops (an IPv6 route that leads nowhere) cannot use
// it all before the next is tried.
inline constexpr int NET_OPEN_MS = 3000;

// A server that has the port in use takes the connection, says so and closes it (ser2net: "Port
// already in use"), within about one round trip. In raw TCP nothing else would show it before the
// first query, whose reply would be the server's words and then a lost link; so the open watches for
// the close this long, or twice as long as the connection took (its round trip) where that is longer:
// a LAN's round trip is a millisecond or two, a VPN's tens, a far link's hundreds.
inline constexpr int TURN_AWAY_WAIT_MS = 150;

// RFC 2217: once the baud rate, data size, parity and stop size are confirmed, the answers to the flow
// control and to the purge of what the server held from before are waited for this long, or twice as
// long as the settings took to be answered where that is longer. They come right behind the others
// from a server that gives them; some servers never do.
inline constexpr int ANSWER_GRACE_MS = 100;

struct NetPort;
struct NetPortDeleter {
    void operator()(NetPort* port) const noexcept;
};
using NetPortHandle = std::unique_ptr<NetPort, NetPortDeleter>;

struct NetOpen {
    NetPortHandle port;
    OpenFailure failure;
};

// Connects to `address` (isNetworkAddress must hold) and sets it up for the link: in RFC 2217 mode the
// server's UART is set to 115200 8N1 without flow control, DTR on and RTS off, and what the server held
// from its serial port before is dropped. `waker`, when given, ends the open at once.
//
// A server that closes the connection at once is TurnedAway when it says its port is in use (or says
// nothing), ServerPortFailed when it says something else (its own serial device failed), its words kept.
// RFC 2217 that is not answered is SilentServer when nothing came at all, NoTelnet when data came without a
// Telnet command, ComPortRefused from a Telnet server without the option, LineSettings when a setting
// went unanswered or was answered with another value.
//
// Closing (the handle's end) is a shutdown of this side, then what the server still sends is read for
// up to CLOSE_DRAIN_MS until it closes too: the server sees the client leave, not a reset, and has let
// its serial port go when the close returns.
NetOpen open(const std::string& address, Waker* waker);

// Reaching the server: the first of `endpoints` (a name's addresses in the resolver's order) that takes
// the connection, each tried in turn with an equal part of what is left of timeoutMs.
struct Reached {
    sock::Connected connected;  // the failure of the last address tried when none took it
    int connectMs = 0;          // how long the connection that was taken took: about one round trip
};
Reached connectAny(const std::vector<sock::Endpoint>& endpoints, int timeoutMs, Waker* waker);

IoResult readSome(NetPort& port, unsigned char* buffer, std::size_t size);
IoResult writeSome(NetPort& port, const char* data, std::size_t size);
Readiness waitFor(NetPort& port, Direction direction, int timeoutMs, Waker* waker);

}  // namespace serial::os::net
