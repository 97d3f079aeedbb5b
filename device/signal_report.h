#pragma once
// The texts of a signal check's report: the samples as CSV, the summary as JSON and as lines for a
// person, and the files' base name. Plain functions over the recorder and its summary; numbers are
// written locale-independently with a period.
#include <ctime>
#include <string>
#include <string_view>

#include "device/report_files.h"
#include "device/signal_check.h"

namespace device {

// Facts of the check that the recorder does not hold.
struct SignalReportInfo {
    std::string firmware;                 // the unit's version reply
    std::tm started{};                    // local time the check started
    std::string unit[AXIS_COUNT];         // the axis's unit name ("mm"); empty when unknown
    int decimals = 3;                     // decimals of positions in the summary lines (0..6)
};

// The local time of `t` as a report names it (SignalReportInfo::started); thread-safe.
std::tm reportLocalTime(std::time_t t);

// One line per recorded tick: "time_s", then "<axis>_position", "<axis>_amplitude" (as reported) and
// "<axis>_lamp" (0/1) for each checked axis. Positions in the shortest form that reads back exactly.
std::string signalCsv(const SignalRecorder& recorder);

// The summary as a JSON document (UTF-8; the firmware text decoded from Windows-1252, control characters
// escaped).
std::string signalJson(const SignalSummary& summary, const SignalReportInfo& info);

// The words of the summary lines, so that the window can show them in its language.
struct SummaryLabels {
    const char* title = "Signal check";
    const char* samples = "samples";
    const char* skipped = "ticks without a complete reply";
    const char* axis = "Axis";
    const char* travel = "travel";
    const char* amplitude = "amplitude";
    const char* lowest = "lowest";
    const char* mean = "mean";
    const char* highest = "highest";
    const char* band[AMPLITUDE_BAND_COUNT] = {"green", "yellow", "red"};
    const char* marks = "reference marks";
    const char* passes = "passes";
    const char* none = "none";
    const char* didNotMove = "did not move";
    const char* verdictLabel = "Verdict";
    const char* verdict[3] = {"good", "check", "bad"};
};

// The summary for a person, one axis after the other, with a newline after every line.
std::string signalSummaryText(const SignalSummary& summary, const SignalReportInfo& info,
                              const SummaryLabels& labels = SummaryLabels{});

// The travel covered so far per checked axis, for a progress line: "X 0.000 .. 12.500, Y ...";
// an axis without samples shows "-".
std::string travelText(const SignalRecorder& recorder, int decimals);

// "<firmware>_signal-check_<YYYYMMDD-HHMMSS>", without extension.
std::string reportBaseName(std::string_view firmware, const std::tm& started);

// Writes the report into `directory`: the plot (when `png` is not empty), the samples and the summary,
// as "<base>.png", "<base>.csv" and "<base>.json" with the base name above (report_files.h: never over
// an existing file).
ReportWriteResult saveSignalReport(const std::string& directory, const SignalRecorder& recorder,
                                   const SignalReportInfo& info, std::string png);

}  // namespace device
