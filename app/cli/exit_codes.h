#pragma once
// The exit codes of pelimorvant-cli, one per cause a user can act on, and the messages that name that
// cause. Scripts branch on these numbers, so a code never changes its meaning once released.
#include <string>

#include "serial/open_error.h"

namespace cli {

enum class ExitCode : int {
    OK = 0,
    INTERNAL = 1,           // an unexpected failure inside the program
    USAGE = 2,              // bad arguments
    PORT_ABSENT = 3,        // no (serial) device behind the port
    PERMISSION_DENIED = 4,  // the user may not open the device
    PORT_BUSY = 5,          // another program holds the port
    OPEN_FAILED = 6,        // the port exists but could not be opened or set up
    NO_ANSWER = 7,          // the device did not answer (or not completely, or with values no backup keeps)
    NOT_PELIMORVANT = 8,    // something answered, but not a Pelimorvant 3D
    INVALID_FILE = 9,       // the settings file was refused; nothing was sent
    NOT_TAKEN = 10,         // the device did not take every setting that was sent
    LINK_LOST = 11,         // the line hung up (adapter unplugged, device gone)
    OUTPUT_FAILED = 12,     // the output file could not be written
    ROUNDED = 13,           // everything sent was taken, but some file values went out rounded
    SIGNAL_CHECK = 14,      // signal check: an amplitude in a yellow band, none in a red one
    SIGNAL_BAD = 15,        // signal check: an amplitude in a red band, or an axis that did not move
    SERVER_NOT_FOUND = 16,  // network port: the server's host name was not found (or not looked up)
    SERVER_REFUSED = 17,    // network port: nothing accepts connections at its address and TCP port
    SERVER_NO_ANSWER = 18,  // network port: the server did not answer within 3 s, or cannot be reached
    // write: the file is an entry of the port's history, and the device does not hold the settings that
    // followed it there (another unit, or changed elsewhere); nothing was sent. --force sends it.
    NOT_FOLLOWED = 19,
    // write: the device was changed, but what it held before could not be kept in the history
    NOT_KEPT = 20,
};

struct ExitCodeInfo {
    ExitCode code;
    const char* meaning;
};
inline constexpr ExitCodeInfo EXIT_CODE_TABLE[] = {
    {ExitCode::OK, "success"},
    {ExitCode::INTERNAL, "unexpected internal failure"},
    {ExitCode::USAGE, "bad arguments"},
    {ExitCode::PORT_ABSENT, "port absent: no serial device behind it"},
    {ExitCode::PERMISSION_DENIED, "permission denied on the port's device"},
    {ExitCode::PORT_BUSY, "port held by another program (network port: the server turned us away)"},
    {ExitCode::OPEN_FAILED, "port could not be opened or set up"},
    {ExitCode::NO_ANSWER, "no answer from the device, or settings a backup could not restore"},
    {ExitCode::NOT_PELIMORVANT, "the device is not a Pelimorvant 3D"},
    {ExitCode::INVALID_FILE, "settings file refused, nothing sent"},
    {ExitCode::NOT_TAKEN, "the device did not take every setting"},
    {ExitCode::LINK_LOST, "link to the device lost"},
    {ExitCode::OUTPUT_FAILED, "output file could not be written"},
    {ExitCode::ROUNDED, "settings taken, but file values with more decimals than the commands carry"},
    {ExitCode::SIGNAL_CHECK, "signal check: some amplitude in a yellow band (verdict check)"},
    {ExitCode::SIGNAL_BAD, "signal check: an amplitude in a red band or an axis did not move (verdict bad)"},
    {ExitCode::SERVER_NOT_FOUND,
     "network port: the server's name was not found, or the name server did not answer"},
    {ExitCode::SERVER_REFUSED, "network port: the server refused the connection"},
    {ExitCode::SERVER_NO_ANSWER, "network port: the server did not answer within 3 s or cannot be reached"},
    {ExitCode::NOT_FOLLOWED,
     "write: a history entry the device does not follow on (another unit?), nothing sent; --force sends"},
    {ExitCode::NOT_KEPT, "write: the device was changed, but what it held before is not in the history"},
};

inline int toInt(ExitCode code) {
    return static_cast<int>(code);
}

// "Exit codes:" and one line per code, for the help text.
std::string exitCodeHelp();

// The exit code of each cause of a failed open. A cause not in the table (None: a failure without a
// recorded cause) gives OPEN_FAILED.
struct OpenErrorExitCode {
    serial::OpenError cause;
    ExitCode code;
};
inline constexpr OpenErrorExitCode OPEN_ERROR_EXIT_CODES[] = {
    {serial::OpenError::NoSuchPort, ExitCode::PORT_ABSENT},
    {serial::OpenError::NotSerial, ExitCode::PORT_ABSENT},
    {serial::OpenError::PermissionDenied, ExitCode::PERMISSION_DENIED},
    {serial::OpenError::Busy, ExitCode::PORT_BUSY},
    {serial::OpenError::LineSettings, ExitCode::OPEN_FAILED},
    {serial::OpenError::System, ExitCode::OPEN_FAILED},
    {serial::OpenError::NameNotResolved, ExitCode::SERVER_NOT_FOUND},
    {serial::OpenError::Refused, ExitCode::SERVER_REFUSED},
    {serial::OpenError::TimedOut, ExitCode::SERVER_NO_ANSWER},
    {serial::OpenError::Unreachable, ExitCode::SERVER_NO_ANSWER},
    // The server decides who may use its port: one that turns us away has it in use.
    {serial::OpenError::TurnedAway, ExitCode::PORT_BUSY},
    {serial::OpenError::NameLookupTimedOut, ExitCode::SERVER_NOT_FOUND},
    {serial::OpenError::SilentServer, ExitCode::SERVER_NO_ANSWER},
    // The server's own serial port failed, or it cannot set it up as RFC 2217 asks.
    {serial::OpenError::ServerPortFailed, ExitCode::OPEN_FAILED},
    {serial::OpenError::ComPortRefused, ExitCode::OPEN_FAILED},
    {serial::OpenError::NoTelnet, ExitCode::OPEN_FAILED},
};

// Exit code of a failed open. Its message is device::explainOpenFailure's (device/open_text.h).
ExitCode exitCodeForOpenError(serial::OpenError error);

}  // namespace cli
