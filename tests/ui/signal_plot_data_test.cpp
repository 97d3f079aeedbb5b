// The signal check's plot as plain data, which both windows and the reports draw: the position range
// and its ticks, the bands, the envelope and the marks from a recorded travel.
#include <gtest/gtest.h>

#include <cmath>

#include "device/signal_check.h"
#include "ui/signal_plot_data.h"

namespace {

using device::AXIS_X;

// X from 0 to 100 and back, 20 % between 40 and 60, 60 % elsewhere, the lamp on at 25 and at 75.
device::SignalRecorder travelled() {
    device::SignalCheckSetup setup;
    setup.axisMask = 1u << AXIS_X;
    device::SignalRecorder recorder(setup);
    std::uint32_t time = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int step = 0; step <= 100; ++step) {
            const double at = pass == 0 ? step : 100 - step;
            device::SignalSample sample{
                time += 100,
                {static_cast<float>(at), 0.0f, 0.0f},
                {static_cast<std::int16_t>(at > 40 && at < 60 ? 20 : 60), 0, 0},
                static_cast<std::uint8_t>(std::fabs(at - 25) < 1 || std::fabs(at - 75) < 1)};
            recorder.addSample(sample);
        }
    }
    return recorder;
}

TEST(SignalPlotData, TheTravelsRangeTicksBandsEnvelopeAndMarks) {
    const device::SignalRecorder recorder = travelled();
    const ui::AxisPlot plot = ui::axisPlot(recorder, AXIS_X, "mm");
    EXPECT_EQ(plot.title, "X (mm)");
    EXPECT_EQ(plot.xTitle, "Position (mm)");
    // The travel with 2 % on either side; ticks at round numbers anchored at 0, all inside.
    EXPECT_DOUBLE_EQ(plot.xFrom, -2.0);
    EXPECT_DOUBLE_EQ(plot.xTo, 102.0);
    EXPECT_DOUBLE_EQ(plot.xTickInterval, 20.0);
    EXPECT_EQ(plot.xTicks, (std::vector<double>{0, 20, 40, 60, 80, 100}));
    // The bands from 0 to 100 % without a gap, each over its whole percentages.
    ASSERT_EQ(plot.bands.size(), 5u);
    EXPECT_DOUBLE_EQ(plot.bands.front().low, 0.0);
    EXPECT_DOUBLE_EQ(plot.bands.back().high, 100.0);
    for (std::size_t i = 1; i < plot.bands.size(); ++i)
        EXPECT_DOUBLE_EQ(plot.bands[i].low, plot.bands[i - 1].high);
    EXPECT_DOUBLE_EQ(plot.bands[1].low, 29.5);  // yellow from 30 %
    // The envelope: 20 % in the weak region, 60 % away from it.
    ASSERT_FALSE(plot.upper.empty());
    ASSERT_EQ(plot.upper.size(), plot.lower.size());
    for (std::size_t i = 0; i < plot.upper.size(); ++i) {
        const double x = plot.upper[i].x;
        if (x > 42 && x < 58) {
            EXPECT_EQ(plot.upper[i].y, 20) << x;
        }
        if (x < 38 || x > 62) {
            EXPECT_EQ(plot.lower[i].y, 60) << x;
        }
    }
    ASSERT_EQ(plot.marks.size(), 2u);
    EXPECT_NEAR(plot.marks[0], 25.0, 1.0);
    EXPECT_NEAR(plot.marks[1], 75.0, 1.0);
}

TEST(SignalPlotData, ATravelOfNothingStillHasAWidthAndTicks) {
    device::SignalCheckSetup setup;
    setup.axisMask = 1u << AXIS_X;
    const ui::AxisPlot plot = ui::axisPlot(device::SignalRecorder(setup), AXIS_X, "");
    EXPECT_EQ(plot.title, "X");
    EXPECT_LT(plot.xFrom, plot.xTo);
    EXPECT_FALSE(plot.xTicks.empty());
    EXPECT_TRUE(plot.upper.empty());
    EXPECT_EQ(ui::tickLabel(-0.0), "0");
    EXPECT_EQ(ui::tickLabel(2.5), "2.5");
}

}  // namespace
