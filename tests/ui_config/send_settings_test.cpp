// Send Settings and Save Settings: the commands on the wire, the fields they rewrite, the read-back and
// the buttons that wait for the poll pause.
#include "tests/support/window_fixture.h"

namespace window_test {
namespace {

using window_test::PrintTo;
using ConfigWindow = WindowTest;

// Everything of a Send after its first command (the encoder count).
std::string sendAfterCount() { return sendWith({{"\r!encnumber 3\r", ""}}); }

TEST_F(ConfigWindow, SendWithoutChangesRepeatsEverySettingButTheTypes) {
    ASSERT_NO_FATAL_FAILURE(connectDevice());
    state().pollPauseTicks = 0;
    click(id::SEND_SETTINGS);

    EXPECT_TRUE(wireIs(SEND_DEFAULTS + READ_WITH_COUNT));
    EXPECT_EQ(state().pollPauseTicks, device::PAUSE_TICKS_AFTER_SEND);
    EXPECT_FALSE(dlg().controls().isEnabled(id::SEND_SETTINGS));
    EXPECT_FALSE(dlg().controls().isEnabled(id::SAVE_SETTINGS));
}

// The buttons come back on the tick on which the pause runs out, and no paused tick writes anything.
TEST_F(ConfigWindow, SendAndSaveStayDisabledUntilThePollPauseRunsOut) {
    ASSERT_NO_FATAL_FAILURE(connectDevice());
    click(id::SAVE_SETTINGS);
    EXPECT_TRUE(wireIs(SEND_DEFAULTS + "\r!save\r" + READ_WITH_COUNT));
    markWire();
    for (int tick = 1; tick < device::PAUSE_TICKS_AFTER_SEND; ++tick) {
        dlg().OnTimer(id::POLL_TIMER_ID);
        ASSERT_FALSE(dlg().controls().isEnabled(id::SEND_SETTINGS)) << "tick " << tick;
        ASSERT_FALSE(dlg().controls().isEnabled(id::SAVE_SETTINGS)) << "tick " << tick;
    }
    dlg().OnTimer(id::POLL_TIMER_ID);
    EXPECT_TRUE(dlg().controls().isEnabled(id::SEND_SETTINGS));
    EXPECT_TRUE(dlg().controls().isEnabled(id::SAVE_SETTINGS));
    EXPECT_TRUE(wireStaysQuiet());
}

TEST_F(ConfigWindow, ChangingOnlyYsTypeSendsOnlyItsType) {
    ASSERT_NO_FATAL_FAILURE(connectDevice());
    choose(id::TYPE_COMBO[AXIS_Y], 0);
    click(id::SEND_SETTINGS);
    const std::string expected = "\r!encnumber 3\r\r!enctype y 1\r" + sendAfterCount() + READ_WITH_COUNT;
    EXPECT_TRUE(wireIs(expected));
    EXPECT_EQ(state().settings.deviceEncType[AXIS_Y], 1);
    EXPECT_EQ(dlg().controls().comboSelection(id::TYPE_COMBO[AXIS_Y]), 0);
}

TEST_F(ConfigWindow, SaveEndsWithTheSaveCommandBeforeTheReadBack) {
    ASSERT_NO_FATAL_FAILURE(connectDevice());
    click(id::SAVE_SETTINGS);
    const std::string expected = SEND_DEFAULTS + "\r!save\r" + READ_WITH_COUNT;
    EXPECT_TRUE(wireIs(expected));
    EXPECT_EQ(device().saveCount(), 1);
    EXPECT_EQ(state().pollPauseTicks, device::PAUSE_TICKS_AFTER_SEND);
}

// A device that stops answering: the save's reply never comes, the read-back still runs (asking no more
// than a silent device costs: nothing while an earlier reply may still come) and changes no control, and
// the pause is still set.
TEST_F(ConfigWindow, SaveWithoutAnyReplyStillPausesAndReadsBack) {
    ASSERT_NO_FATAL_FAILURE(connectDevice());
    sim::Faults silent;
    silent.silent = true;
    device().setFaults(silent);
    state().pollPauseTicks = 0;

    click(id::SAVE_SETTINGS);
    const std::string sent = SEND_DEFAULTS + "\r!save\r";
    const std::string written = wireOnceItHas(sent.size() + 2);
    EXPECT_EQ(written.substr(0, sent.size()), sent);
    const std::string readBack = written.substr(std::min(sent.size(), written.size()));
    EXPECT_FALSE(readBack.empty());
    EXPECT_EQ(READ_WITH_COUNT.compare(0, readBack.size(), readBack), 0) << readBack;
    EXPECT_EQ(state().pollPauseTicks, device::PAUSE_TICKS_AFTER_SEND);
    EXPECT_EQ(dlg().controls().text(id::PERIOD_EDIT[AXIS_X]), "0.020000");
    EXPECT_EQ(dlg().controls().text(id::FIRMWARE_TEXT), "Pelimorvant 3D V1.03");
    for (device::AxisIndex a : {AXIS_X, AXIS_Y, AXIS_Z})
        EXPECT_TRUE(dlg().controls().isChecked(id::ACTIVE_CHECK[a]));
}

// With X not in use, the device is told one encoder but the read-back does not ask for the count, so X
// stays off in the tool; the type rule still enables the period group of every axis whose type is not 2.
TEST_F(ConfigWindow, ReadBackAfterSendWithXNotInUseSkipsTheEncoderCount) {
    ASSERT_NO_FATAL_FAILURE(connectDevice([](sim::DeviceModel& m) {
        m.encNumber = 0;
        m.axis[AXIS_Z].encType = 2;
    }));
    ASSERT_FALSE(dlg().controls().isChecked(id::ACTIVE_CHECK[AXIS_X]));
    ASSERT_TRUE(allEnabled(dlg(), periodGroup(AXIS_X), false));

    click(id::SEND_SETTINGS);
    const std::string expected = "\r!encnumber 1\r" + sendAfterCount() + READ;
    EXPECT_TRUE(wireIs(expected));
    EXPECT_EQ(device().model().encNumber, 1);
    EXPECT_EQ(state().settings.active[AXIS_X], 0);
    EXPECT_FALSE(dlg().controls().isChecked(id::ACTIVE_CHECK[AXIS_X]));
    EXPECT_TRUE(allEnabled(dlg(), periodGroup(AXIS_X), true));
    EXPECT_TRUE(allEnabled(dlg(), periodGroup(AXIS_Y), true));
    EXPECT_TRUE(allEnabled(dlg(), periodGroup(AXIS_Z), false));
    EXPECT_FALSE(dlg().controls().isEnabled(id::TYPE_COMBO[AXIS_X]));
}

// Deactivation is told to the device only by the next Send.
TEST_F(ConfigWindow, DeactivatingZSendsTheSmallerCountWithTheNextSend) {
    ASSERT_NO_FATAL_FAILURE(connectDevice());
    click(id::ACTIVE_CHECK[AXIS_Z]);
    ASSERT_FALSE(dlg().controls().isChecked(id::ACTIVE_CHECK[AXIS_Z]));
    EXPECT_TRUE(wireStaysQuiet());
    EXPECT_EQ(device().model().encNumber, 3);

    click(id::SEND_SETTINGS);
    const std::string expected = "\r!encnumber 2\r" + sendAfterCount() + READ_WITH_COUNT;
    EXPECT_TRUE(wireIs(expected));
    EXPECT_EQ(device().model().encNumber, 2);
    EXPECT_FALSE(dlg().controls().isChecked(id::ACTIVE_CHECK[AXIS_Z]));
    EXPECT_TRUE(allShown(dlg(), positionRow(AXIS_Z), false));
}

constexpr const char* DEFAULT_PERIODS = "\r!encperiod 0.0200000000 0.0200000000 0.0200000000\r";
constexpr const char* DEFAULT_OFFSETS = "\r!originoffset 0.0000 0.0000 0.0000\r";

// The period and offset fields as the user leaves them, what Send takes from them and how the field
// looks right after the send (before any read-back rewrites it with the device's value).
struct FieldCase {
    const char* name;
    ModelChange device;
    int field;
    const char* typed;  // nullptr: the field as the device's value put it
    const char* fieldAfter;
    const char* command;
};

class FieldsOnSend : public ConfigWindow, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(FieldsOnSend, TakeInRangeValuesAndRestoreTheHeldOnes) {
    const FieldCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(connectDevice(c.device));
    if (c.typed) type(c.field, QString::fromUtf8(c.typed));

    dlg().SendSettingsToDevice(false);
    settle();
    EXPECT_EQ(dlg().controls().text(c.field), QString::fromUtf8(c.fieldAfter));
    const std::string replaced = std::string(c.command).starts_with("\r!encperiod") ? DEFAULT_PERIODS : DEFAULT_OFFSETS;
    EXPECT_TRUE(wireIs(sendWith({{replaced, c.command}})));
}

const FieldCase FIELD_CASES[] = {
    {"PeriodAboveTenIsReplacedByTheHeldValue", {}, id::PERIOD_EDIT[AXIS_X], "12", "0.020000",
     DEFAULT_PERIODS},
    {"PeriodBelowZeroIsReplaced", {}, id::PERIOD_EDIT[AXIS_Y], "-0.001", "0.020000", DEFAULT_PERIODS},
    {"PeriodOfTenIsAccepted", {}, id::PERIOD_EDIT[AXIS_X], "10", "10",
     "\r!encperiod 10.0000000000 0.0200000000 0.0200000000\r"},
    {"PeriodOfZeroIsAccepted", {}, id::PERIOD_EDIT[AXIS_Z], "0", "0",
     "\r!encperiod 0.0200000000 0.0200000000 0.0000000000\r"},
    {"TextWithoutANumberSendsTheHeldValue", {}, id::PERIOD_EDIT[AXIS_Z], "abc", "0.020000", DEFAULT_PERIODS},
    {"ACommaIsNoDecimalPointInEnglish", {}, id::PERIOD_EDIT[AXIS_Z], "1,5", "0.020000", DEFAULT_PERIODS},
    {"ANumberWithTextAfterItIsNoNumber", {}, id::OFFSET_EDIT[AXIS_Z], "-7.25mm", "0.000000", DEFAULT_OFFSETS},
    {"SixDecimalsAreWhatTravels", [](sim::DeviceModel& m) { m.axis[AXIS_X].encPeriod = 0.0000004; },
     id::PERIOD_EDIT[AXIS_X], nullptr, "0.000000", "\r!encperiod 0.0000000000 0.0200000000 0.0200000000\r"},
    {"OffsetOfMinusThousandIsAccepted", {}, id::OFFSET_EDIT[AXIS_Y], "-1000", "-1000",
     "\r!originoffset 0.0000 -1000.0000 0.0000\r"},
    {"OffsetBeyondThousandIsReplaced", {}, id::OFFSET_EDIT[AXIS_X], "1000.5", "0.000000", DEFAULT_OFFSETS},
    {"DeviceValueOutOfRangeSurvives", [](sim::DeviceModel& m) { m.axis[AXIS_Z].originOffset = 2000; },
     id::OFFSET_EDIT[AXIS_Z], "5000", "2000.000000", "\r!originoffset 0.0000 0.0000 2000.0000\r"},
};

INSTANTIATE_TEST_SUITE_P(Cases, FieldsOnSend, ::testing::ValuesIn(FIELD_CASES),
                         CaseName());

// A field that is no number: the device's value goes out in its place and shows in the field again,
// marked, with what was typed in its tooltip; one notice beside the window names every such field. The
// next Send that takes every field takes the marks away.
TEST_F(ConfigWindow, RefusedFieldsAreMarkedAndNamedInANotice) {
    ASSERT_NO_FATAL_FAILURE(connectDevice());
    type(id::PERIOD_EDIT[AXIS_X], QStringLiteral("0,0x7"));
    type(id::OFFSET_EDIT[AXIS_Z], QStringLiteral(" "));
    type(id::PERIOD_EDIT[AXIS_Y], QStringLiteral("0.04"));
    click(id::SEND_SETTINGS);
    EXPECT_TRUE(
        wireIs(sendWith({{DEFAULT_PERIODS, "\r!encperiod 0.0200000000 0.0400000000 0.0200000000\r"}}) +
               READ_WITH_COUNT));
    settle();
    EXPECT_EQ(dlg().controls().text(id::PERIOD_EDIT[AXIS_X]), "0.020000");
    EXPECT_EQ(dlg().controls().text(id::OFFSET_EDIT[AXIS_Z]), "0.000000");
    EXPECT_EQ(dlg().controls().text(id::PERIOD_EDIT[AXIS_Y]), "0.040000");
    EXPECT_TRUE(dlg().controls().isMarked(id::PERIOD_EDIT[AXIS_X]));
    EXPECT_TRUE(dlg().controls().isMarked(id::OFFSET_EDIT[AXIS_Z]));
    EXPECT_FALSE(dlg().controls().isMarked(id::PERIOD_EDIT[AXIS_Y]));
    EXPECT_EQ(dlg().controls().toolTip(id::PERIOD_EDIT[AXIS_X]),
              "\"0,0x7\" is not a number; the device keeps 0.020000");
    EXPECT_EQ(dlg().noticeKind(), ui::NoticeKind::Warning);
    EXPECT_EQ(dlg().noticeText(),
              "Not sent: these fields hold no number, so the device keeps its values for them:\n"
              "Signal Period X: \"0,0x7\" is not a number\n"
              "Machine Zero Offset Z: \" \" is not a number");

    ticks(device::PAUSE_TICKS_AFTER_SEND);
    markWire();
    click(id::SEND_SETTINGS);
    EXPECT_TRUE(
        wireIs(sendWith({{DEFAULT_PERIODS, "\r!encperiod 0.0200000000 0.0400000000 0.0200000000\r"}}) +
               READ_WITH_COUNT));
    settle();
    EXPECT_FALSE(dlg().controls().isMarked(id::PERIOD_EDIT[AXIS_X]));
    EXPECT_FALSE(dlg().controls().isMarked(id::OFFSET_EDIT[AXIS_Z]));
}

// The whole round trip a user makes: change, save, come back later and find the saved values.
TEST_F(ConfigWindow, SavedSettingsAreThereAfterReconnecting) {
    ASSERT_NO_FATAL_FAILURE(connectDevice());
    choose(id::UNIT_COMBO[AXIS_X], 4);
    click(id::REVERSE_CHECK[AXIS_X]);
    type(id::PERIOD_EDIT[AXIS_Y], "0.04");
    choose(id::ZERO_MODE_COMBO[AXIS_Z], 3);
    type(id::OFFSET_EDIT[AXIS_Z], "-7.25");
    choose(id::DECIMALS_COMBO, 5);
    click(id::SAVE_SETTINGS);
    EXPECT_TRUE(wireIs("\r!encnumber 3\r"
                       "\r!encperiod 0.0200000000 0.0400000000 0.0200000000\r"
                       "\r!encdir 1 0 0\r"
                       "\r!dim 4 1 1\r"
                       "\r!originoffset 0.0000 0.0000 -7.2500\r"
                       "\r!originsw x 0\r\r!originref x 0\r"
                       "\r!originsw y 0\r\r!originref y 0\r"
                       "\r!originsw z 0\r\r!originref z 1\r"
                       "\r!resolution 5\r"
                       "\r!save\r" +
                       READ_WITH_COUNT));
    ASSERT_EQ(device().saveCount(), 1);

    ASSERT_NO_FATAL_FAILURE(restartDeviceAndReconnect());
    EXPECT_EQ(dlg().controls().comboSelection(id::UNIT_COMBO[AXIS_X]), 4);
    EXPECT_EQ(dlg().controls().text(id::POS_UNIT_TEXT[AXIS_X]), "inch");
    EXPECT_TRUE(dlg().controls().isChecked(id::REVERSE_CHECK[AXIS_X]));
    EXPECT_EQ(dlg().controls().text(id::PERIOD_EDIT[AXIS_Y]), "0.040000");
    EXPECT_EQ(dlg().controls().comboSelection(id::ZERO_MODE_COMBO[AXIS_Z]), 3);
    EXPECT_EQ(dlg().controls().text(id::OFFSET_EDIT[AXIS_Z]), "-7.250000");
    EXPECT_TRUE(allEnabled(dlg(), offsetGroup(AXIS_Z), true));
    EXPECT_EQ(dlg().controls().comboSelection(id::DECIMALS_COMBO), 5);
}

}  // namespace
}  // namespace window_test
