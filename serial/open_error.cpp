/*
 * Gives each open error its fixed words, fills in a failure record from its parts, and separates
 * the causes of a network open from those of a local device; the functions share no state.
 */
#include "serial/open_error.h"

#include <utility>

namespace serial {

const char* describe(OpenError e) {
    // No default case here, so a compiler that checks switches over enums can point out an
    // enumerator added without words.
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
    case OpenError::NameLookupTimedOut:
        return "no answer from the name server";
    case OpenError::ServerPortFailed:
        return "the server's serial port failed";
    case OpenError::SilentServer:
        return "no word from the server";
    case OpenError::ComPortRefused:
        return "no RFC 2217 at the server";
    case OpenError::NoTelnet:
        return "no Telnet at the server";
    }
    // Reached only by a value outside the enumerators; the result is then still a valid literal,
    // never null.
    return "unknown error";
}

// lockOwner keeps its default 0; a caller that knows the process id sets it on the result.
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
        case OpenError::NameLookupTimedOut:
        case OpenError::ServerPortFailed:
        case OpenError::SilentServer:
        case OpenError::ComPortRefused:
        case OpenError::NoTelnet:
            return true;
        // None, System and the device causes end here, and so would an enumerator added later: a
        // new network cause must be listed above.
        default:
            return false;
    }
}

}  // namespace serial
