// `ports`, `identify`, `zero` and `monitor`: finding the device and watching it.
#include "app/cli/commands.h"
#include "app/cli/session.h"
#include "app/cli/terminal_text.h"
#include "app/cli/tick_loop.h"
#include "device/poll.h"
#include "device/session.h"
#include "device/settings_io.h"

namespace cli {
namespace {

const char* probeText(device::PortProbe probe) {
    switch (probe) {
        case device::PortProbe::Busy:
            return "held by another program";
        case device::PortProbe::Denied:
            return "permission denied";
        case device::PortProbe::Failed:
            return "cannot be opened";
        case device::PortProbe::Present:
            break;
    }
    return "";
}

}  // namespace

ExitCode runPorts(std::ostream& out, std::ostream& err) {
    const std::vector<device::PortEntry> ports = device::EnumerateComPorts();
    if (ports.empty())
        err << "pelimorvant-cli: no serial ports found\n";
    for (const device::PortEntry& entry : ports) {
        out << entry.name << "\t" << entry.path;
        if (entry.probe != device::PortProbe::Present)
            out << "\t(" << probeText(entry.probe) << ")";
        out << "\n";
    }
    return ExitCode::OK;
}

ExitCode runIdentify(const PortArg& port, std::ostream& out, std::ostream& err) {
    Session session;
    if (const ExitCode opened = session.open(port, err); opened != ExitCode::OK)
        return opened;
    device::IdentifyResult identity;
    const ExitCode code = session.identify(err, identity);
    if (identity.replied)
        out << deviceTextForTerminal(identity.text) << "\n";
    return code;
}

ExitCode runZero(const PortArg& port, device::AxisIndex axis, std::ostream& out, std::ostream& err) {
    Session session;
    if (const ExitCode connected = session.connect(port, err); connected != ExitCode::OK)
        return connected;
    device::zeroAxis(session.port(), axis);
    if (const ExitCode lost = session.checkLink(err); lost != ExitCode::OK)
        return lost;
    out << "Axis " << device::AXIS_NAME[axis] << " on " << port.name << " set to 0.\n";
    return ExitCode::OK;
}

ExitCode runMonitor(const PortArg& port, const MonitorOptions& options, std::ostream& out,
                    std::ostream& err) {
    Session session;
    if (const ExitCode connected = session.connect(port, err); connected != ExitCode::OK)
        return connected;
    // The units, decimal places, axes in use and encoder types decide what the lines show.
    device::DeviceState state;
    device::ReadResult read;
    device::ReadSettingsFromDevice(session.port(), state, true, read);
    if (const ExitCode lost = session.checkLink(err); lost != ExitCode::OK)
        return lost;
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
        device::pollTick(session.port(), state, mask, tick.result);
        if (const ExitCode lost = session.checkLink(err); lost != ExitCode::OK)
            return lost;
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
