#pragma once
// The device session on a thread of its own, so that a window never waits on the port.
//
// The worker owns the link: it runs device::Session on it, one operation at a time, in the order they
// were asked for, so that exchanges never interleave on the wire. The caller (the window's thread) only
// queues operations and takes results; a result is a value, handed over under the worker's lock, and
// the `wake` call the caller supplies tells it that results are waiting (a queued call into Qt's event
// loop, a message posted to a Win32 window). Nothing here knows a window toolkit.
//
// The caller keeps the device state it shows (the settings record as the panel holds it, the decimals,
// the error code, the pause count of the poll cycle). Every operation that reads or sends settings takes
// the caller's state along and gives back the state as the operation left it; the worker keeps nothing
// of it between operations, so there is one record and one owner.
//
// Ending a session never waits on the device: disconnect() drops what is queued, ends the running
// operation's waits at once (SerialPort::interruptWaits) and closes the port behind it. Results of
// operations that were dropped or cut short are never delivered. The one wait that is not cut short is
// the acknowledgement of a store the device has been asked for (finishingSave()). Ending a session the
// user asked to send settings in (disconnectAfterSends()) lets that Send or Save run whole first.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

#include "device/session.h"
#include "device/settings.h"
#include "device/settings_io.h"

namespace serial {
class SerialPort;
}

namespace device {

namespace worker {

// What the caller hands over with an operation that reads or sends settings, and gets back.
struct SettingsState {
    DeviceSettings settings{};
    int displayDecimals = 0;
};

// What a settings read is for, handed back with its result: the record the caller shows (its result
// takes the place of that record), or a copy of what the device holds that the caller keeps apart from
// it (a settings file written from a fresh read, while the panel keeps the user's edits).
enum class ReadFor { Panel, Copy };

// --- Results ------------------------------------------------------------------------------------------
// Every result carries the link's round-trip estimate as it stands after the operation (-1: none yet).

// The port has opened; the identification follows.
struct Opened {};

struct Connected {
    ConnectResult connect;
    double roundTripMs = -1.0;
};

struct Ticked {
    SessionTick tick;
    int deviceErrorCode = 0;  // the code the tick leaves (the one handed in when no reply parsed)
    unsigned amplitudeMask = 0;
    double roundTripMs = -1.0;
};

struct ReadDone {
    SessionRead read;
    SettingsState state;
    ReadFor purpose = ReadFor::Panel;
    double roundTripMs = -1.0;
};

struct Sent {
    bool save = false;
    SendOutcome outcome;
    SettingsState state;  // after the read-back, when there was one
    double roundTripMs = -1.0;
};

struct Activated {
    AxisIndex axis = AXIS_X;
    ActivateResult result;
    SettingsState state;
    double roundTripMs = -1.0;
};

struct Zeroed {
    AxisIndex axis = AXIS_X;
    ZeroResult result;
};

// The port is closed after disconnect() or stop().
struct Closed {};

using Result = std::variant<Opened, Connected, Ticked, ReadDone, Sent, Activated, Zeroed, Closed>;

}  // namespace worker

class SessionWorker {
  public:
    // Called on the worker's thread when results begin to wait (once until they have been taken);
    // it must only arrange for takeResults() to be called on the caller's thread.
    using Wake = std::function<void()>;

    // The worker runs its operations on `link` from now until destruction; nobody else may use the
    // link meanwhile.
    SessionWorker(serial::SerialPort& link, Wake wake);
    // As stop(), then waits for the thread (at most a store being finished and the port's close).
    ~SessionWorker();
    SessionWorker(const SessionWorker&) = delete;
    SessionWorker& operator=(const SessionWorker&) = delete;

    // Operations, run in this order. Each brings one result (connect two: Opened once the port is
    // open, then Connected), unless a disconnect() drops it first.
    void connect(int portNumber);
    // One polling tick (no pause of its own: the caller counts the pause) with the caller's error code,
    // which the tick keeps when the device's reply does not parse.
    void tick(unsigned amplitudeMask, int deviceErrorCode);
    void readSettings(bool queryEncoderCount, const worker::SettingsState& state,
                      worker::ReadFor purpose = worker::ReadFor::Panel);
    void send(bool save, const SendInput& input, const worker::SettingsState& state, ReadBack readBack);
    void activate(AxisIndex axis, const worker::SettingsState& state);
    void zero(AxisIndex axis);

    // Drops every operation queued and every result not yet taken, ends the running operation's waits
    // at once and closes the port after it (result Closed). Returns at once.
    void disconnect();
    // disconnect(), and the thread ends after the close.
    void stop();
    // What disconnectAfterSends() lets finish: nothing, a Send, or a Save (the last one, when both).
    enum class Finishing { Nothing, Send, Save };
    // Ends the session as disconnect() does, except that a Send or Save queued or running is carried out
    // whole first: every command, and "\r!save\r" with its acknowledgement; its read-back is left out,
    // and its result is not delivered. Everything else queued is dropped and the operation running, when
    // it is no Send's writing, is cut short. The close (result Closed) follows once the Send is done; the
    // link's own bounds bound it (a stalled line, a lost one), and a disconnect() meanwhile ends it at
    // once as ever. Returns at once.
    Finishing disconnectAfterSends();

    // The results that have arrived, oldest first; `out` is replaced. False when there were none.
    bool takeResults(std::vector<worker::Result>& out);

    // The running operation is waiting for the device to confirm a store it was asked for; it will not
    // be cut short (any thread).
    bool finishingSave() const;
    // Nothing is queued or running (any thread).
    bool idle() const;
    // Waits until idle() or `timeoutMs` (tests and benchmarks). True when idle.
    bool waitIdle(int timeoutMs) const;

    // How many operations of each kind ran (benchmarks).
    struct Counts {
        std::uint64_t ticks = 0;
        std::uint64_t dropped = 0;  // queued operations dropped by disconnect()
    };
    Counts counts() const;

  private:
    struct Connect {
        int portNumber;
    };
    struct Tick {
        unsigned amplitudeMask;
        int deviceErrorCode;
    };
    struct Read {
        bool queryEncoderCount;
        worker::SettingsState state;
        worker::ReadFor purpose;
    };
    struct Send {
        bool save;
        SendInput input;
        worker::SettingsState state;
        ReadBack readBack;
    };
    struct Activate {
        AxisIndex axis;
        worker::SettingsState state;
    };
    struct Zero {
        AxisIndex axis;
    };
    struct Disconnect {};
    struct Stop {};
    using Operation = std::variant<Connect, Tick, Read, Send, Activate, Zero, Disconnect, Stop>;

    void queue(Operation op);
    void endSession(bool stopThread);
    void queueClose(bool stopThread);  // under m_mutex
    void run();
    // Runs one operation; false for Stop.
    bool perform(Operation& op);
    // Hands a result over, unless the operation it ends was cut short by a disconnect().
    void deliver(worker::Result result);
    worker::SettingsState settingsState() const;
    void takeSettingsState(const worker::SettingsState& state);

    serial::SerialPort& m_link;
    DeviceState m_state;  // the session's working copy, loaded from each operation
    Session m_session;
    Wake m_wake;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::deque<Operation> m_queue;
    std::vector<worker::Result> m_results;
    bool m_running = false;  // an operation is being performed
    bool m_writingSend = false;    // the operation running is a Send whose commands are being written
    bool m_savingRunning = false;  // and it is a Save
    bool m_closing = false;        // disconnectAfterSends(): the Sends left run without their read-backs
    Counts m_counts;

    std::thread m_thread;  // last: starts once everything above exists
};

}  // namespace device
