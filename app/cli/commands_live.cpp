// `ports`, `identify`, `zero` and `monitor`: finding the device and watching it.
#include <signal.h>
#include <time.h>

#include <cerrno>
#include <csignal>

#include "app/cli/commands.h"
#include "app/cli/session.h"
#include "app/cli/terminal_text.h"
#include "device/poll.h"
#include "device/session.h"
#include "device/settings_io.h"

namespace cli {
namespace {

volatile std::sig_atomic_t g_stopRequested = 0;
void requestStop(int) {
    g_stopRequested = 1;
}

// Ctrl-C (and a plain kill) end the monitor between two ticks instead of in the middle of an exchange.
// The handlers are restored when monitoring ends, so that in-process callers keep theirs.
class StopSignals {
  public:
    StopSignals() {
        g_stopRequested = 0;
        struct sigaction action {};
        action.sa_handler = requestStop;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: the sleep between ticks returns at once
        ::sigaction(SIGINT, &action, &m_oldInt);
        ::sigaction(SIGTERM, &action, &m_oldTerm);
    }
    ~StopSignals() {
        ::sigaction(SIGINT, &m_oldInt, nullptr);
        ::sigaction(SIGTERM, &m_oldTerm, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    bool stopRequested() const { return g_stopRequested != 0; }

  private:
    struct sigaction m_oldInt {};
    struct sigaction m_oldTerm {};
};

timespec monotonicNow() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

long millisBetween(const timespec& from, const timespec& to) {
    return (to.tv_sec - from.tv_sec) * 1000L + (to.tv_nsec - from.tv_nsec) / 1000000L;
}

void addMillis(timespec& t, long ms) {
    t.tv_sec += ms / 1000;
    t.tv_nsec += (ms % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_nsec -= 1000000000L;
        ++t.tv_sec;
    }
}

bool before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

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
    const timespec start = monotonicNow();
    timespec deadline = start;
    long printed = 0;
    while (!signals.stopRequested()) {
        MonitorTick tick;
        device::pollTick(session.port(), state, mask, tick.result);
        if (const ExitCode lost = session.checkLink(err); lost != ExitCode::OK)
            return lost;
        if (tick.result.polled) {  // a paused tick sends nothing and has nothing to show
            tick.number = ++printed;
            tick.elapsedMs = millisBetween(start, monotonicNow());
            tick.errorCode = state.deviceErrorCode;
            out << monitorLine(options.format, layout, tick) << std::flush;
        }
        if (options.count > 0 && printed >= options.count)
            break;
        // Ticks keep to absolute deadlines 100 ms apart; after a slow tick the next one follows at once
        // and the schedule goes on from there, without a burst of ticks to catch up.
        addMillis(deadline, device::POLL_PERIOD_MS);
        const timespec now = monotonicNow();
        if (before(deadline, now))
            deadline = now;
        while (!signals.stopRequested() &&
               ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
        }
    }
    return ExitCode::OK;
}

}  // namespace cli
