/*
 * Turns one connection attempt to a serial port server into one finding. The session opens the
 * address, which also identifies the device, and is closed again before its result is judged. A
 * failed open is mapped to a cause through a table and worded by device::explainOpenFailure; a
 * successful one is judged by the reply to the identification, with the wording taken from a
 * two-language table.
 */
#include "doctor/network.h"

#include "device/open_text.h"
#include "device/session.h"
#include "device/terminal_text.h"
#include "serial/ports.h"

namespace doctor {
namespace {

struct CauseOf {
    serial::OpenError error;
    Cause cause;
};
// Several errors share a cause: NameNotResolved and NameLookupTimedOut both become ServerNotFound.
// An error without a row here ends up as ServerNoAnswer, the value the search starts from.
constexpr CauseOf CAUSES[] = {
    {serial::OpenError::NameNotResolved, Cause::ServerNotFound},
    {serial::OpenError::NameLookupTimedOut, Cause::ServerNotFound},
    {serial::OpenError::Refused, Cause::ServerRefused},
    {serial::OpenError::TimedOut, Cause::ServerNoAnswer},
    {serial::OpenError::Unreachable, Cause::ServerNoAnswer},
    {serial::OpenError::SilentServer, Cause::ServerNoAnswer},
    {serial::OpenError::TurnedAway, Cause::ServerTurnedAway},
    {serial::OpenError::ServerPortFailed, Cause::ServerPortFailed},
    {serial::OpenError::LineSettings, Cause::ServerSetup},
    {serial::OpenError::ComPortRefused, Cause::ServerSetup},
    {serial::OpenError::NoTelnet, Cause::ServerSetup},
};

// What the device behind a server that serves the port did with the identification query; {port} is
// the port with its address, {reply} what came back.
enum DeviceText { ANSWERS, SILENT, OTHER_DEVICE, DEVICE_TEXT_COUNT };
// Rows follow the order of DeviceText, column 0 is English and column 1 German, so a new
// enumerator needs its row at the same place. The SILENT row has no {reply}, since nothing came
// back.
const char* const DEVICE_TEXTS[DEVICE_TEXT_COUNT][2] = {
    {"{port}: the server accepts the connection and serves the port, and the Pelimorvant 3D behind it "
     "answers (\"{reply}\").",
     "{port}: der Server nimmt die Verbindung an und bedient den Port, und das Pelimorvant 3D dahinter "
     "antwortet (\"{reply}\")."},
    {"{port}: the server accepts the connection, but nothing answers on its serial port. Check that the "
     "device is switched on and cabled to the server's port, and that the server's port runs at 115200 "
     "baud, 8N1 (in raw TCP the server sets it up itself).",
     "{port}: der Server nimmt die Verbindung an, aber an seinem seriellen Port antwortet nichts. Prüfen, "
     "ob das Gerät eingeschaltet und mit dem Port des Servers verbunden ist und ob der Port des Servers "
     "mit 115200 Baud, 8N1 läuft (bei rohem TCP stellt der Server ihn selbst ein)."},
    {"{port}: the server serves the port, but the device behind it is no Pelimorvant 3D (it answered "
     "\"{reply}\").",
     "{port}: der Server bedient den Port, aber das Gerät dahinter ist kein Pelimorvant 3D (es antwortete "
     "\"{reply}\")."},
};

}  // namespace

std::vector<Finding> examineNetworkPort(const std::string& address, int portNumber, const Options& options) {
    // A portNumber of 0 or less means the port has no number, and the address then serves as its
    // name. Otherwise the texts show both, as "name (address)".
    const std::string name = portNumber > 0 ? serial::portName(portNumber) : address;
    const std::string where = portNumber > 0 ? name + " (" + address + ")" : address;
    const int language = options.language == device::TextLanguage::German ? 1 : 0;
    // As the link connects and identifies: a server that accepts, and even serves the port, says nothing
    // yet of the device behind it.
    device::Session session;
    const device::ConnectResult connected = session.connect(address);
    // The result is held in its own object, so the connection can be given up before the result is
    // read.
    session.disconnect();
    if (!connected.opened) {
        Cause cause = Cause::ServerNoAnswer;
        for (const CauseOf& c : CAUSES) {
            if (c.error == connected.openFailure.cause)
                cause = c.cause;
        }
        return {{Severity::Error, cause, portNumber, address,
                 device::explainOpenFailure(connected.openFailure, name, address, options.language), ""}};
    }
    const device::IdentifyResult& identity = connected.identity;
    // isPelimorvant is tested before replied: a reply counts as OTHER_DEVICE once it is known not
    // to be a Pelimorvant. The cause below is chosen in the same order, which keeps text and cause
    // in step.
    const DeviceText text = identity.isPelimorvant ? ANSWERS : identity.replied ? OTHER_DEVICE : SILENT;
    const Cause cause = identity.isPelimorvant ? Cause::Healthy
                        : identity.replied     ? Cause::ServerDeviceOther
                                               : Cause::ServerDeviceSilent;
    return {{identity.isPelimorvant ? Severity::Ok : Severity::Error, cause, portNumber, address,
             device::fillText(DEVICE_TEXTS[text][language],
                              {{"{port}", where}, {"{reply}", device::deviceTextForTerminal(identity.text)}}),
             ""}};
}

}  // namespace doctor
