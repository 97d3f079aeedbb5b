// The signal check over a long run, as bench_run measures it: BENCH_SIGNAL_SECONDS (default an hour) of
// synthetic ticks at 10 Hz for two axes fed to the recorder and to the window's live plot, shown
// offscreen. Prints "key value" lines: the recorder's memory, the process's resident memory, the cost
// of recording a tick, of bringing the plot up to date at every tick and of painting it, and what the
// report costs at the end.
#include <sys/resource.h>

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "device/signal_check.h"
#include "device/signal_report.h"
#include "ui/qt/signal_plot.h"
#include "ui/qt/signal_plot_png.h"

#include "bench/bench_process.h"

namespace {

using bench::envInt;
using bench::statusKb;

using Clock = std::chrono::steady_clock;

constexpr int TICKS_PER_SECOND = 10;
constexpr int PAINT_EVERY_TICKS = 50;  // painting is measured on a sample of the ticks

double micros(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::micro>(to - from).count();
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5)];
}

// Back and forth between 0 and `travel` at `speed` per second.
double triangle(double seconds, double travel, double speed) {
    const double d = std::fmod(seconds * speed, 2 * travel);
    return d <= travel ? d : 2 * travel - d;
}

// Two axes as a technician moves them: X over 500 mm with a weak region and two marks, Y over 300 mm
// with an amplitude that wanders a little.
device::SignalSample sampleAt(int tick) {
    const double t = static_cast<double>(tick) / TICKS_PER_SECOND;
    device::SignalSample s{};
    s.timeMs = static_cast<std::uint32_t>(tick * 100);
    const double x = triangle(t, 500.0, 37.0);
    const double y = triangle(t, 300.0, 23.0);
    s.position[device::AXIS_X] = static_cast<float>(x);
    s.position[device::AXIS_Y] = static_cast<float>(y);
    s.amplitude[device::AXIS_X] = static_cast<std::int16_t>(x >= 200 && x <= 230 ? 25 : 62);
    s.amplitude[device::AXIS_Y] = static_cast<std::int16_t>(58 + std::lround(6 * std::sin(y / 17.0)));
    const bool markX = std::abs(x - 100) <= 2.5 || std::abs(x - 400) <= 2.5;
    s.lamps = markX ? 1u : 0u;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int ticks = envInt("BENCH_SIGNAL_SECONDS", 3600) * TICKS_PER_SECOND;
    const long rssBefore = statusKb("VmRSS:");

    device::SignalCheckSetup setup;
    setup.axisMask = (1u << device::AXIS_X) | (1u << device::AXIS_Y);
    device::SignalRecorder recorder(setup);
    const QString units[device::AXIS_COUNT] = {QStringLiteral("mm"), QStringLiteral("mm"), QStringLiteral("mm")};
    ui::SignalPlot plot;
    plot.reset(setup.axisMask, units);
    plot.resize(900, 600);
    plot.show();
    if (!QTest::qWaitForWindowExposed(&plot))
        return 1;

    std::vector<double> addUs, refreshUs, paintUs;
    addUs.reserve(static_cast<std::size_t>(ticks));
    refreshUs.reserve(static_cast<std::size_t>(ticks));
    long changedTicks = 0;
    for (int tick = 0; tick < ticks; ++tick) {
        const device::SignalSample sample = sampleAt(tick);
        const auto t0 = Clock::now();
        recorder.addSample(sample);
        const auto t1 = Clock::now();
        changedTicks += plot.refresh(recorder) > 0;
        const auto t2 = Clock::now();
        addUs.push_back(micros(t0, t1));
        refreshUs.push_back(micros(t1, t2));
        if (tick % PAINT_EVERY_TICKS == 0) {
            const auto p0 = Clock::now();
            QApplication::processEvents();
            plot.repaint();
            paintUs.push_back(micros(p0, Clock::now()));
        }
    }
    const long rssAfter = statusKb("VmRSS:");

    const auto s0 = Clock::now();
    const device::SignalSummary summary = recorder.summary();
    const auto s1 = Clock::now();
    const std::string csv = device::signalCsv(recorder);
    const auto s2 = Clock::now();
    device::SignalReportInfo info;
    info.unit[0] = "mm";
    info.unit[1] = "mm";
    const std::string json = device::signalJson(summary, info);
    std::string error;
    const auto s3 = Clock::now();
    const std::string png = ui::signalPlotPng(recorder, info.unit, error);
    const auto s4 = Clock::now();

    std::printf("ticks %d\n", ticks);
    std::printf("recorder_bytes %zu\n", recorder.memoryBytes());
    std::printf("rss_growth_kb %ld\n", rssAfter - rssBefore);
    std::printf("hwm_kb %ld\n", statusKb("VmHWM:"));
    std::printf("add_us_median %.3f\nadd_us_p99 %.3f\n", percentile(addUs, 0.5), percentile(addUs, 0.99));
    std::printf("refresh_us_median %.1f\nrefresh_us_p99 %.1f\n", percentile(refreshUs, 0.5),
                percentile(refreshUs, 0.99));
    std::printf("refresh_changed_percent %.1f\n", 100.0 * static_cast<double>(changedTicks) / ticks);
    std::printf("paint_ms_median %.2f\npaint_ms_p99 %.2f\n", percentile(paintUs, 0.5) / 1000.0,
                percentile(paintUs, 0.99) / 1000.0);
    std::printf("summary_ms %.2f\ncsv_ms %.1f\ncsv_bytes %zu\njson_bytes %zu\npng_ms %.1f\npng_bytes %zu\n",
                micros(s0, s1) / 1000.0, micros(s1, s2) / 1000.0, csv.size(), json.size(),
                micros(s3, s4) / 1000.0, png.size());
    std::printf("verdict %s\n", device::verdictName(summary.verdict));
    return png.empty() ? 1 : 0;
}
