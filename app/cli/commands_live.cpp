// `ports`, `identify`, `zero` and `monitor`: finding the device and watching it.
#include <cmath>

#include <nlohmann/json.hpp>

#include "app/cli/commands.h"
#include "app/cli/session_messages.h"
#include "app/cli/terminal_text.h"
#include "app/cli/tick_loop.h"
#include "device/open_text.h"
#include "device/session.h"
#include "serial/exchange.h"

namespace cli {

ExitCode runPorts(std::ostream& out, std::ostream& err) {
    const std::vector<device::PortEntry> ports = device::EnumerateComPorts();
    if (ports.empty())
        err << "pelimorvant-cli: no serial ports found\n";
    for (const device::PortEntry& entry : ports) {
        out << entry.name << "\t" << entry.path;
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
        doc["firmware"] = windows1252ToUtf8(identity.text);
        doc["pelimorvant"] = identity.isPelimorvant;
        doc["round_trip_ms"] = std::round(roundTripMs * 10.0) / 10.0;
        out << jsonForTerminal(doc.dump()) << "\n";
    } else {
        out << deviceTextForTerminal(identity.text) << "\nround trip: " << shown << " ms\n";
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

ExitCode runMonitor(const PortArg& port, const MonitorOptions& options, std::ostream& out,
                    std::ostream& err) {
    device::Session session;
    if (const ExitCode connected = reportConnect(connectTo(session, port), port, err);
        connected != ExitCode::OK)
        return connected;
    // The units, decimal places, axes in use and encoder types decide what the lines show.
    if (const ExitCode lost = reportLinkLost(session.readSettings(true).linkLost, port, err);
        lost != ExitCode::OK)
        return lost;
    device::DeviceState& state = session.state();
    // The window waits out a start-up pause before its first poll, time in which its own start finishes;
    // here the settings read has just ended, so polling begins at once.
    state.pollPauseTicks = 0;

    const MonitorLayout layout = monitorLayout(state, options.amplitudes);
    const unsigned mask = amplitudeMask(layout);
    out << monitorHeader(options.format, layout) << std::flush;

    StopSignals signals;
    TickSchedule schedule;
    long printed = 0;
    while (!signals.stopRequested()) {
        MonitorTick tick;
        device::SessionTick polled;
        session.tick(mask, polled);
        if (const ExitCode lost = reportLinkLost(polled.linkLost, port, err); lost != ExitCode::OK)
            return lost;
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

}  // namespace cli
