#pragma once
// A model of the Pelimorvant 3D on a pseudo-terminal: answers every command of the protocol, keeps the
// settings in memory (and in a state file on "!save" when one is given), moves the positions, and
// models the wire (byte pacing, reply latency) and faults on demand. It records every byte it received
// and sent with a timestamp, so that tests can assert the exact bytes on the wire.
//
// Thread safety: the simulator serves the line on a thread of its own; every public member may be called
// from any thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/motion.h"

namespace sim {

struct AxisModel {
    double position = 0.0;       // in the axis's unit
    double velocity = 0.0;       // units per second; 0 keeps the position still
    int encType = 3;
    int encDir = 0;
    int dim = 1;                 // mm
    double encPeriod = 0.02;
    double originOffset = 0.0;
    int originSw = 0;
    int originRef = 0;
    int encRefStatus = 0;
    int swRefStatus = 0;
    int amplitude = 60;
    AxisMotion motion;           // travel back and forth; sets position, amplitude, encRefStatus
};

struct DeviceModel {
    std::string version = "Pelimorvant 3D V1.03";
    AxisModel axis[3];
    int encNumber = 3;
    int resolution = 3;
    int errorCode = 0;
};

struct Faults {
    bool silent = false;              // answer nothing
    int silentAfterCommands = -1;     // answer nothing once this many commands have been handled since
                                      // start (-1: never): a device that falls silent mid-session
    int latencyMs = 0;                // think time before each reply
    int jitterMinMs = 0;              // with jitterMaxMs > 0: each reply's think time instead drawn
    int jitterMaxMs = 0;              // uniformly from [jitterMinMs, jitterMaxMs], from a generator
    unsigned jitterSeed = 1;          // seeded with jitterSeed when the range or seed is set
    int byteGapMs = 0;                // replies leave one byte at a time, this far apart
    int saveDelayMs = 0;              // "!save" is acknowledged only after storing for this long
    int slowEvery = 0;                // with > 0: every slowEvery-th reply (counted from the setFaults()
    int slowLatencyMs = 0;            // that set it) begins slowLatencyMs after its command instead of
    int slowByteGapMs = 0;            // the think time, and leaves one byte every slowByteGapMs
    int trickleMs = 0;                // no replies; instead a byte every trickleMs, never a CR
    bool stopReading = false;         // the device stops reading the line: the tool's output piles up
    bool noCr = false;                // replies without their CR
    bool overlong = false;            // pad replies past 63 characters
    bool commaDecimals = false;       // ',' as decimal separator in replies
    bool garbage = false;             // replies of binary bytes (NUL, 0xFF, ...)
    bool splitBytes = false;          // write replies one byte at a time
    std::string unasked;              // a line sent unasked before the next reply (once); without its CR,
                                      // which the simulator adds
    int hangUpAfterCommands = -1;     // close the line after this many commands (-1: never), counted
                                      // as commandCount() counts, from the setFaults() that set it
    int hangUpAfterReplyBytes = -1;   // with the above: hang up after this many bytes of the next reply
    int stallAfterCommands = -1;      // with stallMs > 0: once this many more commands have come (counted
    int stallMs = 0;                  // from the setFaults() that set it; 0: the next one), the device
                                      // answers nothing for stallMs; the commands that come meanwhile are
                                      // held and then handled in order, each as if it had just come
};

struct WireEvent {
    std::chrono::steady_clock::time_point time;
    bool fromHost;       // true: bytes the tool wrote; false: bytes the simulator wrote
    std::string bytes;
};

struct Options {
    int baud = 0;                    // pace output bytes at this baud rate (8N1); 0: no pacing
    std::string stateFile;           // load at start, write on "!save"; empty: memory only
    std::string portsDir;            // with comNumber: create portsDir/COMn -> tty path
    int comNumber = 0;
    bool movePositions = true;       // advance positions by velocity over time
    bool recordWire = true;          // keep the byte log (a long-running program turns it off)
};

class Simulator {
public:
    explicit Simulator(Options options = {});
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Creates the pty and starts serving. False when the pty (or the requested COMn link) could not
    // be made. One start per object.
    bool start();
    void stop();
    // The tool's side of the line (/dev/pts/N).
    std::string ttyPath() const;
    // portsDir/COMn when requested, else empty.
    std::string portLink() const;

    DeviceModel model() const;
    void setModel(const DeviceModel& model);
    // `change` runs under the simulator's lock: it must not call back into the simulator.
    void update(const std::function<void(DeviceModel&)>& change);
    Faults faults() const;
    void setFaults(const Faults& faults);

    // Everything the tool wrote since start or the last clearLog(), concatenated.
    std::string received() const;
    // Everything the simulator wrote.
    std::string sent() const;
    std::vector<WireEvent> log() const;
    void clearLog();
    // Number of commands (CR-terminated lines, empty ones included) received so far; a command counts
    // once it has been handled (applied, and its reply written).
    int commandCount() const;
    // Blocks until `count` commands have been received or the timeout passes; true when reached.
    bool waitForCommands(int count, int timeoutMs) const;
    // Blocks until received() holds at least `bytes` bytes or the timeout passes; true when reached.
    // (A pseudo-terminal hands written bytes to its other side asynchronously: this is how a test
    // knows that what the tool wrote has arrived.)
    bool waitForReceived(std::size_t bytes, int timeoutMs) const;

    // Writes bytes to the line now, unasked.
    void inject(const std::string& bytes);
    // Closes the device side: the tool sees a hang-up, as when an adapter is unplugged. The COMn link
    // goes with it, as an adapter's /dev/serial link does.
    void hangUp();
    // Plugs the device in again after a hang-up (by hangUp() or the hang-up fault): a new
    // pseudo-terminal, and the COMn link made again under the same name, pointing to it, as an adapter
    // plugged in again gets a new device node under its old /dev/serial/by-id name. The model, the
    // faults and the wire log carry over. False when the line is not hung up, or when the new pty or
    // link cannot be made (errno tells why; the device then stays unplugged). Call it from one thread.
    bool plugIn();
    // True once the line was closed by hangUp() or by the hang-up fault, until plugIn().
    bool hungUp() const;
    // Number of "!save" commands executed.
    int saveCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The command parser, apart from the line, so that it can be tested and fuzzed on its own: applies one
// command line (without its CR) to the model and returns the reply line without CR, or nothing
// (returns false) for settings and for lines it does not know.
bool handleCommand(DeviceModel& model, const std::string& line, std::string& reply, bool& save);

}  // namespace sim
