#pragma once
// The serial doctor: tells why a port will not open, or will open but misbehave, and how to fix it.
//
// It looks at the system the way an experienced user would (device node, sysfs, /proc, /etc/group,
// udev rules) and reports findings; it never changes anything and never opens the device, because
// opening a serial port raises DTR and RTS, which resets some boards. Every file it reads lies under
// `Options::root`, so tests run it against a fixture tree instead of the machine.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/open_text.h"

namespace doctor {

enum class Severity {
    Ok,       // nothing wrong found
    Info,     // worth knowing, does not stop the tool
    Warning,  // the port works badly or may be taken away
    Error,    // the port cannot be used until this is fixed
};

// What a finding is about; tests and callers that react to one cause use it, people read the texts.
enum class Cause {
    Healthy,         // no problem found for this port
    NoPorts,         // no serial device at all
    NoSuchPort,      // the port number has no device behind it
    NodeMissing,     // the mapped device node does not exist
    NotSerial,       // the node exists but is no serial device
    NoUart,          // an on-board port without a UART behind it
    NoPermission,    // the user may not read and write the node, and no group would help
    NotInGroup,      // the node's group may, but the user is not a member
    GroupNotActive,  // member of the group, but this login session started before that
    HeldByProcess,   // another process has the device open or locked
    HoldersUnknown,  // some processes could not be inspected (not root)
    StaleLockFile,   // a lock file of a process that no longer runs (the tool replaces it)
    ModemManager,    // ModemManager runs and no rule tells it to leave the adapter alone
    Brltty,          // brltty's udev rules claim the adapter's USB id
    LatencyTimer,    // the USB adapter holds short replies back for more than 1 ms
    LowLatencyOff,   // the port's low-latency flag is off
    // A network port (a serial device server):
    ServerNotFound,      // its host name was not found
    ServerRefused,       // nothing accepts connections at its address and TCP port
    ServerNoAnswer,      // it did not answer within the connect bound, or cannot be reached
    ServerTurnedAway,    // it turned the connection away: another client has its serial port
    ServerPortFailed,    // it closed the connection at once, saying its own serial port failed
    ServerSetup,         // it did not set up its serial port as asked (RFC 2217), or cannot
    ServerDeviceSilent,  // it serves the port, but nothing answers the identification behind it
    ServerDeviceOther,   // it serves the port, but what answers is no Pelimorvant 3D
};

struct Finding {
    Severity severity = Severity::Ok;
    Cause cause = Cause::Healthy;
    int portNumber = 0;       // COMn, 0 when the finding is about no particular port
    std::string device;       // the device path examined, empty when none
    std::string explanation;  // one line: what is wrong
    std::string fix;          // one line: the command or rule that fixes it; empty when nothing to do
};

// Who asks: permissions are judged for this user, not necessarily the calling process.
struct Identity {
    unsigned uid = 0;
    std::vector<unsigned> gids;  // the groups the login session has now, primary group included
    std::string name;

    static Identity ofProcess();
};

struct Options {
    std::string root = "/";  // every path read is taken below this folder
    Identity user = Identity::ofProcess();
    int selfPid = 0;  // a process with this id is named "this program"; 0 for none
    // COMn -> device path as seen on the examined system (not below root); empty when COMn has no
    // device. Defaults to the mapping the serial link uses, as it was when the options were made (so
    // that the doctor can run on a thread of its own).
    std::function<std::string(int)> devicePathForPort;
    // The folder of PELIMORVANT_PORTS when set: the ports are links there, not adapters.
    std::string portsDir;
    // The folder of the lock files that terminal programs leave (LCK..<device>); the serial link's.
    std::string lockDir;
    // The language of the findings' texts (the command-line program's are English).
    device::TextLanguage language = device::TextLanguage::English;
    // The ports the asker shows (the window's list), named as the ports there are instead of those the
    // mapping has: the list leaves out a port that is no serial device, and may be a moment behind.
    std::optional<std::vector<int>> listedPorts;

    Options();
};

// One port, COMn: all findings, the worst first. When nothing is wrong (no Warning or Error) the first
// finding is a Healthy one saying so, followed by any Info.
std::vector<Finding> examinePort(int portNumber, const Options& options = Options());

// Every port from COM1 to COM40 that has a device; a NoPorts finding (with the USB devices that
// brltty keeps from becoming ports, if any) when there is none.
std::vector<Finding> examineAllPorts(const Options& options = Options());

// A device path or a network address directly (the port number only labels the findings). A network
// port is examined by connecting to it as the link does and asking the device behind it who it is, as
// the connection does, then closing again: only the server can tell whether it listens and serves, and
// only the device whether it answers through it. A server opens its serial port for every connection,
// which the doctor otherwise never does.
std::vector<Finding> examineDevice(const std::string& devicePath, int portNumber, const Options& options);

const char* severityName(Severity s);

// "error: <explanation>" and, when there is one, "  fix: <fix>" on the next line.
std::string formatFinding(const Finding& f);

// Every finding through formatFinding, one after the other.
std::string formatReport(const std::vector<Finding>& findings);

// The findings of a port that failed to open, as short text for a tooltip or a message: every
// finding of Warning or Error, or a line saying that no cause was found.
std::string explainPortFailure(int portNumber, const Options& options = Options(),
                               device::TextLanguage language = device::TextLanguage::English);

}  // namespace doctor
