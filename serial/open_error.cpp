#include "serial/open_error.h"

#include <utility>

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
    case OpenError::NameNotResolved:
        return "host name not found";
    case OpenError::Refused:
        return "connection refused";
    case OpenError::TimedOut:
        return "no answer from the server";
    case OpenError::Unreachable:
        return "server unreachable";
    case OpenError::TurnedAway:
        return "turned away by the server";
    }
    return "unknown error";
}

OpenFailure failureOf(OpenError cause, int systemError, std::string detail) {
    OpenFailure f;
    f.cause = cause;
    f.systemError = systemError;
    f.detail = std::move(detail);
    return f;
}

bool isNetworkFailure(OpenError e) {
    switch (e) {
        case OpenError::NameNotResolved:
        case OpenError::Refused:
        case OpenError::TimedOut:
        case OpenError::Unreachable:
        case OpenError::TurnedAway:
            return true;
        default:
            return false;
    }
}

}  // namespace serial
