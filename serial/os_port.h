#pragma once
// The operating system under the serial link: everything the link, the port numbering and the port list
// need from the platform, and nothing more. Each platform implements these functions in its own folder
// (serial/linux/, serial/win32/), chosen by the build; code outside those folders includes only this
// header and never asks which platform it runs on.
//
// Every function here is bounded: none waits longer than the time it is given (or CLOSE_DRAIN_MS for a
// close), and none keeps state that outlives the Port it works on, apart from the lock files that a
// process-exit handler removes.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "serial/open_error.h"

namespace serial::os {

// An open port and what the open changed on it or took from it (line settings, low-latency flag,
// exclusive use, lock file), so that the close leaves the port as it was found. Defined by the platform.
struct Port;
struct PortCloser {
    void operator()(Port* port) const noexcept;  // as close()
};
using PortHandle = std::unique_ptr<Port, PortCloser>;

struct OpenResult {
    PortHandle port;      // set when the port is open
    OpenFailure failure;  // cause None when open
};

// Opens `path` for exclusive use (no other process, and no second open in this one; where the platform
// has lock files, another program's live lock file means Busy and a lock of our own is written) and
// sets 115200 8N1 raw, no flow control, RTS inactive, low latency where the driver offers it; input that
// arrived before is dropped. I/O on the port never blocks (see readSome/writeSome). On failure nothing
// is left open, locked or changed.
//
// A network address (net_address.h) opens a connection to a serial device server instead, within
// net::NET_OPEN_MS (net_port.h); the server decides who may use its port. `waker`, when given, ends
// that open at once (a device path opens without waiting).
struct Waker;
OpenResult openExclusive(const std::string& path, Waker* waker = nullptr);

// Bytes queued for output get this long to leave before the line settings are put back: changing the
// speed under bytes still on their way would garble them. The last command of a session is a few dozen
// bytes, a few milliseconds at 115200 baud.
inline constexpr int CLOSE_DRAIN_MS = 100;

// Lets the output drain (within CLOSE_DRAIN_MS), restores what the open changed, gives up exclusive use
// and the lock file, and closes. Nothing when `port` is empty; empty afterwards.
void close(PortHandle& port);

// After a hang-up: the port is gone, so is our lock file (the handle itself stays until close).
void releaseLockFile(Port& port);

enum class Io {
    Ok,          // bytes moved (count in IoResult::bytes)
    WouldBlock,  // nothing to read now / no room to write now
    Gone,        // the device went away (end of file, or any other lasting error)
};

struct IoResult {
    Io state = Io::WouldBlock;
    std::size_t bytes = 0;
};

// One read or write that never waits: what can move now, moves. Interrupted calls are retried.
IoResult readSome(Port& port, unsigned char* buffer, std::size_t size);
IoResult writeSome(Port& port, const char* data, std::size_t size);

enum class Direction { Input, Output };

// What waitFor saw. All false: the time ran out. ready and hangUp may both be true (the last bytes
// before a hang-up).
struct Readiness {
    bool ready = false;   // input is waiting / there is room for output
    bool hangUp = false;  // the far end is gone or the port failed
    bool woken = false;   // the waker was raised
};

// A wake-up that another thread raises to end a wait on a port at once, instead of letting it run out
// its bound (the window's Disconnect and Exit while the link waits for a reply): an eventfd polled beside
// the port on Linux, an event waited on beside the port's own on Windows. It stays raised until lowered,
// so a wait that begins after the raise ends at once too. Created once per link; outlives its ports.
struct Waker;
struct WakerDeleter {
    void operator()(Waker* waker) const noexcept;
};
using WakerHandle = std::unique_ptr<Waker, WakerDeleter>;

// Empty when the system gives none (no descriptors left): waits then simply run to their bounds.
WakerHandle makeWaker();
void raise(Waker& waker);  // from any thread
void lower(Waker& waker);  // from the thread that waits

// Sleeps until the port is ready in `direction` or hangs up, at most timeoutMs (0: just look), or until
// `waker` (when given) is raised. A wait interrupted by a signal goes on with the time that remains.
Readiness waitFor(Port& port, Direction direction, int timeoutMs, Waker* waker = nullptr);

// One device as the port list's probe found it. `cause`: None = a serial device that is free;
// NoSuchPort or NotSerial = no serial device there (left out of the list); Busy, PermissionDenied,
// System = a port that is listed but cannot be taken now.
struct ProbeResult {
    std::string path;
    OpenFailure failure;
};

// Probes each path without changing anything on the port (no line settings, no lock file). What the
// probe opens stays open until every path has been probed, then all are closed together.
std::vector<ProbeResult> probePorts(const std::vector<std::string>& paths);

enum class DeviceKind { Usb, OnBoard, Other };

struct SerialDevice {
    std::string path;  // "/dev/ttyUSB0", "\\\\.\\COM3": what openExclusive takes
    std::string name;  // "ttyUSB0", "COM3"
    DeviceKind kind = DeviceKind::Other;
    int number = 0;  // the platform's own port number (Windows: n of COMn); 0 where ports are numbered
                     // by the tool (port_numbers.h)
    // What stays the same when the device is plugged in again, also in another socket where it can be
    // told (Linux: "by-id/<udev's /dev/serial/by-id name>" for an adapter with a serial number,
    // "by-path/<its /dev/serial/by-path name>" for one without, "dev/ttyS0" for an on-board port).
    std::string identity;
    std::string maker;  // where known, else empty
    std::string model;
    std::string serialNumber;
};

// The machine's serial devices in port-number order (the first is COM1 where the platform has no
// numbers of its own): on Linux USB adapters (ttyUSB*, then ttyACM*, each in numeric order), then
// on-board ports that have a UART behind them. Opens nothing where the platform can tell otherwise.
std::vector<SerialDevice> listSerialDevices();

// What can be told about the port at `path` without opening it (opening raises the modem lines, and a
// board that takes DTR as its reset restarts): NoSuchPort or NotSerial = no serial device there; Busy
// (lockOwner set) = another program's lock file names a running process; PermissionDenied; System = it
// cannot be examined; None = a serial device, free as far as can be told. Device paths only: a network
// port cannot be looked at without connecting.
OpenFailure lookAtPort(const std::string& path);

// The folder for this tool's own files in the user's configuration folder (Linux: "pelimorvant" in
// XDG_CONFIG_HOME, or in ~/.config); empty when there is none.
std::string userConfigDirectory();

// Whether something (a device, a link, a file) is at `path`, and whether it is a folder; for the
// PELIMORVANT_PORTS folder of port entries.
bool pathExists(const std::string& path);
bool isDirectory(const std::string& path);

// The group whose members may open the device at `path` (Linux: the node's group after following
// links); empty where it cannot be found or the platform has no such thing.
std::string accessGroupOf(const std::string& path);

// The system's words for an error number of OpenFailure::systemError ("Permission denied").
std::string systemErrorText(int systemError);

}  // namespace serial::os
