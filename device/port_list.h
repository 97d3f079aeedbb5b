#pragma once
// The port list the window and the command-line program show, and what they need to keep it current:
// the ports found now, each with what it is, a watcher that says when to look again, and the
// remembered numbers. Nothing here opens a port.
#include <string>
#include <vector>

#include "serial/open_error.h"
#include "serial/port_watch.h"
#include "serial/ports.h"

namespace device {

// One port of the list, as far as it can be told without opening it.
struct PortEntry {
    int number = 0;    // n of COMn
    std::string name;  // "COMn"
    std::string path;  // device behind it
    // None: free as far as can be told; Busy (a lock file of a running program), PermissionDenied or
    // System (cannot be examined): listed, but will not open now.
    serial::OpenError probe = serial::OpenError::None;
    std::string identity;  // the same after a replug of the same adapter (or the same COMn entry)
    std::string maker;     // where known, else empty
    std::string model;
    std::string serialNumber;
};

// The ports COM1..COM40 that exist now. A port is left out only when its device does not exist or is
// no serial device; a busy port, one the user may not open, or one that cannot be examined is listed.
// The entries come sorted as text (COM1, COM10, COM2, ...), the order of the window's list.
std::vector<PortEntry> EnumerateComPorts();

// What the adapter is, as far as known: "FTDI FT232R USB UART, serial A1B2"; empty when nothing is.
// Why a listed port is not free is device::portStateText (open_text.h).
std::string adapterText(const PortEntry& port);

// A port behind a serial device server: its path is a network address (serial/net_address.h).
bool isNetworkPort(const PortEntry& port);

// COMn is a network port now (its path in the port numbering is a network address).
bool isNetworkPortNumber(int portNumber);

// After a lost link a network port cannot be seen coming back; its connection is tried again after
// these pauses, the last one repeated. A server that gives its port to the newest client (ser2net's
// kickolduser) would otherwise take it every second from whoever has it now.
inline constexpr int NETWORK_RETRY_MS[] = {1000, 2000, 5000, 10000};
// The pause before the try after `failedTries` tries (0: before the first).
int networkRetryMs(int failedTries);

// The entry of `identity` in `ports`, or null.
const PortEntry* findByIdentity(const std::vector<PortEntry>& ports, const std::string& identity);

using serial::ForgetOutcome;
using serial::forgetPortNumber;
using serial::PortWatcher;
using serial::takePortMemoryWarning;

}  // namespace device
