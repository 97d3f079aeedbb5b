#pragma once
// The lines `monitor` prints: one per polled tick, as text for a person, CSV for a spreadsheet or JSON
// (one object per line) for a program.
#include <string>

#include "device/poll.h"
#include "device/settings.h"

namespace cli {

enum class MonitorFormat { Text, Csv, Json };

// What the lines show, fixed from the settings read at the start of monitoring.
struct MonitorLayout {
    bool axisShown[device::AXIS_COUNT] = {};       // the axes in use; all three when none is
    bool amplitudeShown[device::AXIS_COUNT] = {};  // --amplitudes, and the axis's type has an analog signal
    bool amplitudes = false;                       // --amplitudes was given
    int decimals = 0;                              // the device's decimal places
    std::string unit[device::AXIS_COUNT];          // the axis's unit name; empty when the index is unknown
};

MonitorLayout monitorLayout(const device::DeviceState& state, bool amplitudes);
// Bit i set for each axis whose amplitude is queried.
unsigned amplitudeMask(const MonitorLayout& layout);

// The CSV header line (with its newline); empty for the other formats.
std::string monitorHeader(MonitorFormat format, const MonitorLayout& layout);

// What a polled tick delivered, as the line shows it.
struct MonitorTick {
    long number = 0;     // 1 for the first printed line
    long elapsedMs = 0;  // since monitoring began
    device::TickResult result;
    int errorCode = 0;  // valid when result.errorReplied
};
// One line with its newline.
std::string monitorLine(MonitorFormat format, const MonitorLayout& layout, const MonitorTick& tick);

// A line between the ticks that marks an event (the link lost, the device back), with its newline:
// "-- TEXT at 12.3 s --" as text, {"event":"TEXT","time_ms":12300} as JSON; empty for CSV, whose
// rows must stay rows (the time column shows the gap there).
std::string monitorEvent(MonitorFormat format, const std::string& text, long elapsedMs);

}  // namespace cli
