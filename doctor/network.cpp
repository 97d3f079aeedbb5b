#include "doctor/network.h"

#include "device/open_text.h"
#include "serial/os_port.h"
#include "serial/ports.h"

namespace doctor {
namespace {

struct CauseOf {
    serial::OpenError error;
    Cause cause;
};
constexpr CauseOf CAUSES[] = {
    {serial::OpenError::NameNotResolved, Cause::ServerNotFound},
    {serial::OpenError::Refused, Cause::ServerRefused},
    {serial::OpenError::TimedOut, Cause::ServerNoAnswer},
    {serial::OpenError::Unreachable, Cause::ServerNoAnswer},
    {serial::OpenError::TurnedAway, Cause::ServerTurnedAway},
    {serial::OpenError::LineSettings, Cause::ServerSetup},
};

const char* const HEALTHY_TEXT[2] = {"{port}: the server accepts the connection and serves the port.",
                                     "{port}: der Server nimmt die Verbindung an und bedient den Port."};

}  // namespace

std::vector<Finding> examineNetworkPort(const std::string& address, int portNumber, const Options& options) {
    const std::string name = portNumber > 0 ? serial::portName(portNumber) : address;
    serial::os::OpenResult opened = serial::os::openExclusive(address);
    if (opened.port) {
        serial::os::close(opened.port);
        const std::string where = portNumber > 0 ? name + " (" + address + ")" : address;
        return {{Severity::Ok, Cause::Healthy, portNumber, address,
                 device::fillText(HEALTHY_TEXT[options.language == device::TextLanguage::German ? 1 : 0],
                                  {{"{port}", where}}),
                 ""}};
    }
    Cause cause = Cause::ServerNoAnswer;
    for (const CauseOf& c : CAUSES) {
        if (c.error == opened.failure.cause)
            cause = c.cause;
    }
    return {{Severity::Error, cause, portNumber, address,
             device::explainOpenFailure(opened.failure, name, address, options.language), ""}};
}

}  // namespace doctor
