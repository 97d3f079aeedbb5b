#pragma once
// Why a port did not open: one cause for every platform, with the system's own error number kept from
// the call that failed. The link records it (SerialPort::lastOpenFailure), the port list's probe reports
// it per port, and device/open_text.h turns it into the words both programs show.
#include <string>

namespace serial {

enum class OpenError {
    None,
    NoSuchPort,        // no device behind the port number / path
    NotSerial,         // the path exists but is no serial device
    PermissionDenied,  // the user may not open the device
    Busy,              // another process (or this one) holds the port
    LineSettings,      // the driver refused the line settings
    System,            // any other failure; systemError tells which
    // A network port (net_address.h):
    NameNotResolved,  // the server's host name was not found
    Refused,          // nothing accepts connections at that address and TCP port
    TimedOut,         // the server did not answer within the connect bound (unreachable or silent)
    Unreachable,      // the network says there is no way to the server
    // The server took the connection and closed it at once, saying its port is in use (another client
    // has it), or without a word.
    TurnedAway,
    NameLookupTimedOut,  // the name server did not answer within the bound
    ServerPortFailed,    // the server closed the connection at once, saying something else: its own
                         // serial port failed (detail: its words)
    SilentServer,        // RFC 2217: the server took the connection and said nothing within the bound
    ComPortRefused,      // RFC 2217: the server speaks Telnet, but not the COM Port Control option
    NoTelnet,            // RFC 2217: the server answered with data and no Telnet at all (a raw port)
};

// The causes that only a network port has: a second attempt right away would meet the same.
bool isNetworkFailure(OpenError e);

// A failed open (or a probe's finding) as the platform saw it.
struct OpenFailure {
    OpenError cause = OpenError::None;
    int systemError = 0;  // errno on Linux, GetLastError() on Windows, of the call that failed
    int lockOwner = 0;    // Busy because of another program's lock file: that program's process id
    // A network port: what the server said when it closed the connection at once, or the resolver's
    // words for a name not found (printable text, short); empty otherwise.
    std::string detail;
};

// A failure of `cause` with the system's error number and the words kept with it.
OpenFailure failureOf(OpenError cause, int systemError = 0, std::string detail = {});

// A few words for log lines and test messages ("port in use"); people get device/open_text.h.
const char* describe(OpenError e);

}  // namespace serial
