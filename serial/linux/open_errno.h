#pragma once
// The open-failure cause of an errno, one rule for the link's open and the port list's probe.
#include <cerrno>

#include "serial/open_error.h"

namespace serial::os::detail {

// errno of open(2) on a device path.
inline OpenError causeOfOpenErrno(int err) {
    switch (err) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOTDIR:
        return OpenError::NoSuchPort;
    case EACCES:
    case EPERM:
        return OpenError::PermissionDenied;
    case EBUSY:  // TIOCEXCL set by another holder (does not stop root)
        return OpenError::Busy;
    case EISDIR:  // a directory is no serial device either
        return OpenError::NotSerial;
    default:
        return OpenError::System;
    }
}

// errno of tcgetattr(3) on a descriptor that opened: the file is there but may be no tty.
inline OpenError causeOfAttributeErrno(int err) {
    return err == ENOTTY || err == EINVAL ? OpenError::NotSerial : OpenError::System;
}

}  // namespace serial::os::detail
