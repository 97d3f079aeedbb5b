// Reading the settings into the controls, and the in-use state of each axis across Disconnect.
#include <functional>

#include "tests/support/window_fixture.h"

namespace window_test {
namespace {

using window_test::PrintTo;
using ConfigWindow = WindowTest;

// The device at connection (`before`), what the user does then, how the device changes afterwards, and
// what the controls show after one more read with the encoder count.
struct ReadCase {
    const char* name;
    // An empty `before` connects to the simulated device as it starts out. A row fills it in when
    // the default state would make the later check pass without proving anything.
    ModelChange before;
    // May be empty. The test then goes straight from connecting to changing the device.
    std::function<void(Dlg&)> userBefore;
    ModelChange change;
    std::function<void(Dlg&, const device::DeviceState&)> check;
};

// GoogleTest builds a fresh fixture object for each row, so a row can't rely on what an earlier
// one left in the dialog or device.
class ReadIntoControls : public ConfigWindow, public ::testing::WithParamInterface<ReadCase> {};

// Connects first, then changes the device behind the dialog's back, so the controls still show the
// old state until the explicit read. A row can therefore prove both what a read updates and what
// it leaves alone.
TEST_P(ReadIntoControls, ShowsWhatTheDeviceReports) {
    const ReadCase& c = GetParam();
    // A fatal assertion inside a helper returns only from that helper. The macro ends the test
    // here as well, so nothing runs against a dialog that failed to connect.
    ASSERT_NO_FATAL_FAILURE(connectDevice(c.before));
    // Calling an empty std::function throws std::bad_function_call, hence the guard.
    if (c.userBefore) c.userBefore(dlg());
    changeDevice(c.change);
    // Marked after connecting and after the user's step, because the comparison below expects the
    // commands of a single read and nothing from before it.
    markWire();
    dlg().ReadSettingsFromDevice(true);
    settle();
    EXPECT_TRUE(wireIs(READ_WITH_COUNT));
    // Called without a guard, unlike `userBefore`, so a new row must supply a check.
    c.check(dlg(), state());
}

// Rows are positional: name, before, userBefore, change, check. Within a row, an axis that
// `change` leaves alone often serves as the control for the one it alters.
const ReadCase READ_CASES[] = {
    {"TypeTwoDisablesPeriodGroupAndKeepsDevicePeriod", {}, {},
     [](sim::DeviceModel& m) {
         m.axis[AXIS_X].encType = 2;
         m.axis[AXIS_X].encPeriod = 0.04;
     },
     [](Dlg& d, const device::DeviceState&) {
         // The list starts at type 1, so type 2 is item 1.
         EXPECT_EQ(d.controls().comboSelection(id::TYPE_COMBO[AXIS_X]), 1);
         // Disabling the period group doesn't stop the read from filling it: the device's 0.04
         // still appears, with six decimals.
         EXPECT_EQ(d.controls().text(id::PERIOD_EDIT[AXIS_X]), "0.040000");
         EXPECT_TRUE(allEnabled(d, periodGroup(AXIS_X), false));
         EXPECT_TRUE(allEnabled(d, periodGroup(AXIS_Y), true));
         EXPECT_TRUE(d.controls().isEnabled(id::AMP_CHECK[AXIS_X]));
     }},
    {"TypeOneSwitchesTheAmplitudeDisplayOff", {},
     [](Dlg& d) {
         // The box has to be on before the read. Otherwise finding it off afterwards would not
         // show that type 1 cleared it.
         clickControl(d, id::AMP_CHECK[AXIS_Y]);
         ASSERT_TRUE(d.controls().isChecked(id::AMP_CHECK[AXIS_Y]));
     },
     [](sim::DeviceModel& m) { m.axis[AXIS_Y].encType = 1; },
     [](Dlg& d, const device::DeviceState&) {
         EXPECT_EQ(d.controls().comboSelection(id::TYPE_COMBO[AXIS_Y]), 0);
         EXPECT_FALSE(d.controls().isChecked(id::AMP_CHECK[AXIS_Y]));
         EXPECT_FALSE(d.controls().isEnabled(id::AMP_CHECK[AXIS_Y]));
         EXPECT_TRUE(allEnabled(
             d, {id::AMP_LABEL[AXIS_Y], id::AMP_TEXT[AXIS_Y], id::AMP_BAR[AXIS_Y]}, false));
         // The read also resets the text and the bar, so no old amplitude stays visible in the
         // disabled controls.
         EXPECT_EQ(d.controls().text(id::AMP_TEXT[AXIS_Y]), "0 %");
         EXPECT_EQ(d.controls().barPosition(id::AMP_BAR[AXIS_Y]), 0);
         EXPECT_TRUE(allEnabled(d, periodGroup(AXIS_Y), true));
     }},
    {"UnknownTypesSelectTheFirstItemAndEnableEverything",
     [](sim::DeviceModel& m) {
         // Y starts with its amplitude box disabled by type 1 and Z with its period group disabled
         // by type 2, so the read has to enable them again.
         m.axis[AXIS_Y].encType = 1;
         m.axis[AXIS_Z].encType = 2;
     },
     {},
     [](sim::DeviceModel& m) {
         m.axis[AXIS_Y].encType = 4;
         m.axis[AXIS_Z].encType = 0;
     },
     [](Dlg& d, const device::DeviceState& s) {
         // Item 0 also stands for type 1, yet Y's amplitude box ends up enabled below. The
         // enabling follows the type the device reported, not the selected item.
         EXPECT_EQ(d.controls().comboSelection(id::TYPE_COMBO[AXIS_Y]), 0);
         EXPECT_EQ(d.controls().comboSelection(id::TYPE_COMBO[AXIS_Z]), 0);
         // The settings keep the raw 0 even though the list shows its first item.
         EXPECT_EQ(s.settings.encType[AXIS_Z], 0);
         EXPECT_TRUE(allEnabled(d, periodGroup(AXIS_Z), true));
         EXPECT_TRUE(d.controls().isEnabled(id::AMP_CHECK[AXIS_Y]));
         EXPECT_TRUE(d.controls().isEnabled(id::AMP_CHECK[AXIS_Z]));
     }},
    {"PeriodsAndOffsetsShowSixDecimals", {}, {},
     [](sim::DeviceModel& m) {
         // Below half of the last shown decimal, so 0.0000004 appears as 0.000000.
         m.axis[AXIS_X].encPeriod = 0.0000004;
         m.axis[AXIS_Y].encPeriod = 10;
         m.axis[AXIS_Z].originOffset = -12.5;
         m.axis[AXIS_Z].originSw = 1;
     },
     [](Dlg& d, const device::DeviceState&) {
         EXPECT_EQ(d.controls().text(id::PERIOD_EDIT[AXIS_X]), "0.000000");
         EXPECT_EQ(d.controls().text(id::PERIOD_EDIT[AXIS_Y]), "10.000000");
         EXPECT_EQ(d.controls().text(id::PERIOD_EDIT[AXIS_Z]), "0.020000");
         EXPECT_EQ(d.controls().text(id::OFFSET_EDIT[AXIS_Z]), "-12.500000");
     }},
    {"ReverseFollowsOnlyZeroAndOne",
     [](sim::DeviceModel& m) {
         // X and Y both start reversed: X must be cleared by 0, while Y must survive the 2. Z
         // covers the step from 0 to 1.
         m.axis[AXIS_X].encDir = 1;
         m.axis[AXIS_Y].encDir = 1;
     },
     {},
     [](sim::DeviceModel& m) {
         m.axis[AXIS_X].encDir = 0;
         m.axis[AXIS_Y].encDir = 2;
         m.axis[AXIS_Z].encDir = 1;
     },
     [](Dlg& d, const device::DeviceState& s) {
         EXPECT_FALSE(d.controls().isChecked(id::REVERSE_CHECK[AXIS_X]));
         EXPECT_TRUE(d.controls().isChecked(id::REVERSE_CHECK[AXIS_Y]))
             << "a value other than 0 and 1 leaves the box";
         EXPECT_EQ(s.settings.encDir[AXIS_Y], 2);
         EXPECT_TRUE(d.controls().isChecked(id::REVERSE_CHECK[AXIS_Z]));
     }},
    {"UnitsInTheListAreSelectedAndShownBesideThePosition", {}, {},
     [](sim::DeviceModel& m) {
         // In this list the item index equals the device's unit number: 0 selects item 0 and 4
         // selects item 4. The 9 has no item.
         m.axis[AXIS_X].dim = 0;
         m.axis[AXIS_Y].dim = 9;
         m.axis[AXIS_Z].dim = 4;
     },
     [](Dlg& d, const device::DeviceState& s) {
         EXPECT_EQ(d.controls().comboSelection(id::UNIT_COMBO[AXIS_X]), 0);
         EXPECT_EQ(d.controls().text(id::POS_UNIT_TEXT[AXIS_X]), QString::fromUtf8("\u00b5m"));
         EXPECT_EQ(d.controls().comboSelection(id::UNIT_COMBO[AXIS_Y]), 1)
             << "a unit outside the list leaves the box";
         // The unit text stays with the old selection too; only the stored setting takes the 9.
         EXPECT_EQ(d.controls().text(id::POS_UNIT_TEXT[AXIS_Y]), "mm");
         EXPECT_EQ(s.settings.dim[AXIS_Y], 9);
         EXPECT_EQ(d.controls().comboSelection(id::UNIT_COMBO[AXIS_Z]), 4);
         EXPECT_EQ(d.controls().text(id::POS_UNIT_TEXT[AXIS_Z]), "inch");
     }},
    {"MachineZeroFollowsSwitchMarkAndOffset",
     [](sim::DeviceModel& m) {
         m.axis[AXIS_Y].originRef = 1;  // per Reference Mark
         m.axis[AXIS_Z].originSw = 1;   // per Reference Switch
     },
     {},
     [](sim::DeviceModel& m) {
         // The smallest offset that six decimals can show, so any nonzero offset of this size must
         // already count as set.
         m.axis[AXIS_X].originOffset = 0.000001;  // switch 0, mark 0, offset not 0: per Instruction
         m.axis[AXIS_Y].originRef = 0;            // switch 0, mark 0, offset 0: not used
         m.axis[AXIS_Z].originRef = 1;            // switch 1 and mark 1: not a mode
     },
     [](Dlg& d, const device::DeviceState& s) {
         EXPECT_EQ(d.controls().comboSelection(id::ZERO_MODE_COMBO[AXIS_X]), 1);
         EXPECT_EQ(d.controls().text(id::OFFSET_EDIT[AXIS_X]), "0.000001");
         EXPECT_TRUE(allEnabled(d, offsetGroup(AXIS_X), true));
         EXPECT_EQ(d.controls().comboSelection(id::ZERO_MODE_COMBO[AXIS_Y]), 0);
         EXPECT_TRUE(allEnabled(d, offsetGroup(AXIS_Y), false));
         // Z was connected with the switch alone, which is mode 2. The pair 1 and 1 matches no
         // mode, so that earlier value remains.
         EXPECT_EQ(s.settings.originMode[AXIS_Z], 2) << "an unknown pair keeps the mode";
         EXPECT_EQ(d.controls().comboSelection(id::ZERO_MODE_COMBO[AXIS_Z]), 2);
     }},
    {"SwitchAndMarkSelectTheirModes", {}, {},
     [](sim::DeviceModel& m) {
         m.axis[AXIS_X].originSw = 1;
         m.axis[AXIS_Y].originRef = 1;
     },
     [](Dlg& d, const device::DeviceState&) {
         EXPECT_EQ(d.controls().comboSelection(id::ZERO_MODE_COMBO[AXIS_X]), 2);
         EXPECT_EQ(d.controls().comboSelection(id::ZERO_MODE_COMBO[AXIS_Y]), 3);
         // Both offsets are still 0 here, so it is the mode that enables the group, not a nonzero
         // offset. Z, in mode 0, stays disabled.
         EXPECT_TRUE(allEnabled(d, offsetGroup(AXIS_X), true));
         EXPECT_TRUE(allEnabled(d, offsetGroup(AXIS_Y), true));
         EXPECT_TRUE(allEnabled(d, offsetGroup(AXIS_Z), false));
     }},
    {"ResolutionOutsideTheListOnlyChangesTheDisplay", {}, {},
     [](sim::DeviceModel& m) { m.resolution = 9; },
     [](Dlg& d, const device::DeviceState& s) {
         // Item 3 is left over from the connection, while the number of displayed decimals follows
         // the device to 9.
         EXPECT_EQ(d.controls().comboSelection(id::DECIMALS_COMBO), 3);
         EXPECT_EQ(s.displayDecimals, 9);
     }},
    {"ResolutionInTheListIsSelected", {}, {},
     [](sim::DeviceModel& m) { m.resolution = 6; },
     [](Dlg& d, const device::DeviceState& s) {
         EXPECT_EQ(d.controls().comboSelection(id::DECIMALS_COMBO), 6);
         EXPECT_EQ(s.displayDecimals, 6);
     }},
    {"EncoderCountZeroKeepsTheAxesInUse", [](sim::DeviceModel& m) { m.encNumber = 2; }, {},
     [](sim::DeviceModel& m) { m.encNumber = 0; },
     [](Dlg& d, const device::DeviceState& s) {
         // Two encoders at connection put Y in use and Z out of use. A count of 0 on this later
         // read must change neither.
         EXPECT_EQ(s.settings.active[AXIS_Y], 1);
         EXPECT_EQ(s.settings.active[AXIS_Z], 0);
         EXPECT_TRUE(d.controls().isChecked(id::ACTIVE_CHECK[AXIS_Y]));
         EXPECT_FALSE(d.controls().isChecked(id::ACTIVE_CHECK[AXIS_Z]));
         EXPECT_TRUE(allShown(d, positionRow(AXIS_Y), true));
         EXPECT_TRUE(allShown(d, positionRow(AXIS_Z), false));
     }},
    {"EncoderCountOneSwitchesYAndZOff", {}, {},
     [](sim::DeviceModel& m) { m.encNumber = 1; },
     [](Dlg& d, const device::DeviceState& s) {
         EXPECT_EQ(s.settings.active[AXIS_Y], 0);
         EXPECT_EQ(s.settings.active[AXIS_Z], 0);
         for (device::AxisIndex a : {AXIS_Y, AXIS_Z}) {
             EXPECT_FALSE(d.controls().isChecked(id::ACTIVE_CHECK[a]));
             // The in-use box itself stays enabled, so the user can still switch the axis on,
             // although its other configuration controls are disabled.
             EXPECT_TRUE(d.controls().isEnabled(id::ACTIVE_CHECK[a]));
             EXPECT_TRUE(allEnabled(d, configControls(a), false));
             EXPECT_TRUE(allShown(d, positionRow(a), false));
         }
         EXPECT_TRUE(allShown(d, positionRow(AXIS_X), true));
     }},
    {"FirmwareTextIsTheReplyUnchanged", {}, {},
     [](sim::DeviceModel& m) { m.version = "Pelimorvant 3D  V2.10 (build 7)"; },
     [](Dlg& d, const device::DeviceState&) {
         // The double space and the brackets would reveal any trimming or parsing of the reply.
         EXPECT_EQ(d.controls().text(id::FIRMWARE_TEXT), "Pelimorvant 3D  V2.10 (build 7)");
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReadIntoControls, ::testing::ValuesIn(READ_CASES),
                         CaseName());

// Connecting applies every axis's state; Disconnect switches every axis off but hides nothing, and the
// next connection shows or hides the rows again.
TEST_F(ConfigWindow, DisconnectKeepsTheRowsOfTheAxesThatWereInUse) {
    // Two encoders give one shown and one hidden row besides X, so the checks after Disconnect
    // would notice rows being hidden as well as rows being shown.
    ASSERT_NO_FATAL_FAILURE(connectDevice([](sim::DeviceModel& m) { m.encNumber = 2; }));
    EXPECT_TRUE(allShown(dlg(), positionRow(AXIS_Y), true));
    EXPECT_TRUE(allShown(dlg(), positionRow(AXIS_Z), false));

    click(id::DISCONNECT);
    for (device::AxisIndex a : {AXIS_X, AXIS_Y, AXIS_Z}) {
        EXPECT_FALSE(dlg().controls().isChecked(id::ACTIVE_CHECK[a]));
        EXPECT_TRUE(allEnabled(dlg(), configControls(a), false)) << "axis " << a;
    }
    EXPECT_TRUE(allShown(dlg(), positionRow(AXIS_X), true));
    EXPECT_TRUE(allShown(dlg(), positionRow(AXIS_Y), true));
    EXPECT_TRUE(allShown(dlg(), positionRow(AXIS_Z), false));

    // Changed while disconnected, so only the new connection can bring Z's row back.
    changeDevice([](sim::DeviceModel& m) { m.encNumber = 3; });
    ASSERT_NO_FATAL_FAILURE(reconnect());
    for (device::AxisIndex a : {AXIS_X, AXIS_Y, AXIS_Z}) {
        EXPECT_TRUE(dlg().controls().isChecked(id::ACTIVE_CHECK[a]));
        EXPECT_TRUE(allShown(dlg(), positionRow(a), true)) << "axis " << a;
    }

    // The opposite direction: all three rows are visible now, and a count of 1 must hide Y and Z
    // again on connecting.
    click(id::DISCONNECT);
    changeDevice([](sim::DeviceModel& m) { m.encNumber = 1; });
    ASSERT_NO_FATAL_FAILURE(reconnect());
    EXPECT_TRUE(allShown(dlg(), positionRow(AXIS_X), true));
    EXPECT_TRUE(allShown(dlg(), positionRow(AXIS_Y), false));
    EXPECT_TRUE(allShown(dlg(), positionRow(AXIS_Z), false));
}

}  // namespace
}  // namespace window_test
