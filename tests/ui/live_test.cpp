// The poll timer's ticks and the live display, with the exact bytes each tick writes.
#include <chrono>

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include "tests/support/window_fixture.h"
#include "ui/qt/resources.h"

namespace window_test {
namespace {

// Drives the window's poll tick by hand against a simulated device and checks two results: the
// bytes written to the line and what the live display shows afterwards. The tests connect, set
// values or faults in the device model, give a number of ticks and read the controls back.
// markWire sets the point from which written bytes are compared, so it has to come before the step
// being measured. Amplitudes are asked for only on ticked axes, so their tests click the box
// before the tick. The parameterised fixtures derived from this class repeat one test over a table
// of positions, amplitudes or axes.
class LiveTest : public WindowTest {};

// The count runs 11 + 1 + 1: eleven silent ticks, a twelfth that ends the pause and enables the
// buttons but still writes nothing, and a thirteenth that sends the first poll. Changing the
// length of the pause after connecting means changing these numbers too.
TEST_F(LiveTest, TheFirstTwelveTicksAreQuietAndTheThirteenthPolls) {
    startDevice();
    openWindow();
    choosePort(QStringLiteral("COM3"));
    // Choosing the port causes traffic of its own; the mark keeps it out of the emptiness checks
    // below.
    markWire();
    ticks(11);
    EXPECT_TRUE(device().received().empty());
    // The tick that ends the pause enables Send and Save (the connection has enabled them already).
    dlg().controls().enable(id::SAVE_SETTINGS, false);
    // Both buttons are switched off by hand; otherwise the checks after the twelfth tick would
    // pass even if that tick enabled nothing.
    dlg().controls().enable(id::SEND_SETTINGS, false);
    ticks(1);
    EXPECT_TRUE(dlg().controls().isEnabled(id::SAVE_SETTINGS));
    EXPECT_TRUE(dlg().controls().isEnabled(id::SEND_SETTINGS));
    EXPECT_TRUE(device().received().empty());
    ticks(1);
    EXPECT_EQ(wire(TICK_WIRE), TICK_WIRE);
}

// Goes from unticked to ticked and back, so it shows both that the amplitude query joins the tick
// and that it leaves again. Unlike choosePort in the test above, connectWindow leaves no pause to
// sit out: the very next tick polls.
TEST_F(LiveTest, AmplitudesAreAskedForOnlyWhileABoxIsTicked) {
    connectWindow();
    ticks(1);
    EXPECT_EQ(wire(TICK_WIRE), TICK_WIRE);
    click(id::AMP_CHECK[AXIS_Y]);
    ASSERT_TRUE(dlg().controls().isChecked(id::AMP_CHECK[AXIS_Y]));
    // Marked after the click, so that the comparison covers the bytes of one tick and nothing
    // before it.
    markWire();
    ticks(1);
    EXPECT_EQ(wire(TICK_WIRE_WITH_AMPLITUDES), TICK_WIRE_WITH_AMPLITUDES);
    click(id::AMP_CHECK[AXIS_Y]);
    markWire();
    ticks(1);
    EXPECT_EQ(wire(TICK_WIRE), TICK_WIRE);
}

TEST_F(LiveTest, TheTickDoesNotRunWithoutItsTimer) {
    connectWindow();
    dlg().OnTimer(id::POLL_TIMER_ID + 1);  // another timer's id
    click(id::DISCONNECT);
    markWire();
    ticks(1);  // a last event of the destroyed timer
    EXPECT_TRUE(device().received().empty());
}

// One row sets all three axes at once and gives the text expected for each at the same number of
// decimals.
struct PositionCase {
    const char* name;
    int decimals;
    double x, y, z;
    const char* textX;
    const char* textY;
    const char* textZ;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PositionCase; without it a failure would print the struct as raw bytes.
void PrintTo(const PositionCase& c, std::ostream* out) {
    *out << c.name;
}

class Positions : public LiveTest, public ::testing::WithParamInterface<PositionCase> {};

TEST_P(Positions, AreShownWithTheDisplayDecimals) {
    const PositionCase& c = GetParam();
    connectWindow([&](sim::DeviceModel& m) {
        m.axis[AXIS_X].position = c.x;
        m.axis[AXIS_Y].position = c.y;
        m.axis[AXIS_Z].position = c.z;
    });
    // Written straight into the state, without the combo box or a Send. It has to be set before
    // the tick, since the tick is what formats the positions.
    state().displayDecimals = c.decimals;
    ticks(1);
    EXPECT_EQ(dlg().controls().text(id::POS_TEXT[AXIS_X]), QString::fromLatin1(c.textX));
    EXPECT_EQ(dlg().controls().text(id::POS_TEXT[AXIS_Y]), QString::fromLatin1(c.textY));
    EXPECT_EQ(dlg().controls().text(id::POS_TEXT[AXIS_Z]), QString::fromLatin1(c.textZ));
}

// The expected texts show the precision and the rounding. 1234.567891 becomes 1234.567871, the
// nearest single-precision value, because floats of that size are about 0.00012 apart. Without
// decimals, exact halves go to the even digit: 12.5 gives 12 and 13.5 gives 14. With one decimal,
// 99999.99 carries over into 100000.0.
INSTANTIATE_TEST_SUITE_P(
    Cases, Positions,
    ::testing::Values(PositionCase{"ThreeDecimals", 3, 12.5, -2.25, 0.0, "12.500", "-2.250", "0.000"},
                      PositionCase{"SixDecimals", 6, 12.5, 1234.567891, -0.5, "12.500000", "1234.567871",
                                   "-0.500000"},
                      PositionCase{"NoDecimals", 0, 12.5, 13.5, -7.4, "12", "14", "-7"},
                      PositionCase{"OneDecimal", 1, 0.04, -0.06, 99999.99, "0.0", "-0.1", "100000.0"}),
    CaseName());

TEST_F(LiveTest, DecimalsChangeOnlyWithTheSettingsSent) {
    connectWindow([](sim::DeviceModel& m) { m.axis[AXIS_X].position = 12.5; });
    ticks(1);
    ASSERT_EQ(dlg().controls().text(id::POS_TEXT[AXIS_X]), QStringLiteral("12.500"));
    // Choosing another number of decimals changes the setting only.
    auto* combo = qobject_cast<QComboBox*>(dlg().controls().widget(id::DECIMALS_COMBO));
    // setCurrentIndex does not emit activated, which Qt reserves for a choice by the user, so the
    // signal is emitted by hand to reach the window's handler.
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    ticks(1);
    EXPECT_EQ(dlg().controls().text(id::POS_TEXT[AXIS_X]), QStringLiteral("12.500"));
}

// Either status alone lights a lamp: X has only the encoder status at 1, Z only the switch status.
// Y has both at 2 and stays dark, so a test for "not zero" would fail here.
TEST_F(LiveTest, LampsFollowTheReferenceStatuses) {
    connectWindow([](sim::DeviceModel& m) {
        m.axis[AXIS_X].encRefStatus = 1;
        m.axis[AXIS_Z].swRefStatus = 1;
        m.axis[AXIS_Y].encRefStatus = 2;  // only 1 counts
        m.axis[AXIS_Y].swRefStatus = 2;
    });
    ticks(1);
    EXPECT_TRUE(dlg().controls().lampOn(id::LAMP[AXIS_X]));
    EXPECT_FALSE(dlg().controls().lampOn(id::LAMP[AXIS_Y]));
    EXPECT_TRUE(dlg().controls().lampOn(id::LAMP[AXIS_Z]));
    const QImage on = ui::lampImage(true);
    // QImage equality compares the pixel format as well as the content, so the label's picture is
    // brought to RGB32 before the comparison.
    const QImage shown = qobject_cast<QLabel*>(dlg().controls().widget(id::LAMP[AXIS_X]))
                             ->pixmap()
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, on);

    // A device that stops answering turns them off.
    sim::Faults faults;
    faults.silent = true;
    device().setFaults(faults);
    // The model still holds status 1 for X and Z, so lamps that go dark here do so for want of an
    // answer, not because a status changed.
    ticks(1);
    for (device::AxisIndex axis : AXES) EXPECT_FALSE(dlg().controls().lampOn(id::LAMP[axis]));
}

// The amplitude is what the device reports; text and bar are what remains after clamping to 0 to
// 100, so 120 is shown as "100 %" with the bar at 100.
struct AmplitudeCase {
    int amplitude;
    const char* text;
    int bar;
    device::Rgb colour;
};

void PrintTo(const AmplitudeCase& c, std::ostream* out) {
    *out << c.amplitude;
}

class Amplitudes : public LiveTest, public ::testing::WithParamInterface<AmplitudeCase> {};

TEST_P(Amplitudes, AreClampedAndColouredByBand) {
    const AmplitudeCase& c = GetParam();
    connectWindow([&](sim::DeviceModel& m) { m.axis[AXIS_X].amplitude = c.amplitude; });
    // The box must be ticked before the tick, or the amplitude is not asked for and the display
    // stays at zero.
    click(id::AMP_CHECK[AXIS_X]);
    ticks(1);
    EXPECT_EQ(dlg().controls().text(id::AMP_TEXT[AXIS_X]), QString::fromLatin1(c.text));
    EXPECT_EQ(dlg().controls().barPosition(id::AMP_BAR[AXIS_X]), c.bar);
    EXPECT_EQ(dlg().controls().barColour(id::AMP_BAR[AXIS_X]), c.colour);
}

// GoogleTest allows no minus sign in a test name, so -5 becomes "minus5". The amplitude is the
// whole name, so two rows with the same amplitude would clash.
std::string amplitudeName(const ::testing::TestParamInfo<AmplitudeCase>& param) {
    const int a = param.param.amplitude;
    return a < 0 ? "minus" + std::to_string(-a) : std::to_string(a);
}

// These colours serve both the band table, which compares them exactly, and the pixel test, which
// allows a tolerance.
constexpr device::Rgb RED{238, 44, 44};
constexpr device::Rgb YELLOW{255, 215, 0};
constexpr device::Rgb GREEN{50, 205, 50};

// Rows come in pairs on either side of each band edge: 29/30, 39/40, 85/86 and 95/96. Red is below
// 30 and above 95, yellow is 30 to 39 and 86 to 95, green is 40 to 85. Moving a limit by one
// breaks a row.
INSTANTIATE_TEST_SUITE_P(
    Bands, Amplitudes,
    ::testing::Values(AmplitudeCase{-5, "0 %", 0, RED}, AmplitudeCase{29, "29 %", 29, RED},
                      AmplitudeCase{30, "30 %", 30, YELLOW}, AmplitudeCase{39, "39 %", 39, YELLOW},
                      AmplitudeCase{40, "40 %", 40, GREEN}, AmplitudeCase{85, "85 %", 85, GREEN},
                      AmplitudeCase{86, "86 %", 86, YELLOW}, AmplitudeCase{95, "95 %", 95, YELLOW},
                      AmplitudeCase{96, "96 %", 96, RED}, AmplitudeCase{120, "100 %", 100, RED}),
    amplitudeName);

TEST_F(LiveTest, TheBarIsDrawnInItsColour) {
    connectWindow([](sim::DeviceModel& m) { m.axis[AXIS_X].amplitude = 90; });
    click(id::AMP_CHECK[AXIS_X]);
    ticks(1);
    QWidget* bar = dlg().controls().widget(id::AMP_BAR[AXIS_X]);
    // Grabbing the widget makes it paint, so this checks the drawn pixels and not just the stored
    // colour. The bar is 90 % full, so a sample at a quarter of the width lies in the filled part.
    const QImage image = bar->grab().toImage();
    // Inside the filled part, away from the border.
    const QColor pixel = image.pixelColor(image.width() / 4, image.height() / 2);
    // A tolerance of 8 cannot mix up the bands: GREEN has red 50 against 255 here, and RED has
    // green 44 against 215.
    EXPECT_NEAR(pixel.red(), YELLOW.r, 8);
    EXPECT_NEAR(pixel.green(), YELLOW.g, 8);
    EXPECT_NEAR(pixel.blue(), YELLOW.b, 8);
}

TEST_F(LiveTest, OnlyTheTickedAxesAmplitudesChange) {
    // Three different amplitudes, so that a value shown on the wrong axis would be recognised.
    connectWindow([](sim::DeviceModel& m) {
        m.axis[AXIS_X].amplitude = 61;
        m.axis[AXIS_Y].amplitude = 62;
        m.axis[AXIS_Z].amplitude = 63;
    });
    click(id::AMP_CHECK[AXIS_Y]);
    // Ticking the box enables Y's label, text and bar at once, before a tick has brought a value.
    EXPECT_TRUE(dlg().controls().isEnabled(id::AMP_LABEL[AXIS_Y]));
    EXPECT_TRUE(dlg().controls().isEnabled(id::AMP_TEXT[AXIS_Y]));
    EXPECT_TRUE(dlg().controls().isEnabled(id::AMP_BAR[AXIS_Y]));
    EXPECT_FALSE(dlg().controls().isEnabled(id::AMP_TEXT[AXIS_X]));
    ticks(1);
    EXPECT_EQ(dlg().controls().text(id::AMP_TEXT[AXIS_X]), QStringLiteral("0 %"));
    EXPECT_EQ(dlg().controls().text(id::AMP_TEXT[AXIS_Y]), QStringLiteral("62 %"));
    EXPECT_EQ(dlg().controls().text(id::AMP_TEXT[AXIS_Z]), QStringLiteral("0 %"));
    EXPECT_EQ(dlg().controls().barPosition(id::AMP_BAR[AXIS_X]), 0);
    EXPECT_EQ(dlg().controls().barPosition(id::AMP_BAR[AXIS_Y]), 62);

    // Unticking clears and disables Y's display and leaves the others alone.
    click(id::AMP_CHECK[AXIS_Z]);
    // This tick gives Z its 63, so the checks below can tell clearing Y alone from clearing every
    // axis.
    ticks(1);
    click(id::AMP_CHECK[AXIS_Y]);
    // No tick lies between the click and these checks: unticking itself resets the display.
    EXPECT_EQ(dlg().controls().text(id::AMP_TEXT[AXIS_Y]), QStringLiteral("0 %"));
    EXPECT_EQ(dlg().controls().barPosition(id::AMP_BAR[AXIS_Y]), 0);
    EXPECT_FALSE(dlg().controls().isEnabled(id::AMP_LABEL[AXIS_Y]));
    EXPECT_FALSE(dlg().controls().isEnabled(id::AMP_TEXT[AXIS_Y]));
    EXPECT_FALSE(dlg().controls().isEnabled(id::AMP_BAR[AXIS_Y]));
    EXPECT_EQ(dlg().controls().text(id::AMP_TEXT[AXIS_Z]), QStringLiteral("63 %"));
    EXPECT_TRUE(dlg().controls().isEnabled(id::AMP_BAR[AXIS_Z]));
}

TEST_F(LiveTest, AnUnansweredAmplitudeQueryShowsZero) {
    connectWindow([](sim::DeviceModel& m) { m.axis[AXIS_X].amplitude = 70; });
    click(id::AMP_CHECK[AXIS_X]);
    ticks(1);
    // Proves that 70 was on display first; otherwise the zero after the silent tick could be one
    // that had never changed.
    ASSERT_EQ(dlg().controls().text(id::AMP_TEXT[AXIS_X]), QStringLiteral("70 %"));
    sim::Faults faults;
    faults.silent = true;
    device().setFaults(faults);
    ticks(1);
    EXPECT_EQ(dlg().controls().text(id::AMP_TEXT[AXIS_X]), QStringLiteral("0 %"));
    EXPECT_EQ(dlg().controls().barPosition(id::AMP_BAR[AXIS_X]), 0);
}

TEST_F(LiveTest, TheStateTextShowsTheDeviceErrorOnlyWhenItChanges) {
    connectWindow();
    // Code 0 reads "OK"; any other code here is appended to "Error E" with its sign, so -12 gives
    // "Error E-12". The repeated codes check that the text holds over a tick without a change.
    const struct {
        int code;
        const char* state;
    } steps[] = {{0, "OK"}, {0, "OK"}, {3, "Error E3"}, {3, "Error E3"}, {0, "OK"}, {-12, "Error E-12"}};
    for (const auto& step : steps) {
        device().update([&](sim::DeviceModel& m) { m.errorCode = step.code; });
        ticks(1);
        EXPECT_EQ(dlg().controls().text(id::STATE_TEXT), QString::fromLatin1(step.state)) << step.code;
    }
    // An unchanged code writes nothing, so another text stays.
    dlg().controls().setText(id::STATE_TEXT, ("something else"));
    // The device still reports -12 from the last step, so this tick finds no change and leaves the
    // foreign text alone.
    ticks(1);
    EXPECT_EQ(dlg().controls().text(id::STATE_TEXT), QStringLiteral("something else"));
}

// A first code of 0 replaces "Connected!" with "OK", as the last test shows, but a first code of
// 100 leaves it standing, just as an unchanged code would. The following 0 counts as a change and
// is shown.
TEST_F(LiveTest, AFirstCodeOfOneHundredIsNotShown) {
    connectWindow([](sim::DeviceModel& m) { m.errorCode = 100; });
    ticks(1);
    EXPECT_EQ(dlg().controls().text(id::STATE_TEXT), QStringLiteral("Connected!"));
    device().update([](sim::DeviceModel& m) { m.errorCode = 0; });
    ticks(1);
    EXPECT_EQ(dlg().controls().text(id::STATE_TEXT), QStringLiteral("OK"));
}

struct ZeroCase {
    device::AxisIndex axis;
    const char* wire;
};

std::string zeroName(const ::testing::TestParamInfo<ZeroCase>& param) {
    return std::string(1, device::AXIS_NAME[param.param.axis]);
}

void PrintTo(const ZeroCase& c, std::ostream* out) {
    *out << device::AXIS_NAME[c.axis];
}

class ZeroButtons : public LiveTest, public ::testing::WithParamInterface<ZeroCase> {};

// Clicks twice, first with polling active and then with a pause set, and expects the same bytes
// both times without giving a tick.
TEST_P(ZeroButtons, WriteTheirNineBytesAtOnceEvenDuringAPause) {
    connectWindow();
    click(id::ZERO_BUTTON[GetParam().axis]);
    const std::string expected = GetParam().wire;
    ASSERT_EQ(expected.size(), 9u);
    EXPECT_EQ(wire(expected), expected);
    // The device's answer, if any, stays for the next tick's resynchronisation; nothing is read here.
    state().pollPauseTicks = device::PAUSE_TICKS_AFTER_SEND;
    // Sets the first click's bytes aside, so the next comparison can only be met by bytes written
    // during the pause.
    markWire();
    click(id::ZERO_BUTTON[GetParam().axis]);
    EXPECT_EQ(wire(expected), expected);
}

INSTANTIATE_TEST_SUITE_P(Axes, ZeroButtons,
                         ::testing::Values(ZeroCase{AXIS_X, "!pos x 0\r"}, ZeroCase{AXIS_Y, "!pos y 0\r"},
                                           ZeroCase{AXIS_Z, "!pos z 0\r"}),
                         zeroName);

TEST_F(LiveTest, AZeroedPositionAppearsWithTheNextTick) {
    connectWindow([](sim::DeviceModel& m) { m.axis[AXIS_Y].position = 5.5; });
    ticks(1);
    ASSERT_EQ(dlg().controls().text(id::POS_TEXT[AXIS_Y]), QStringLiteral("5.500"));
    click(id::ZERO_BUTTON[AXIS_Y]);
    // The click only writes the command. The display keeps 5.500 until a tick has asked the device
    // for its position again.
    EXPECT_EQ(dlg().controls().text(id::POS_TEXT[AXIS_Y]), QStringLiteral("5.500"));
    ticks(1);
    EXPECT_EQ(dlg().controls().text(id::POS_TEXT[AXIS_Y]), QStringLiteral("0.000"));
}

// A device that stalls for a second and a half, then answers everything it was asked meanwhile, late and
// in order: the window never shows a position or an error state that is not the device's (the values of
// ticks that got nothing stay as they were), and once the device answers again the window follows it.
// (How soon, through the real link, tests/fault/stall_test.cpp measures.)
TEST_F(LiveTest, ADeviceThatStallsAndCatchesUpNeverShowsAnotherQuerysValue) {
    connectWindow([](sim::DeviceModel& m) {
        // Each axis has its own value and the error code is 7, so a reply credited to the wrong
        // query would show as a wrong text. Zero velocity keeps the positions from drifting away
        // from the expected texts.
        const double position[] = {11.5, -22.25, 33.125};
        for (int a = 0; a < device::AXIS_COUNT; ++a) {
            m.axis[a].position = position[a];
            m.axis[a].velocity = 0;
        }
        m.errorCode = 7;
    });
    std::string positions[] = {"11.500", "-22.250", "33.125"};
    std::string error = "Error E7";
    // The device's values, or what the window showed before: never another query's.
    auto shown = [&] {
        // The lambda has two jobs: its expectations reject foreign texts on every call, and its
        // result tells whether all fields already show the current values.
        bool all = true;
        for (int a = 0; a < device::AXIS_COUNT; ++a) {
            const std::string text = dlg().controls().text(id::POS_TEXT[a]);
            // X's first value, "11.500", stays acceptable after the expectation has moved to
            // "44.500", because the window may still be catching up.
            EXPECT_TRUE(text == positions[a] || text == "11.500" || text == "Wait...") << a << ": " << text;
            all = all && text == positions[a];
        }
        const std::string state = dlg().controls().text(id::STATE_TEXT);
        EXPECT_TRUE(state == error || state == "Error E7" || state == "Connected!") << state;
        return all && state == error;
    };
    ticks(1);
    ASSERT_TRUE(shown());
    sim::Faults faults;
    faults.latencyMs = 20;
    faults.stallAfterCommands = 0;
    faults.stallMs = 1500;
    device().setFaults(faults);
    const auto stallEnds = std::chrono::steady_clock::now() + std::chrono::milliseconds(faults.stallMs);
    // Runs for 1500 ms of stall plus 1000 ms of catching up, about 2.5 seconds. The result of
    // shown() is ignored because old values are allowed here; only its expectations matter.
    while (std::chrono::steady_clock::now() < stallEnds + std::chrono::seconds(1)) {
        ticks(1);
        shown();
        // qWait runs the event loop, so the window can handle its own events between the ticks.
        QTest::qWait(device::POLL_PERIOD_MS);
    }
    // The device changes: the window follows it, through whatever catching up is left.
    device().update([](sim::DeviceModel& m) {
        m.axis[AXIS_X].position = 44.5;
        m.errorCode = 3;
    });
    // The lambda holds these variables by reference, so changing them changes what it expects. No
    // call to it may come between the device's change and these two lines.
    positions[AXIS_X] = "44.500";
    error = "Error E3";
    bool following = false;
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);  // a loaded machine
    // Ends at the first tick after which every field is current; the ten seconds are used up only
    // when the window fails to follow.
    while (!following && std::chrono::steady_clock::now() < bound) {
        ticks(1);
        following = shown();
        QTest::qWait(device::POLL_PERIOD_MS);
    }
    EXPECT_TRUE(following);
}

}  // namespace
}  // namespace window_test
