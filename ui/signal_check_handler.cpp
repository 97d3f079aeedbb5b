/*
 * Runs a signal check from start to report and tells the window what to show through
 * SignalCheckPanel. setUnit supplies the unit and start creates a recorder; addTick then feeds it
 * until the user, a full recorder or the end of the connection leads to finish. The recorder
 * outlives the run, so saveTo can write the report afterwards. m_running and m_connected decide
 * what is allowed, and updateControls brings the buttons in line after they change.
 */
#include "ui/signal_check_handler.h"

#include <algorithm>

#include "ui/settings_views.h"
#include "ui/signal_check_texts.h"

namespace ui {

std::string signalUnitName(int dim) {
    return dim >= 0 && dim < device::UNIT_COUNT ? std::string(device::UnitList[dim]) : std::string();
}

SignalCheckHandlers::SignalCheckHandlers(int uiLanguage, SignalCheckPanel& panel)
    : m_language(uiLanguage), m_panel(panel) {}

SignalCheckHandlers::~SignalCheckHandlers() = default;

std::string SignalCheckHandlers::text(int index) const {
    return SignalCheckText[m_language][index];
}

void SignalCheckHandlers::setUnit(const SignalCheckUnit& unit) {
    m_unit = unit;
    m_connected = true;
    if (!m_running) {
        // Ticks that are still checkable stay, and if none is left all checkable axes are ticked.
        // With axes 1 and 2 checkable (binary 110), ticks 011 become 010, while 001 becomes 110.
        unsigned ticked = m_panel.tickedAxes() & unit.checkableAxes;
        if (ticked == 0)
            ticked = unit.checkableAxes;
        m_panel.tickAxes(ticked);
        m_panel.setStatus(text(unit.checkableAxes == 0 ? SCT_NO_AXIS : SCT_READY));
    }
    updateControls();
}

void SignalCheckHandlers::axesChanged() {
    updateControls();
}

void SignalCheckHandlers::updateControls() {
    m_panel.enableAxes(m_running ? 0u : m_unit.checkableAxes);
    // Start needs a connection, no running check and a ticked axis that is checkable. Save waits
    // for the end of the run and for at least one sample.
    m_panel.enableButtons(m_connected && !m_running && (m_panel.tickedAxes() & m_unit.checkableAxes) != 0,
                          m_running, !m_running && m_recorder != nullptr && !m_recorder->samples().empty());
}

void SignalCheckHandlers::start() {
    const unsigned mask = m_panel.tickedAxes() & m_unit.checkableAxes;
    if (m_running || !m_connected || mask == 0)
        return;
    device::SignalCheckSetup setup;
    setup.axisMask = mask;
    std::copy(std::begin(m_unit.dim), std::end(m_unit.dim), setup.dim);
    m_recorder = std::make_unique<device::SignalRecorder>(setup);
    // setUnit may replace m_unit while the check runs, so the summary and report use this copy and
    // describe the unit that was recorded.
    m_recordedUnit = m_unit;
    // The steady clock times the samples, so setting the system clock during a check does not
    // shift them; the local time is just for the report.
    m_startedAt = std::chrono::steady_clock::now();
    m_startedLocal = device::reportLocalTime(std::time(nullptr));
    m_saved.clear();
    std::string units[device::AXIS_COUNT];
    for (int axis = 0; axis < device::AXIS_COUNT; ++axis) units[axis] = signalUnitName(m_unit.dim[axis]);
    m_panel.resetPlot(mask, units);
    m_panel.setSummary({});
    // Set before updateControls and checkStarted, so that the buttons, and a recordingMask call
    // from the panel, already see the running check.
    m_running = true;
    showProgress();
    updateControls();
    m_panel.checkStarted(mask);
}

void SignalCheckHandlers::addTick(const device::TickResult& tick) {
    if (!m_running)
        return;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_startedAt);
    const auto outcome = m_recorder->addTick(tick, static_cast<std::uint32_t>(elapsed.count()));
    // A full recorder ends the check here. An outcome that is neither Full nor Recorded leaves the
    // plot and status as they were.
    if (outcome == device::SignalRecorder::Outcome::Full) {
        finish(SCT_FULL);
        return;
    }
    if (outcome == device::SignalRecorder::Outcome::Recorded) {
        m_panel.refreshPlot(*m_recorder);
        showProgress();
    }
}

void SignalCheckHandlers::showProgress() {
    const std::string travel = device::travelText(*m_recorder, m_recordedUnit.decimals);
    // The separator travels with the value, so the status has no stray "; " while there is no
    // travel to show.
    m_panel.setStatus(
        withValues(SignalCheckText[m_language][SCT_RECORDING],
                   {std::to_string(m_recorder->samples().size()), travel.empty() ? "" : "; " + travel}));
}

void SignalCheckHandlers::stop() {
    if (m_running)
        finish(SCT_STOPPED);
}

void SignalCheckHandlers::connectionEnded() {
    // Cleared before finish, whose updateControls would otherwise offer Start again without a
    // connection.
    m_connected = false;
    if (m_running)
        finish(SCT_CONNECTION_ENDED);
    updateControls();
}

// The common end of a run; callers make sure one is running, so the recorder exists. m_running is
// cleared before updateControls, or Save would stay disabled.
void SignalCheckHandlers::finish(int statusTextIndex) {
    const unsigned mask = m_recorder->setup().axisMask;
    m_running = false;
    m_panel.refreshPlot(*m_recorder);
    m_panel.setSummary(
        device::signalSummaryText(m_recorder->summary(), reportInfo(), signalSummaryLabels(m_language)));
    m_panel.setStatus(text(statusTextIndex));
    updateControls();
    m_panel.checkStopped(mask);
}

device::SignalReportInfo SignalCheckHandlers::reportInfo() const {
    device::SignalReportInfo info;
    info.firmware = m_recordedUnit.firmware;
    info.started = m_startedLocal;
    info.decimals = m_recordedUnit.decimals;
    for (int axis = 0; axis < device::AXIS_COUNT; ++axis)
        info.unit[axis] = signalUnitName(m_recordedUnit.dim[axis]);
    return info;
}

bool SignalCheckHandlers::saveTo(const std::string& directory) {
    if (m_running || m_recorder == nullptr)
        return false;
    m_lastDirectory = directory;
    const device::SignalReportInfo info = reportInfo();
    std::string error;
    // The picture is made before anything is written, so a failure here leaves no partial report.
    std::string png = m_panel.plotPng(*m_recorder, info.unit, error);
    if (png.empty()) {
        m_panel.setStatus(withValues(SignalCheckText[m_language][SCT_SAVE_FAILED], {error}));
        return false;
    }
    const device::ReportWriteResult result =
        device::saveSignalReport(directory, *m_recorder, info, std::move(png));
    if (!result.ok) {
        m_panel.setStatus(withValues(SignalCheckText[m_language][SCT_SAVE_FAILED], {result.error}));
        return false;
    }
    // Replaced only on success: after a failed attempt the files of the previous save of this
    // recording are still listed.
    m_saved = result.paths;
    std::string names;
    for (const std::string& path : result.paths) names += (names.empty() ? "" : ", ") + path;
    m_panel.setStatus(withValues(SignalCheckText[m_language][SCT_SAVED], {names}));
    return true;
}

}  // namespace ui
