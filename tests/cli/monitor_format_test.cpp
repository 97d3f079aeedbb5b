// The monitor's lines in the three formats.
#include "app/cli/monitor_format.h"

#include <gtest/gtest.h>

namespace {

// Checks how one polling tick becomes a line of text, CSV or JSON. A device state is turned into a
// layout, which fixes the axes, units, decimals and amplitude columns, and the layout together
// with a tick gives the line. `twoAxes()` and `tick()` build the common starting point, and each
// test changes its own copy. The parameterised suite then takes replies away from that tick and
// compares all three formats, so a change of wording or columns in the formatter has to be
// repeated in the expected strings here.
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

// A tick in which every query was answered in full, so that a test for a missing value only has to
// take something away. The counts say how many leading axes of a reply hold a value: 3 covers Z
// too, although the layout does not show it.
cli::MonitorTick tick() {
    cli::MonitorTick t;
    t.number = 4;
    t.elapsedMs = 300;
    t.result.polled = true;
    t.result.positionsReplied = true;
    t.result.positionCount = 3;
    t.result.sample.position[0] = 12.5f;
    t.result.sample.position[1] = -3.25f;
    t.result.refStatusReplied = true;
    t.result.encRefCount = t.result.swRefCount = 3;
    t.result.sample.encRefStatus[0] = 1;
    t.result.lampOn[0] = true;
    t.result.amplitudesQueried = true;
    t.result.amplitudesReplied = true;
    t.result.amplitudeCount = 3;
    t.result.sample.amplitude[0] = 120;  // clamped
    t.result.errorReplied = true;
    t.result.errorParsed = true;
    // The code sits beside `result`, not in it, and counts only while `errorParsed` is set: the
    // cases that clear the flag leave the 3 here and still expect no error number.
    t.errorCode = 3;
    return t;
}

TEST(MonitorFormat, LayoutFollowsTheAxesInUseAndTheirTypes) {
    const cli::MonitorLayout layout = cli::monitorLayout(twoAxes(), true);
    EXPECT_TRUE(layout.axisShown[0] && layout.axisShown[1]);
    EXPECT_FALSE(layout.axisShown[2]);
    // Bit 0 stands for X, so 1 means X alone.
    EXPECT_EQ(cli::amplitudeMask(layout), 1u);  // Y is TTL
    EXPECT_EQ(cli::amplitudeMask(cli::monitorLayout(twoAxes(), false)), 0u);
    // `dim` 0 gives micrometres and `dim` 1 millimetres.
    EXPECT_EQ(layout.unit[1], "\u00b5m");

    device::DeviceState none;  // nothing in use: every axis is shown
    const cli::MonitorLayout all = cli::monitorLayout(none, false);
    EXPECT_TRUE(all.axisShown[0] && all.axisShown[1] && all.axisShown[2]);
}

TEST(MonitorFormat, LinesInEachFormat) {
    const cli::MonitorLayout layout = cli::monitorLayout(twoAxes(), true);
    // The amplitude of 120 comes out as 100 in all three formats. Y has no amplitude at all, which
    // text shows as a dash, CSV as an empty field and JSON as null.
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
    // Only CSV needs a first line to name its columns; text gives an empty string.
    EXPECT_EQ(cli::monitorHeader(cli::MonitorFormat::Text, layout), "");
}

TEST(MonitorFormat, PositionsCarryTheDevicesDecimalPlaces) {
    device::DeviceState state = twoAxes();
    // Has to be set before the layout is made, because `monitorLine` sees only the layout and the
    // tick, not the state.
    state.displayDecimals = 1;
    cli::MonitorTick t = tick();
    t.result.sample.position[0] = 1.26f;
    const cli::MonitorLayout layout = cli::monitorLayout(state, false);
    // 1.26 rounds up to 1.3. -3.25 is exact in binary and so lies halfway; it goes to the even
    // digit, -3.2. Without amplitudes the layout drops those columns, so the ref is followed
    // directly by the next axis.
    EXPECT_EQ(cli::monitorLine(cli::MonitorFormat::Csv, layout, t), "4,300,1.3,mm,1,-3.2,\u00b5m,0,3\n");
    EXPECT_NE(cli::monitorLine(cli::MonitorFormat::Json, layout, t).find("\"position\":1.3,"),
              std::string::npos);
}

// A value the device did not say this tick (no reply, or a reply too short to hold it) is marked as
// missing in every format, never shown as the zero the tick started with.
struct MissingCase {
    const char* name;
    // A plain function pointer, which a lambda without captures converts to. It reaches the result
    // only, so tick number, time and error code stay those of `tick()`.
    void (*change)(device::TickResult&);
    const char* text;
    const char* csv;
    const char* json;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// `MissingCase`; a failure then prints the case's name instead of its raw bytes.
void PrintTo(const MissingCase& c, std::ostream* os) {
    *os << c.name;
}

class MonitorMissing : public ::testing::TestWithParam<MissingCase> {};

TEST_P(MonitorMissing, IsMarkedNotInvented) {
    const MissingCase& c = GetParam();
    const cli::MonitorLayout layout = cli::monitorLayout(twoAxes(), true);
    cli::MonitorTick t = tick();
    c.change(t.result);
    EXPECT_EQ(cli::monitorLine(cli::MonitorFormat::Text, layout, t), c.text);
    EXPECT_EQ(cli::monitorLine(cli::MonitorFormat::Csv, layout, t), c.csv);
    EXPECT_EQ(cli::monitorLine(cli::MonitorFormat::Json, layout, t), c.json);
}

// The last argument makes each case's name part of the test's name, so names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, MonitorMissing,
    ::testing::Values(
        MissingCase{
            "NoReplyAtAll",
            [](device::TickResult& r) {
                // Starts from an empty result and sets only that the queries went out. X's
                // amplitude was therefore asked for and is a question mark, while Y's stays a
                // dash; units come from the layout and remain.
                device::TickResult silent;
                silent.polled = true;
                silent.amplitudesQueried = true;
                r = silent;
            },
            "X:            ? mm    ?      ?  |  Y:            ? \u00b5m    ?      -  |  ?\n",
            "4,300,,mm,,,,\u00b5m,,,\n",
            "{\"tick\":4,\"time_ms\":300,\"axes\":{\"x\":{\"position\":null,\"unit\":\"mm\",\"ref\":null,"
            "\"amplitude\":null},\"y\":{\"position\":null,\"unit\":\"\u00b5m\",\"ref\":null,\"amplitude\":"
            "null}},\"error\":null}\n"},
        MissingCase{
            "ShortReplies",
            [](device::TickResult& r) {
                r.positionCount = 1;  // "12.5"
                r.encRefCount = 1;    // "1": X's lamp is lit whatever the switch says
                r.swRefCount = 0;     // no number: Y's lamp is not known
                // The reply flag stays set; the count of 0 alone makes X's amplitude unknown.
                r.amplitudeCount = 0;
                r.errorParsed = false;  // a reply without a number
            },
            "X:       12.500 mm   REF     ?  |  Y:            ? \u00b5m    ?      -  |  ?\n",
            "4,300,12.500,mm,1,,,\u00b5m,,,\n",
            "{\"tick\":4,\"time_ms\":300,\"axes\":{\"x\":{\"position\":12.5,\"unit\":\"mm\",\"ref\":true,"
            "\"amplitude\":null},\"y\":{\"position\":null,\"unit\":\"\u00b5m\",\"ref\":null,\"amplitude\":"
            "null}},\"error\":null}\n"},
        MissingCase{
            "AnUnshowableNumber",
            [](device::TickResult& r) {
                // The counts are untouched, so it is the value itself that makes the position
                // missing; X's ref and amplitude, Y and the error are still shown.
                r.sample.position[0] =
                    -1.0e12f;  // 18 characters with three decimals: more than the display holds
            },
            "X:            ? mm   REF 100 %  |  Y:       -3.250 \u00b5m   ---     -  |  Error E3\n",
            "4,300,,mm,1,100,-3.250,\u00b5m,0,,3\n",
            "{\"tick\":4,\"time_ms\":300,\"axes\":{\"x\":{\"position\":null,\"unit\":\"mm\",\"ref\":true,"
            "\"amplitude\":100},\"y\":{\"position\":-3.25,\"unit\":\"\u00b5m\",\"ref\":false,\"amplitude\":"
            "null}},\"error\":3}\n"}),
    [](const ::testing::TestParamInfo<MissingCase>& p) { return std::string(p.param.name); });

}  // namespace
