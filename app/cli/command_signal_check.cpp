// `signal-check`: amplitude and reference marks over the whole travel, recorded at every poll tick
// while the technician moves the axes, reported as PNG, CSV and JSON and judged by the verdict.
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>

#include "app/cli/commands.h"
#include "app/cli/session_messages.h"
#include "app/cli/tick_loop.h"
#include "device/signal_check.h"
#include "device/signal_report.h"
#include "serial/os_files.h"
#if defined(PELI_HAVE_SIGNAL_PLOT_GDI)
#include "ui/win32/signal_plot_gdi.h"
#elif defined(PELI_HAVE_SIGNAL_PLOT)
#include "ui/qt/signal_plot_png.h"
#endif

namespace cli {
namespace {

// A progress line on a terminal is rewritten in place at every tick; into a file or pipe it goes as
// a line of its own this often, so that a log of an hour's check stays short.
constexpr long PROGRESS_LINE_PERIOD_MS = 10000;

std::string unitName(int dim) {
    return dim >= 0 && dim < device::UNIT_COUNT ? device::UnitList[dim] : "";
}

// Before an hour of recording: the directory must take files. One that is not there yet is made, with
// its parents, as a report folder named on a new machine ("--output ~/reports") usually is not.
bool checkOutputDirectory(const std::string& dir, std::ostream& err) {
    std::string reason;
    serial::os::DirectoryAccess access = serial::os::checkDirectory(dir, reason);
    if (access == serial::os::DirectoryAccess::Missing) {
        std::error_code made;
        std::filesystem::create_directories(std::filesystem::path(dir), made);
        if (made) {
            err << "pelimorvant-cli: cannot make the output directory " << dir << ": " << made.message()
                << "\n";
            return false;
        }
        access = serial::os::checkDirectory(dir, reason);
    }
    switch (access) {
        case serial::os::DirectoryAccess::Writable:
            return true;
        case serial::os::DirectoryAccess::Missing:
            // create_directories succeeded, yet no folder is there (a name taken by a file meanwhile).
            err << "pelimorvant-cli: the output directory " << dir << " could not be made\n";
            return false;
        case serial::os::DirectoryAccess::NotWritable:
            break;
    }
    err << "pelimorvant-cli: cannot write into " << dir << ": " << reason << "\n";
    return false;
}

// The axes asked for must report an amplitude.
bool checkAxes(const device::DeviceState& state, unsigned axes, const PortArg& port, std::ostream& err) {
    const unsigned checkable = device::checkableAxes(state.settings);
    for (int axis = 0; axis < device::AXIS_COUNT; ++axis) {
        if ((axes & (1u << axis)) != 0 && (checkable & (1u << axis)) == 0) {
            err << "pelimorvant-cli: axis " << device::AXIS_NAME[axis] << " on " << port.name
                << " is not in use with an analogue encoder (type 2 or 3); only those report an amplitude\n";
            return false;
        }
    }
    return true;
}

std::string pngOrNothing(const device::SignalRecorder& recorder, const device::SignalReportInfo& info,
                         std::ostream& err) {
#if defined(PELI_HAVE_SIGNAL_PLOT_GDI) || defined(PELI_HAVE_SIGNAL_PLOT)
    std::string error;
#ifdef PELI_HAVE_SIGNAL_PLOT_GDI
    std::string png = ui::win32::signalPlotPng(recorder, info.unit, error);
#else
    std::string png = ui::signalPlotPng(recorder, info.unit, error);
#endif
    if (png.empty())
        err << "pelimorvant-cli: " << error << "; the PNG is left out\n";
    return png;
#else
    (void)recorder;
    (void)info;
    err << "pelimorvant-cli: this program was built without the window's libraries (Qt); the plot (PNG) is "
           "left out\n";
    return {};
#endif
}

ExitCode exitCodeFor(device::SignalVerdict verdict) {
    switch (verdict) {
        case device::SignalVerdict::Good:
            return ExitCode::OK;
        case device::SignalVerdict::Check:
            return ExitCode::SIGNAL_CHECK;
        case device::SignalVerdict::Bad:
            break;
    }
    return ExitCode::SIGNAL_BAD;
}

}  // namespace

bool parseAxisLetters(const std::string& text, unsigned& mask) {
    mask = 0;
    for (const char c : text) {
        const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (letter < 'x' || letter > 'z' || (mask & (1u << (letter - 'x'))) != 0)
            return false;
        mask |= 1u << (letter - 'x');
    }
    return mask != 0;
}

ExitCode runSignalCheck(const PortArg& port, const SignalCheckOptions& options, std::ostream& out,
                        std::ostream& err) {
    if (!checkOutputDirectory(options.outputDir, err))
        return ExitCode::OUTPUT_FAILED;
    device::Session session;
    const device::ConnectResult connected = connectTo(session, port);
    if (const ExitCode code = reportConnect(connected, port, err); code != ExitCode::OK)
        return code;
    const device::IdentifyResult& identity = connected.identity;
    const bool lostWhileReading = session.readSettings(true).linkLost;
    if (const ExitCode lost = reportLinkLost(lostWhileReading, port, err); lost != ExitCode::OK)
        return lost;
    device::DeviceState& state = session.state();
    if (!checkAxes(state, options.axes, port, err))
        return ExitCode::USAGE;
    state.pollPauseTicks = 0;  // as in monitor: the settings read has just ended

    device::SignalCheckSetup setup;
    setup.axisMask = options.axes;
    device::SignalReportInfo info;
    info.firmware = identity.text;
    info.decimals = state.displayDecimals;
    info.started = serial::os::localTime(std::time(nullptr));
    for (int axis = 0; axis < device::AXIS_COUNT; ++axis) {
        setup.dim[axis] = state.settings.dim[axis];
        info.unit[axis] = unitName(state.settings.dim[axis]);
    }
    device::SignalRecorder recorder(setup);
    // The amplitudes of the checked axes are asked for, as the window asks while their boxes are ticked.
    const unsigned mask = options.axes;
    const bool terminal = &err == &std::cerr && ::isatty(STDERR_FILENO) == 1;
    const long durationMs = static_cast<long>(options.durationSeconds * 1000.0);

    StopSignals signals;
    TickSchedule schedule;
    ExitCode ended = ExitCode::OK;
    long lastProgressMs = -PROGRESS_LINE_PERIOD_MS;  // the first tick shows one
    while (!signals.stopRequested()) {
        device::SessionTick polled;
        session.tick(mask, polled);
        const device::TickResult& tick = polled.result;
        if (const ExitCode lost = reportLinkLost(polled.linkLost, port, err); lost != ExitCode::OK) {
            ended = lost;
            break;
        }
        const long elapsed = schedule.elapsedMs();
        if (recorder.addTick(tick, static_cast<std::uint32_t>(elapsed)) == device::SignalRecorder::Outcome::Full) {
            err << "\npelimorvant-cli: the check reached its limit of " << device::MAX_SIGNAL_SAMPLES
                << " samples and ends here\n";
            break;
        }
        if (terminal || elapsed - lastProgressMs >= PROGRESS_LINE_PERIOD_MS) {
            err << (terminal ? "\r\x1b[K" : "") << "signal-check: " << recorder.samples().size() << " samples; "
                << device::travelText(recorder, info.decimals) << (terminal ? "" : "\n") << std::flush;
            lastProgressMs = elapsed;
        }
        if (durationMs > 0 && schedule.elapsedMs() >= durationMs)
            break;
        schedule.waitForNext(signals);
    }
    if (terminal)
        err << "\n";

    const device::SignalSummary summary = recorder.summary();
    const device::ReportWriteResult written =
        device::saveSignalReport(options.outputDir, recorder, info, pngOrNothing(recorder, info, err));
    for (const std::string& path : written.paths) out << "Wrote " << path << "\n";
    out << device::signalSummaryText(summary, info) << std::flush;
    if (!written.ok) {
        err << "pelimorvant-cli: the report was not written: " << written.error << "\n";
        return ExitCode::OUTPUT_FAILED;
    }
    return ended != ExitCode::OK ? ended : exitCodeFor(summary.verdict);
}

}  // namespace cli
