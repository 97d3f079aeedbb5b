/*
 * Turns a signal recorder's measurements for one axis into a chart of plain numbers. axisPlot
 * drives the work: plotRange widens the travel, tickInterval picks a round step from that widened
 * range, then ticks, bands, envelope and marks are filled in. Nothing is kept between calls, so a
 * chart is a snapshot.
 */
#include "ui/signal_plot_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ui {

namespace {

// Some room around the travel, and a width for a travel of (nearly) nothing.
constexpr double TRAVEL_MARGIN = 0.02;
constexpr double MIN_SPAN = 1e-3;
constexpr double TICKS_PER_AXIS = 8.0;
// Ticks closer to a range's end than this part of an interval still count as inside it.
constexpr double TICK_EPSILON = 1e-9;

std::string unitSuffix(const std::string& unit) {
    return unit.empty() ? std::string() : " (" + unit + ")";
}

Rgba bandRgba(device::AmplitudeBand band) {
    const device::Rgb rgb = device::bandColour(band);
    return {rgb.r, rgb.g, rgb.b, static_cast<std::uint8_t>(BAND_ALPHA)};
}

}  // namespace

// Integer blend per channel: 20 at opacity 140 becomes 255 - 235 * 140 / 255 = 126.
Rgba overWhite(Rgba c) {
    auto over = [&](int v) { return static_cast<std::uint8_t>(255 - (255 - v) * c.a / 255); };
    return {over(c.r), over(c.g), over(c.b), 255};
}

// A travel of 0 to 100 shows -2 to 102. Below MIN_SPAN the start also moves back half a span, so a
// standstill at 5 sits midway between 4.99948 and 5.00052.
void plotRange(double low, double high, double& from, double& to) {
    const double span = std::max(high - low, MIN_SPAN);
    from = low - span * TRAVEL_MARGIN - (high - low < MIN_SPAN ? span / 2 : 0.0);
    to = from + span * (1.0 + 2 * TRAVEL_MARGIN);
}

// `span` must be above zero for the logarithm, which plotRange's result ensures. A span of 104
// asks for 13: 10 is too small, so 20 is taken.
double tickInterval(double span) {
    const double raw = span / TICKS_PER_AXIS;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 5.0}) {
        if (factor * magnitude >= raw)
            return factor * magnitude;
    }
    return 10.0 * magnitude;
}

std::string tickLabel(double value) {
    if (std::fabs(value) < 1e-12)
        value = 0.0;  // no "-0"
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::vector<PlotBand> plotBands() {
    std::vector<PlotBand> bands;
    for (const device::AmplitudeBandRange& range : device::AMPLITUDE_BANDS)
        bands.push_back({std::max(0.0, range.low - 0.5), std::min(AMPLITUDE_MAX, range.high + 0.5),
                         bandRgba(range.band)});
    return bands;
}

AxisPlot axisPlot(const device::SignalRecorder& recorder, device::AxisIndex axis, const std::string& unit) {
    AxisPlot plot;
    plot.axis = axis;
    plot.title = std::string(1, device::AXIS_NAME[axis]) + unitSuffix(unit);
    plot.xTitle = "Position" + unitSuffix(unit);
    plot.yTitle = "Amplitude (%)";
    plotRange(recorder.travelLow(axis), recorder.travelHigh(axis), plot.xFrom, plot.xTo);
    plot.xTickInterval = tickInterval(plot.xTo - plot.xFrom);
    const double step = plot.xTickInterval;
    // Multiplying a whole k afresh avoids the drift of repeated addition. From -2 with step 20,
    // ceil yields -0, which tickLabel cleans up.
    for (double k = std::ceil(plot.xFrom / step - TICK_EPSILON); k * step <= plot.xTo + step * TICK_EPSILON;
         ++k)
        plot.xTicks.push_back(k * step);
    plot.bands = plotBands();
    const device::AmplitudeProfile& profile = recorder.profile(axis);
    const auto& bins = profile.bins();
    for (int i = 0; i < device::PROFILE_BIN_COUNT; ++i) {
        // An empty bin adds to neither line, so upper and lower keep equal lengths and matching
        // positions.
        if (bins[i].count == 0)
            continue;
        const double x = profile.binCentre(i);
        plot.upper.push_back({x, static_cast<double>(bins[i].amplitudeHigh)});
        plot.lower.push_back({x, static_cast<double>(bins[i].amplitudeLow)});
    }
    const std::vector<device::ReferenceMark> marks = recorder.marks(axis);
    for (std::size_t i = 0; i < marks.size() && i < static_cast<std::size_t>(MAX_PLOTTED_MARKS); ++i)
        plot.marks.push_back(marks[i].position);
    return plot;
}

}  // namespace ui
