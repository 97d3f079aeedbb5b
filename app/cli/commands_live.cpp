// `ports`, `identify`, `zero` and `monitor`: finding the device and watching it.
#include <chrono>
#include <cmath>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/cli/commands.h"
#include "app/cli/port_return.h"
#include "app/cli/session_messages.h"
#include "app/cli/tick_loop.h"
#include "device/open_text.h"
#include "device/port_list.h"
#include "device/session.h"
#include "device/terminal_text.h"
#include "serial/exchange.h"
#include "serial/net_address.h"

namespace cli {
ExitCode runPorts(std::ostream& out, std::ostream& err) {
    const std::vector<device::PortEntry> ports = device::EnumerateComPorts();
    if (ports.empty())
        err << "pelimorvant-cli: no serial ports found\n";
    if (const std::string warning = device::takePortMemoryWarning(); !warning.empty())
        err << "pelimorvant-cli: " << warning << "\n";
    // Tab-separated: the number, the device, what the adapter is and whether it is free, where known.
    for (const device::PortEntry& entry : ports) {
        out << entry.name << "\t" << entry.path;
        if (const std::string adapter = device::adapterText(entry); !adapter.empty())
            out << "\t" << adapter;
        if (entry.probe != serial::OpenError::None)
            out << "\t(" << device::portStateText(entry.probe) << ")";
        out << "\n";
    }
    return ExitCode::OK;
}

ExitCode runIdentify(const PortArg& port, IdentifyFormat format, std::ostream& out, std::ostream& err) {
    device::Session session;
    const device::ConnectResult connected = connectTo(session, port);
    if (const ExitCode opened = reportOpen(connected, port, err); opened != ExitCode::OK)
        return opened;
    const device::IdentifyResult& identity = connected.identity;
    const ExitCode code = reportIdentify(connected, port, err);
    if (!identity.replied)
        return code;
    // The round trip of the identification: what every later reply wait of a session is fitted to.
    const double roundTripMs = connected.roundTripMs;
    char shown[32];
    serial::formatCommand(shown, sizeof shown, "%.1f", roundTripMs);
    if (format == IdentifyFormat::Json) {
        nlohmann::ordered_json doc;
        doc["firmware"] = device::windows1252ToUtf8(identity.text);
        doc["pelimorvant"] = identity.isPelimorvant;
        doc["round_trip_ms"] = std::round(roundTripMs * 10.0) / 10.0;
        out << device::jsonForTerminal(doc.dump()) << "\n";
    } else {
        out << device::deviceTextForTerminal(identity.text) << "\nround trip: " << shown << " ms\n";
    }
    return code;
}

ExitCode runZero(const PortArg& port, device::AxisIndex axis, std::ostream& out, std::ostream& err) {
    device::Session session;
    if (const ExitCode connected = reportConnect(connectTo(session, port), port, err);
        connected != ExitCode::OK)
        return connected;
    if (const ExitCode lost = reportLinkLost(session.zero(axis).linkLost, port, err); lost != ExitCode::OK)
        return lost;
    out << "Axis " << device::AXIS_NAME[axis] << " on " << port.name << " set to 0.\n";
    return ExitCode::OK;
}

namespace {

// Connects and reads the settings that decide what the lines show (the units, decimal places, axes in
// use and encoder types); the window's connection as the command-line program makes it.
ExitCode connectForMonitor(device::Session& session, const PortArg& port, std::ostream& err) {
    if (const ExitCode connected = reportConnect(connectTo(session, port), port, err);
        connected != ExitCode::OK)
        return connected;
    if (const ExitCode lost = reportLinkLost(session.readSettings(true).linkLost, port, err);
        lost != ExitCode::OK)
        return lost;
    device::DeviceState& state = session.state();
    // The window waits out a start-up pause before its first poll, time in which its own start finishes;
    // here the settings read has just ended, so polling begins at once.
    state.pollPauseTicks = 0;
    return ExitCode::OK;
}

}  // namespace

ExitCode runMonitor(const PortArg& port, const MonitorOptions& options, std::ostream& out,
                    std::ostream& err) {
    device::Session session;
    if (const ExitCode connected = connectForMonitor(session, port, err); connected != ExitCode::OK)
        return connected;
    const device::DeviceState& state = session.state();
    // The lines keep the layout of the first connection: a unit that comes back is the same unit.
    const MonitorLayout layout = monitorLayout(state, options.amplitudes);
    const unsigned mask = amplitudeMask(layout);
    out << monitorHeader(options.format, layout) << std::flush;
    const std::string identity = options.reconnect ? portIdentity(port) : std::string();
    PortArg current = port;  // after a reconnection, the port the adapter came back as

    StopSignals signals;
    TickSchedule schedule;
    long printed = 0;
    while (!signals.stopRequested()) {
        MonitorTick tick;
        device::SessionTick polled;
        session.tick(mask, polled);
        if (const ExitCode lost = reportLinkLost(polled.linkLost, current, err); lost != ExitCode::OK) {
            if (identity.empty())
                return lost;
            out << monitorEvent(options.format, "link lost", schedule.elapsedMs()) << std::flush;
            err << "pelimorvant-cli: waiting up to " << PORT_RETURN_WAIT_MS / 60000 << " minutes for "
                << current.name << " to come back\n";
            session.disconnect();
            const auto deadline =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(PORT_RETURN_WAIT_MS);
            if (!waitForPortReturn(identity, signals, PORT_RETURN_WAIT_MS, current))
                return lost;
            // A port that came back may not open or answer at once (a board that resets when opened); a
            // network port's server is tried with growing pauses. Why a try failed is said once, not
            // again for every try that fails the same way.
            std::string said;
            for (int tries = 0;; ++tries) {
                std::ostringstream why;
                if (connectForMonitor(session, current, why) == ExitCode::OK)
                    break;
                if (why.str() != said)
                    err << why.str() << std::flush;
                said = why.str();
                session.disconnect();
                const int pause = serial::isNetworkAddress(current.path) ? device::networkRetryMs(tries + 1)
                                                                         : PORT_RETRY_MS;
                if (!pauseUnlessStopped(signals, pause) || std::chrono::steady_clock::now() >= deadline)
                    return lost;
            }
            out << monitorEvent(options.format, "reconnected", schedule.elapsedMs()) << std::flush;
            continue;
        }
        tick.result = polled.result;
        if (tick.result.polled) {  // a paused tick sends nothing and has nothing to show
            tick.number = ++printed;
            tick.elapsedMs = schedule.elapsedMs();
            tick.errorCode = state.deviceErrorCode;
            out << monitorLine(options.format, layout, tick) << std::flush;
        }
        if (options.count > 0 && printed >= options.count)
            break;
        schedule.waitForNext(signals);
    }
    return ExitCode::OK;
}

namespace {

ExitCode numbersNotSaved(std::ostream& err) {
    err << "pelimorvant-cli: the file of remembered port numbers " << serial::portMemoryFile()
        << " could not be written\n";
    return ExitCode::OUTPUT_FAILED;
}

}  // namespace

ExitCode runAddPort(const PortArg& port, const std::string& address, std::ostream& out, std::ostream& err) {
    const serial::AddResult added = serial::addNetworkPort(port.number, address);
    switch (added.outcome) {
        case serial::AddOutcome::Added:
            out << port.name << "\t" << serial::devicePathForPort(port.number) << "\n";
            return ExitCode::OK;
        case serial::AddOutcome::InvalidAddress:
            err << "pelimorvant-cli: '" << address << "' is no network port: " << added.detail << "\n";
            return ExitCode::USAGE;
        case serial::AddOutcome::NumberTaken:
            err << "pelimorvant-cli: " << port.name << " is taken by " << added.detail
                << "; free it first with 'ports --forget " << port.name << "' or choose another number\n";
            return ExitCode::USAGE;
        case serial::AddOutcome::AlreadyNumbered:
            err << "pelimorvant-cli: " << address << " is " << serial::portName(added.number)
                << " already; 'ports --forget " << serial::portName(added.number) << "' frees that number\n";
            return ExitCode::USAGE;
        case serial::AddOutcome::PortsDirMode:
            err << "pelimorvant-cli: with " << serial::PORTS_DIR_ENV
                << " set, the ports are that folder's entries: link " << port.name << " there to " << address
                << " instead\n";
            return ExitCode::USAGE;
        case serial::AddOutcome::NotSaved:
            break;
    }
    return numbersNotSaved(err);
}

ExitCode runForgetPort(const PortArg& port, std::ostream& out, std::ostream& err) {
    switch (device::forgetPortNumber(port.number)) {
        case device::ForgetOutcome::Forgotten:
            out << port.name << " forgotten: a new adapter may get it; the adapter that had it gets a number anew\n";
            return ExitCode::OK;
        case device::ForgetOutcome::NotRemembered:
            err << "pelimorvant-cli: " << port.name << " is not a remembered port number\n";
            return ExitCode::USAGE;
        case device::ForgetOutcome::PortsDirMode:
            err << "pelimorvant-cli: with " << serial::PORTS_DIR_ENV
                << " set, the ports are that folder's entries; there is no number to forget\n";
            return ExitCode::USAGE;
        case device::ForgetOutcome::NotSaved:
            break;
    }
    return numbersNotSaved(err);
}

}  // namespace cli
