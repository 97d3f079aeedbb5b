#pragma once
// The signal check's plot as plain data, for every backend that draws it (Qt Charts in ui/qt/, GDI in
// ui/win32/): per checked axis one chart of amplitude (percent) against position, with the colour bands
// of the live display as background areas, the amplitude's envelope (lowest and highest per position
// bin of the recorder's profile) and a vertical line at each reference mark. The scales, the ticks, the
// band areas and the colours are decided here, once; a backend only draws them.
#include <cstdint>
#include <string>
#include <vector>

#include "device/display.h"
#include "device/signal_check.h"

namespace ui {

// Reference marks drawn per axis; more (a scale with distance-coded marks) are left out of the plot,
// not out of the report.
inline constexpr int MAX_PLOTTED_MARKS = 64;
// Opacity of the band areas over the white background: light enough for the envelope to stand out.
inline constexpr int BAND_ALPHA = 96;

struct Rgba {
    std::uint8_t r, g, b, a;
};
inline constexpr Rgba PLOT_BACKGROUND{255, 255, 255, 255};
inline constexpr Rgba ENVELOPE_LINE{20, 40, 120, 255};
inline constexpr Rgba ENVELOPE_FILL{20, 40, 120, 140};
inline constexpr Rgba MARK_LINE{90, 0, 140, 255};
inline constexpr double ENVELOPE_LINE_WIDTH_PX = 1.5;
inline constexpr int MARK_LINE_WIDTH_PX = 2;  // dashed
// Amplitude axis: 0 to 100 %, a tick every 10.
inline constexpr double AMPLITUDE_MAX = 100.0;
inline constexpr int AMPLITUDE_TICKS = 11;

// A colour over the white background at its opacity: what a backend without blending draws.
Rgba overWhite(Rgba colour);

struct PlotPoint {
    double x, y;
};

// One band's area: from `low` to `high` percent across the whole position range.
struct PlotBand {
    double low, high;
    Rgba colour;
};

struct AxisPlot {
    device::AxisIndex axis = device::AXIS_X;
    std::string title;              // "X (mm)"
    std::string xTitle;             // "Position (mm)"
    std::string yTitle;             // "Amplitude (%)"
    double xFrom = 0.0, xTo = 0.0;  // the position range shown: the travel with a margin
    double xTickInterval = 1.0;     // round numbers, anchored at 0
    std::vector<double> xTicks;     // the ticks within the range
    std::vector<PlotBand> bands;
    std::vector<PlotPoint> upper;  // the envelope's upper and lower line, by position
    std::vector<PlotPoint> lower;
    std::vector<double> marks;  // reference marks' positions (at most MAX_PLOTTED_MARKS)
};

// The position range shown for a travel from `low` to `high`: some room around it, and a width for a
// travel of (nearly) nothing.
void plotRange(double low, double high, double& from, double& to);
// Ticks at round numbers (1, 2 or 5 times a power of ten), about eight of them over `span`.
double tickInterval(double span);
// A tick's label as the charts write it ("%g").
std::string tickLabel(double value);
// The amplitude bands' areas, bottom to top: a band covers its integer percentages (30..39 from 29.5 to
// 39.5).
std::vector<PlotBand> plotBands();

// The chart of `axis` as the recorder has it now; `unit` the axis's unit name ("" when unknown).
AxisPlot axisPlot(const device::SignalRecorder& recorder, device::AxisIndex axis, const std::string& unit);

// The report's picture: every checked axis's chart one above the other, each this big.
inline constexpr int PLOT_IMAGE_WIDTH_PX = 1200;
inline constexpr int PLOT_IMAGE_AXIS_HEIGHT_PX = 360;

}  // namespace ui
