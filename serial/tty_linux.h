#pragma once
// The Linux side of the serial link: opening a tty for exclusive raw use and the few calls on an open
// descriptor that the link logic in serial_port.cpp needs. Nothing here keeps state, so another
// platform can stand in by providing these functions.
#include <cstddef>

#include "serial/serial_port.h"

namespace serial::tty {

struct OpenResult {
    int fd = -1;  // >= 0 on success
    OpenError error = OpenError::None;
    int err = 0;  // errno of the call that failed
};

// Opens `path` non-blocking, takes it for exclusive use and sets 115200 8N1 raw with no flow control.
// On failure no descriptor is left open and no lock or exclusive flag is left behind.
OpenResult openRaw(const char* path);

// Gives up exclusive use and closes.
void closeRaw(int fd);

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
