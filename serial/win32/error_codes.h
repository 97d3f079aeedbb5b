#pragma once
// What a failed CreateFile on a COM device means, for the link's open and for the port list's probe.
#include <windows.h>

#include "serial/open_error.h"

namespace serial::os::win32 {

// ERROR_FILE_NOT_FOUND and ERROR_INVALID_FUNCTION are the codes of a port that is absent (no such
// device, or a device that is no port); ERROR_ACCESS_DENIED is what a port held by another program
// gives (Windows gives serial ports to one handle at a time, so there is no "may not" apart from it).
inline OpenError causeOfOpenError(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_UNIT:
        case ERROR_DEV_NOT_EXIST:
            return OpenError::NoSuchPort;
        case ERROR_INVALID_FUNCTION:
        case ERROR_NOT_SUPPORTED:
            return OpenError::NotSerial;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return OpenError::Busy;
        default:
            return OpenError::System;
    }
}

}  // namespace serial::os::win32
