#pragma once
// The address of a network port: a serial port behind a serial device server, reached over TCP.
//
//   tcp://HOST:PORT      raw TCP: the server passes the bytes through and sets up its UART itself
//   rfc2217://HOST:PORT  Telnet with the COM Port Control option: the tool sets up the server's UART
//
// HOST is a host name, an IPv4 address, or an IPv6 address in brackets ("tcp://[::1]:4001"), a
// link-local one with its zone ("tcp://[fe80::1%eth0]:4001"); PORT is 1 to 65535. The scheme is matched in
// any case. Such an address is accepted wherever a device path is: the link opens it (os::openExclusive), and
// the port numbering can give it a COM number.
#include <string>

namespace serial {

enum class NetProtocol { Raw, Rfc2217 };

struct NetAddress {
    NetProtocol protocol = NetProtocol::Raw;
    std::string host;  // without brackets
    int port = 0;
};

// Whether `text` begins with one of the schemes above (whether or not the rest is valid): such a text
// names a network port, never a file.
bool isNetworkAddress(const std::string& text);

// False, with the reason in `error` (when given), unless `text` is a whole, valid address.
bool parseNetAddress(const std::string& text, NetAddress& out, std::string* error = nullptr);

// "host:4001", "[::1]:4001": the server as messages name it.
std::string serverText(const NetAddress& address);

// The address in one spelling (the scheme in lower case): "rfc2217://host:4001". The port numbering
// remembers a network port under it, so that two spellings of one address are one port.
std::string addressText(const NetAddress& address);

}  // namespace serial
