#include "serial/open_error.h"

namespace serial {

const char* describe(OpenError e) {
    switch (e) {
    case OpenError::None:
        return "no error";
    case OpenError::NoSuchPort:
        return "no such port";
    case OpenError::NotSerial:
        return "not a serial device";
    case OpenError::PermissionDenied:
        return "permission denied";
    case OpenError::Busy:
        return "port in use";
    case OpenError::LineSettings:
        return "line settings refused";
    case OpenError::System:
        return "system error";
    }
    return "unknown error";
}

}  // namespace serial
