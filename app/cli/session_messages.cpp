/*
 * Starts a device session for the port the user named and turns its ConnectResult into messages
 * and exit codes. connectTo does the talking to the device; the report functions only read the
 * result, write to `err` and return a code. The order of the checks decides which cause is named:
 * open failure, lost link, no reply, wrong device.
 */
#include "app/cli/session_messages.h"

#include "device/open_text.h"
#include "device/terminal_text.h"
#include "serial/net_address.h"

namespace cli {

device::ConnectResult connectTo(device::Session& session, const PortArg& port) {
    // A number of 0 marks a path or an address, so only COMn is passed on by number.
    return port.number > 0 ? session.connect(port.number) : session.connect(port.path);
}

ExitCode reportOpen(const device::ConnectResult& result, const PortArg& port, std::ostream& err) {
    if (result.opened)
        return ExitCode::OK;
    // The failure is read only when the port did not open; its cause gives both the message and
    // the exit code.
    err << "pelimorvant-cli: " << device::explainOpenFailure(result.openFailure, port.name, port.path)
        << "\n";
    return exitCodeForOpenError(result.openFailure.cause);
}

ExitCode reportIdentify(const device::ConnectResult& result, const PortArg& port, std::ostream& err) {
    // A lost link goes first because it can also explain a missing reply; checked later, it could
    // come out as NO_ANSWER instead of LINK_LOST.
    if (const ExitCode lost = reportLinkLost(result.linkLost, port, err); lost != ExitCode::OK)
        return lost;
    if (!result.identity.replied) {
        err << "pelimorvant-cli: no answer on " << port.name
            << ": is the device switched on and connected to this port?\n";
        return ExitCode::NO_ANSWER;
    }
    if (!result.identity.isPelimorvant) {
        err << "pelimorvant-cli: the device on " << port.name << " is not a Pelimorvant 3D (it answered \""
            << device::deviceTextForTerminal(result.identity.text) << "\")\n";
        return ExitCode::NOT_PELIMORVANT;
    }
    return ExitCode::OK;
}

ExitCode reportConnect(const device::ConnectResult& result, const PortArg& port, std::ostream& err) {
    // Without an open port the identity says nothing about a device, so an open failure ends the
    // report here, with one message rather than two.
    if (const ExitCode opened = reportOpen(result, port, err); opened != ExitCode::OK)
        return opened;
    return reportIdentify(result, port, err);
}

ExitCode reportLinkLost(bool linkLost, const PortArg& port, std::ostream& err) {
    if (!linkLost)
        return ExitCode::OK;
    // The path is tested, not the name, since a port named COMn may be mapped to a network
    // address. Both kinds return the same code; only the advice differs, as a network link has no
    // adapter to unplug.
    if (serial::isNetworkAddress(port.path)) {
        // A server that is stopped closes its connections; one that gives its port to the newest client
        // (ser2net's kickolduser) closes the older one's.
        err << "pelimorvant-cli: the link to the device on " << port.name
            << " was lost: the server closed the connection or stopped answering (was it stopped, or did "
               "another client take its serial port?)\n";
    } else {
        err << "pelimorvant-cli: the link to the device on " << port.name
            << " was lost (adapter unplugged or device switched off?)\n";
    }
    return ExitCode::LINK_LOST;
}

}  // namespace cli
