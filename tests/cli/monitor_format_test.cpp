// The monitor's lines in the three formats.
#include "app/cli/monitor_format.h"

#include <gtest/gtest.h>

namespace {

device::DeviceState twoAxes() {
    device::DeviceState state;
    state.settings.active[0] = state.settings.active[1] = 1;
    state.settings.encType[0] = 3;
    state.settings.encType[1] = 1;  // TTL: no amplitude
    state.settings.dim[0] = 1;
    state.settings.dim[1] = 0;
    state.displayDecimals = 3;
    return state;
}

cli::MonitorTick tick() {
    cli::MonitorTick t;
    t.number = 4;
    t.elapsedMs = 300;
    t.result.polled = true;
    t.result.positionsReplied = true;
    t.result.sample.position[0] = 12.5f;
    t.result.sample.position[1] = -3.25f;
    t.result.lampOn[0] = true;
    t.result.amplitudesQueried = true;
    t.result.sample.amplitude[0] = 120;  // clamped
    t.result.errorReplied = true;
    t.errorCode = 3;
    return t;
}

TEST(MonitorFormat, LayoutFollowsTheAxesInUseAndTheirTypes) {
    const cli::MonitorLayout layout = cli::monitorLayout(twoAxes(), true);
    EXPECT_TRUE(layout.axisShown[0] && layout.axisShown[1]);
    EXPECT_FALSE(layout.axisShown[2]);
    EXPECT_EQ(cli::amplitudeMask(layout), 1u);  // Y is TTL
    EXPECT_EQ(cli::amplitudeMask(cli::monitorLayout(twoAxes(), false)), 0u);
    EXPECT_EQ(layout.unit[1], "\u00b5m");

    device::DeviceState none;  // nothing in use: every axis is shown
    const cli::MonitorLayout all = cli::monitorLayout(none, false);
    EXPECT_TRUE(all.axisShown[0] && all.axisShown[1] && all.axisShown[2]);
}

TEST(MonitorFormat, LinesInEachFormat) {
    const cli::MonitorLayout layout = cli::monitorLayout(twoAxes(), true);
    EXPECT_EQ(cli::monitorLine(cli::MonitorFormat::Text, layout, tick()),
              "X:       12.500 mm   REF 100 %  |  Y:       -3.250 \u00b5m   ---     -  |  Error E3\n");
    EXPECT_EQ(cli::monitorHeader(cli::MonitorFormat::Csv, layout),
              "tick,time_ms,x_position,x_unit,x_ref,x_amplitude,y_position,y_unit,y_ref,y_amplitude,error\n");
    EXPECT_EQ(cli::monitorLine(cli::MonitorFormat::Csv, layout, tick()),
              "4,300,12.500,mm,1,100,-3.250,\u00b5m,0,,3\n");
    EXPECT_EQ(cli::monitorLine(cli::MonitorFormat::Json, layout, tick()),
              "{\"tick\":4,\"time_ms\":300,\"axes\":{\"x\":{\"position\":12.5,\"unit\":\"mm\",\"ref\":true,"
              "\"amplitude\":100},\"y\":{\"position\":-3.25,\"unit\":\"\u00b5m\",\"ref\":false,\"amplitude\":"
              "null}},"
              "\"error\":3}\n");
    EXPECT_EQ(cli::monitorHeader(cli::MonitorFormat::Text, layout), "");
}

TEST(MonitorFormat, PositionsCarryTheDevicesDecimalPlaces) {
    device::DeviceState state = twoAxes();
    state.displayDecimals = 1;
    cli::MonitorTick t = tick();
    t.result.sample.position[0] = 1.26f;
    const cli::MonitorLayout layout = cli::monitorLayout(state, false);
    EXPECT_EQ(cli::monitorLine(cli::MonitorFormat::Csv, layout, t), "4,300,1.3,mm,1,-3.2,\u00b5m,0,3\n");
    EXPECT_NE(cli::monitorLine(cli::MonitorFormat::Json, layout, t).find("\"position\":1.3,"),
              std::string::npos);
}

TEST(MonitorFormat, MissingRepliesAndUnshowableNumbersAreMarkedNotInvented) {
    const cli::MonitorLayout layout = cli::monitorLayout(twoAxes(), false);
    cli::MonitorTick t = tick();
    t.result.positionsReplied = false;
    t.result.errorReplied = false;
    EXPECT_EQ(cli::monitorLine(cli::MonitorFormat::Csv, layout, t), "4,300,,mm,1,,\u00b5m,0,\n");
    EXPECT_EQ(cli::monitorLine(cli::MonitorFormat::Text, layout, t),
              "X:            ? mm   REF  |  Y:            ? \u00b5m   ---  |  ?\n");
    EXPECT_EQ(cli::monitorLine(cli::MonitorFormat::Json, layout, t),
              "{\"tick\":4,\"time_ms\":300,\"axes\":{\"x\":{\"position\":null,\"unit\":\"mm\",\"ref\":true},"
              "\"y\":{\"position\":null,\"unit\":\"\u00b5m\",\"ref\":false}},\"error\":null}\n");

    cli::MonitorTick huge = tick();
    huge.result.sample.position[0] =
        -1.0e12f;  // 18 characters with three decimals: more than the display holds
    EXPECT_EQ(cli::monitorLine(cli::MonitorFormat::Csv, layout, huge), "4,300,,mm,1,-3.250,\u00b5m,0,3\n");
}

}  // namespace
