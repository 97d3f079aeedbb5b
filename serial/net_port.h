#pragma once
// A network port behind the operating-system seam (os_port.h): the platform's Port holds one when its
// path is a network address (net_address.h), and hands every call on it to the functions here. The
// link above never learns which kind of port it holds.
//
// Opening is bounded by NET_OPEN_MS from the call, all of it: the name's resolution, the connection,
// and the server's answer to the settings (RFC 2217) or its turning the connection away (raw TCP).
#include <cstddef>
#include <memory>
#include <string>

#include "serial/open_error.h"
#include "serial/os_port.h"

namespace serial::os::net {

// A server that answers neither the connection nor the settings within this long is taken as
// unreachable. A serial device server on a LAN answers in milliseconds, one across a VPN in a few
// hundred; three seconds leave room for a resolver's retry and a lost SYN (the first retransmission
// comes after one second).
inline constexpr int NET_OPEN_MS = 3000;

// A server that has the port in use takes the connection, says so and closes it (ser2net: "Port
// already in use"), within one round trip. In raw TCP nothing else would show it before the first
// query, whose reply would be the server's words and then a lost link; so the open watches this long
// for the close. A LAN's round trip is a millisecond or two; a VPN's tens.
inline constexpr int TURN_AWAY_WAIT_MS = 150;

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
// server's UART is set to 115200 8N1 without flow control. `waker`, when given, ends the open at once.
NetOpen open(const std::string& address, Waker* waker);

IoResult readSome(NetPort& port, unsigned char* buffer, std::size_t size);
IoResult writeSome(NetPort& port, const char* data, std::size_t size);
Readiness waitFor(NetPort& port, Direction direction, int timeoutMs, Waker* waker);

}  // namespace serial::os::net
