#pragma once
// The Linux side of the serial link: opening a tty for exclusive raw use and the few calls on an open
// descriptor that the link logic in serial_port.cpp needs. Nothing here keeps state of its own (what an
// open took from the port travels in a Claim that the link holds), so another platform can stand in by
// providing these functions.
#include <termios.h>

#include <cstddef>

#include "serial/lock_linux.h"
#include "serial/serial_port.h"

namespace serial::tty {

// What an open changed on the port and took from it, so that the close leaves the port as it was found:
// its line settings, its low-latency flag, and the lock file.
struct Claim {
    bool settingsSaved = false;
    termios settings{};
    bool lowLatencySwitchedOn = false;
    HeldLock lock;
};

struct OpenResult {
    int fd = -1;  // >= 0 on success
    OpenError error = OpenError::None;
    int err = 0;        // errno of the call that failed
    int lockOwner = 0;  // for Busy through another program's lock file: its process id
};

// Opens `path` non-blocking, takes it for exclusive use (flock, TIOCEXCL and a lock file) and sets
// 115200 8N1 raw with no flow control. On failure no descriptor is left open and no lock, lock file,
// exclusive flag or changed setting is left behind.
OpenResult openRaw(const char* path, Claim& claim);

// Lets the output drain (within CLOSE_DRAIN_MS), restores what the open changed, gives up exclusive use
// and the lock file, and closes.
void closeRaw(int fd, Claim& claim);

// Bytes queued for output get this long to leave before the line settings are put back: changing the
// speed under bytes still on their way would garble them. The last command of a session is a few dozen
// bytes, a few milliseconds at 115200 baud.
inline constexpr int CLOSE_DRAIN_MS = 100;

// Throws away what is queued for output and not yet sent (a command that could not be written whole).
void discardOutput(int fd);

enum class Io {
    Ok,          // bytes moved (count in IoResult::bytes)
    WouldBlock,  // nothing to read now / no room to write now
    Gone,        // the device went away (end of file, EIO or any other lasting error)
};

struct IoResult {
    Io state = Io::WouldBlock;
    std::size_t bytes = 0;
};

// One non-blocking read or write; EINTR is retried.
IoResult readSome(int fd, unsigned char* buf, std::size_t size);
IoResult writeSome(int fd, const char* data, std::size_t size);

// poll() for `events` up to timeoutMs (0: just look), retried on EINTR with the time that remains.
// Returns the reported events, 0 when the time ran out.
short waitFor(int fd, short events, int timeoutMs);

// Events that mean the far end is gone rather than that data can move.
bool isHangUpEvent(short revents);

}  // namespace serial::tty
