// `pelimorvant-cli doctor [PORT]`: the port doctor's findings for one port or for every port.
#include <algorithm>

#include "app/cli/commands.h"
#include "doctor/doctor.h"

namespace cli {
namespace {

using doctor::Cause;
using doctor::Finding;
using doctor::Severity;

// The exit code of the worst finding, so that scripts can branch as after a failed open.
ExitCode exitCodeFor(const std::vector<Finding>& findings) {
    // The first Error in list order decides, and later ones do not change the code, so the order
    // of the findings matters. Without an Error the result is OK, whatever milder findings the
    // report shows.
    const auto worst = std::find_if(findings.begin(), findings.end(),
                                    [](const Finding& f) { return f.severity == Severity::Error; });
    if (worst == findings.end())
        return ExitCode::OK;
    switch (worst->cause) {
        case Cause::NoPermission:
        case Cause::NotInGroup:
        case Cause::GroupNotActive:
            return ExitCode::PERMISSION_DENIED;
        case Cause::HeldByProcess:
        case Cause::ServerTurnedAway:
            return ExitCode::PORT_BUSY;
        case Cause::ServerNotFound:
            return ExitCode::SERVER_NOT_FOUND;
        case Cause::ServerRefused:
            return ExitCode::SERVER_REFUSED;
        case Cause::ServerNoAnswer:
            return ExitCode::SERVER_NO_ANSWER;
        case Cause::ServerSetup:
        case Cause::ServerPortFailed:
            return ExitCode::OPEN_FAILED;
        case Cause::ServerDeviceSilent:
            return ExitCode::NO_ANSWER;
        case Cause::ServerDeviceOther:
            return ExitCode::NOT_PELIMORVANT;
        // Every cause without a case above ends here, so a new Cause counts as an absent port
        // until it gets its own line.
        default:
            return ExitCode::PORT_ABSENT;
    }
}

}  // namespace

// A null port examines all ports, a positive number the COM port, and number 0 means that the port
// was given by its path. The report goes to out even when it is bad news; the error stream is not
// used.
ExitCode runDoctor(const PortArg* port, std::ostream& out, std::ostream&) {
    std::vector<Finding> findings;
    if (port == nullptr) {
        findings = doctor::examineAllPorts();
    } else if (port->number > 0) {
        findings = doctor::examinePort(port->number);
    } else {
        findings = doctor::examineDevice(port->path, 0, doctor::Options());
    }
    out << doctor::formatReport(findings);
    return exitCodeFor(findings);
}

}  // namespace cli
