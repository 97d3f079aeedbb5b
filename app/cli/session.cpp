/*
 * Opens the named port, asks the device behind it who it is, and turns each failure into one
 * message and an exit code. The port must be open before identify, and connect keeps that order,
 * stopping at the first failure. The remembered argument supplies the port's name for later
 * messages.
 */
#include "app/cli/session.h"

#include "app/cli/terminal_text.h"
#include "device/open_text.h"

namespace cli {

ExitCode Session::open(const PortArg& port, std::ostream& err) {
    // Stored before the attempt, because identify and checkLink name the port from it.
    m_arg = port;
    // COMn goes through the same attempts as the window's connection; a path the user typed is opened once.
    const bool opened =
        port.number > 0 ? device::openWithRetries(m_port, port.number) : m_port.OpenDevice(port.path);
    if (opened)
        return ExitCode::OK;
    const serial::OpenFailure& failure = m_port.lastOpenFailure();
    err << "pelimorvant-cli: " << device::explainOpenFailure(failure, port.name, port.path) << "\n";
    return exitCodeForOpenError(failure.cause);
}

ExitCode Session::identify(std::ostream& err, device::IdentifyResult& identity) {
    identity = device::IdentifyDevice(m_port);
    // The link is checked before the reply: a line that hung up can leave no reply either, and
    // would otherwise be reported as a silent device.
    if (const ExitCode lost = checkLink(err); lost != ExitCode::OK)
        return lost;
    if (!identity.replied) {
        err << "pelimorvant-cli: no answer on " << m_arg.name
            << ": is the device switched on and connected to this port?\n";
        return ExitCode::NO_ANSWER;
    }
    if (!identity.isPelimorvant) {
        // The device's text comes from outside the program, so it goes through
        // deviceTextForTerminal before it is printed.
        err << "pelimorvant-cli: the device on " << m_arg.name << " is not a Pelimorvant 3D (it answered \""
            << deviceTextForTerminal(identity.text) << "\")\n";
        return ExitCode::NOT_PELIMORVANT;
    }
    return ExitCode::OK;
}

ExitCode Session::connect(const PortArg& port, std::ostream& err) {
    if (const ExitCode opened = open(port, err); opened != ExitCode::OK)
        return opened;
    device::IdentifyResult identity;
    return identify(err, identity);
}

ExitCode Session::checkLink(std::ostream& err) const {
    // Success writes nothing, so callers can check the link after any exchange.
    if (!m_port.hungUp())
        return ExitCode::OK;
    err << "pelimorvant-cli: the link to the device on " << m_arg.name
        << " was lost (adapter unplugged or device switched off?)\n";
    return ExitCode::LINK_LOST;
}

}  // namespace cli
