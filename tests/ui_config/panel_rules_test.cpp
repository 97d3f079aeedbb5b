// The configuration panel's handlers: the Active chain, the period and offset groups, and the choices
// that wait for the next Send.
#include <array>

#include "tests/support/window_fixture.h"

namespace window_test {
namespace {

using window_test::PrintTo;
using ConfigWindow = WindowTest;

// ---------------------------------------------------------------------------------------------------
// Active boxes: the axes in use stay a leading run of X, Y, Z; only switching on talks to the device.

struct ChainCase {
    const char* name;
    int encNumber;                   // axes in use after connecting
    device::AxisIndex clicked;       // the Active box the user clicks
    std::array<bool, 3> inUseAfter;  // Active boxes and the record afterwards
    std::string wire;                // written at once; empty: nothing at all
};

class ActiveChain : public ConfigWindow, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(ActiveChain, KeepsALeadingRun) {
    const ChainCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(connectDevice([&](sim::DeviceModel& m) { m.encNumber = c.encNumber; }));
    state().pollPauseTicks = 0;

    click(id::ACTIVE_CHECK[c.clicked]);

    if (c.wire.empty()) {
        EXPECT_TRUE(wireStaysQuiet());
        EXPECT_EQ(state().pollPauseTicks, 0);
    } else {
        EXPECT_TRUE(wireIs(c.wire));
        EXPECT_EQ(state().pollPauseTicks, device::PAUSE_TICKS_AFTER_ACTIVATION);
    }
    for (device::AxisIndex a : {AXIS_X, AXIS_Y, AXIS_Z}) {
        EXPECT_EQ(dlg().controls().isChecked(id::ACTIVE_CHECK[a]), c.inUseAfter[a]) << "axis " << a;
        EXPECT_EQ(state().settings.active[a], c.inUseAfter[a] ? 1 : 0) << "axis " << a;
        EXPECT_TRUE(allShown(dlg(), positionRow(a), c.inUseAfter[a])) << "axis " << a;
    }
}

const ChainCase CHAIN_CASES[] = {
    {"YRefusesWhileXIsOff", 0, AXIS_Y, {false, false, false}, ""},
    {"ZRefusesWhileYIsOff", 1, AXIS_Z, {true, false, false}, ""},
    {"XStaysOnWhileYIsInUse", 2, AXIS_X, {true, true, false}, ""},
    {"YStaysOnWhileZIsInUse", 3, AXIS_Y, {true, true, true}, ""},
    {"YGoesOffWhileZIsOff", 2, AXIS_Y, {true, false, false}, ""},
    {"XGoesOffAlone", 1, AXIS_X, {false, false, false}, ""},
    {"ZGoesOffSilently", 3, AXIS_Z, {true, true, false}, ""},
    {"XSwitchesOnAtOnce", 0, AXIS_X, {true, false, false}, "\r!encnumber 1\r" + READ},
    {"YSwitchesOnAtOnce", 1, AXIS_Y, {true, true, false}, "\r!encnumber 2\r" + READ},
    {"ZSwitchesOnAtOnce", 2, AXIS_Z, {true, true, true}, "\r!encnumber 3\r" + READ},
};

INSTANTIATE_TEST_SUITE_P(Cases, ActiveChain, ::testing::ValuesIn(CHAIN_CASES),
                         CaseName());

// The chain judges by the neighbouring boxes the user sees, even when the record says otherwise.
struct BoxOverFieldCase {
    const char* name;
    int encNumber;
    device::AxisIndex neighbour;  // its box stays as it is; its `active` field is turned the other way
    device::AxisIndex clicked;
    bool clickedInUseAfter;
};

class ChainReadsTheBoxes : public ConfigWindow, public ::testing::WithParamInterface<BoxOverFieldCase> {};

TEST_P(ChainReadsTheBoxes, NotTheRecord) {
    const BoxOverFieldCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(connectDevice([&](sim::DeviceModel& m) { m.encNumber = c.encNumber; }));
    int& field = state().settings.active[c.neighbour];
    field = 1 - field;

    click(id::ACTIVE_CHECK[c.clicked]);
    EXPECT_EQ(dlg().controls().isChecked(id::ACTIVE_CHECK[c.clicked]), c.clickedInUseAfter);
}

const BoxOverFieldCase BOX_CASES[] = {
    {"YSwitchesOnBesideACheckedX", 1, AXIS_X, AXIS_Y, true},
    {"XStaysOnBesideACheckedY", 2, AXIS_Y, AXIS_X, true},
    {"YStaysOnBesideACheckedZ", 3, AXIS_Z, AXIS_Y, true},
    {"ZRefusesBesideAnUncheckedY", 1, AXIS_Y, AXIS_Z, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, ChainReadsTheBoxes, ::testing::ValuesIn(BOX_CASES), CaseName());

// Switching an axis on reads the settings back (they fill every axis), then empties the panels of the
// axes after it that are still not in use.
struct ClearCase {
    const char* name;
    int encNumber;
    device::AxisIndex clicked;
    std::vector<device::AxisIndex> cleared;
};

class ActivationClears : public ConfigWindow, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(ActivationClears, TheAxesStillNotInUse) {
    const ClearCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(connectDevice([&](sim::DeviceModel& m) {
        m.encNumber = c.encNumber;
        for (auto& axis : m.axis) {
            axis.encDir = 1;
            axis.originSw = 1;
            axis.originOffset = 2.5;
        }
    }));
    click(id::ACTIVE_CHECK[c.clicked]);
    ASSERT_TRUE(dlg().controls().isChecked(id::ACTIVE_CHECK[c.clicked]));

    const device::AxisIndex on = c.clicked;
    EXPECT_EQ(dlg().controls().text(id::PERIOD_EDIT[on]), "0.020000");
    EXPECT_EQ(dlg().controls().text(id::OFFSET_EDIT[on]), "2.500000");
    EXPECT_EQ(dlg().controls().comboSelection(id::TYPE_COMBO[on]), 2);
    EXPECT_TRUE(dlg().controls().isChecked(id::REVERSE_CHECK[on]));
    for (device::AxisIndex a : c.cleared) {
        for (int control : {id::UNIT_COMBO[a], id::ZERO_MODE_COMBO[a], id::OFFSET_EDIT[a], id::TYPE_COMBO[a],
                            id::PERIOD_EDIT[a]})
            EXPECT_EQ(dlg().controls().text(control), "") << "control " << control;
        EXPECT_FALSE(dlg().controls().isChecked(id::REVERSE_CHECK[a]));
    }
    // Emptying a panel changes nothing in the record.
    for (device::AxisIndex a : c.cleared) {
        EXPECT_EQ(state().settings.encPeriod[a], 0.02);
        EXPECT_EQ(state().settings.encDir[a], 1);
        EXPECT_EQ(state().settings.originMode[a], 2);
    }
}

const ClearCase CLEAR_CASES[] = {
    {"XClearsYAndZ", 0, AXIS_X, {AXIS_Y, AXIS_Z}},
    {"YClearsZ", 1, AXIS_Y, {AXIS_Z}},
    {"ZClearsNothing", 2, AXIS_Z, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ActivationClears, ::testing::ValuesIn(CLEAR_CASES),
                         CaseName());

// Switching an axis on follows its type for the period group; a machine-zero mode other than "not used"
// enables the offset group, "not used" leaves it as it was.
struct SwitchOnCase {
    const char* name;
    int encType;
    int originSw, originRef;
    bool periodEnabled, offsetEnabled, amplitudeBoxEnabled;
};

class SwitchingOn : public ConfigWindow, public ::testing::WithParamInterface<SwitchOnCase> {};

TEST_P(SwitchingOn, FollowsTypeAndMachineZero) {
    const SwitchOnCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(connectDevice([&](sim::DeviceModel& m) {
        m.encNumber = 2;
        m.axis[AXIS_Z].encType = c.encType;
        m.axis[AXIS_Z].originSw = c.originSw;
        m.axis[AXIS_Z].originRef = c.originRef;
    }));
    click(id::ACTIVE_CHECK[AXIS_Z]);
    ASSERT_TRUE(dlg().controls().isChecked(id::ACTIVE_CHECK[AXIS_Z]));
    EXPECT_TRUE(allEnabled(dlg(), {id::TYPE_COMBO[AXIS_Z], id::REVERSE_CHECK[AXIS_Z], id::UNIT_COMBO[AXIS_Z],
                                   id::ZERO_MODE_COMBO[AXIS_Z], id::ZERO_BUTTON[AXIS_Z], id::ZERO_GROUP[AXIS_Z]},
                           true));
    EXPECT_TRUE(allEnabled(dlg(), periodGroup(AXIS_Z), c.periodEnabled));
    EXPECT_TRUE(allEnabled(dlg(), offsetGroup(AXIS_Z), c.offsetEnabled));
    EXPECT_EQ(dlg().controls().isEnabled(id::AMP_CHECK[AXIS_Z]), c.amplitudeBoxEnabled);
    EXPECT_TRUE(allShown(dlg(), positionRow(AXIS_Z), true));
}

const SwitchOnCase SWITCH_ON_CASES[] = {
    {"MrTypeNotUsed", 2, 0, 0, false, false, true},
    {"OneVppPerMark", 3, 0, 1, true, true, true},
    {"TtlPerSwitch", 1, 1, 0, true, true, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, SwitchingOn, ::testing::ValuesIn(SWITCH_ON_CASES),
                         CaseName());

// The mode is taken before the read: an axis held as "not used" keeps its offset group disabled though
// the device reports a mode that uses the offset, until a mode is chosen.
TEST_F(ConfigWindow, SwitchingOnANotUsedAxisLeavesItsOffsetGroupDisabled) {
    ASSERT_NO_FATAL_FAILURE(connectDevice([](sim::DeviceModel& m) { m.encNumber = 1; }));
    ASSERT_EQ(state().settings.originMode[AXIS_Y], device::MODE_NOT_USED);
    changeDevice([](sim::DeviceModel& m) { m.axis[AXIS_Y].originSw = 1; });

    click(id::ACTIVE_CHECK[AXIS_Y]);
    EXPECT_EQ(state().settings.originMode[AXIS_Y], device::MODE_PER_SWITCH);
    EXPECT_EQ(dlg().controls().comboSelection(id::ZERO_MODE_COMBO[AXIS_Y]), 2);
    EXPECT_TRUE(allEnabled(dlg(), offsetGroup(AXIS_Y), false));

    choose(id::ZERO_MODE_COMBO[AXIS_Y], 2);
    EXPECT_TRUE(allEnabled(dlg(), offsetGroup(AXIS_Y), true));
}

// ---------------------------------------------------------------------------------------------------
// Choices that change the record and wait for the next Send.

TEST_F(ConfigWindow, MrTypeFixesThePeriodAndOtherTypesKeepIt) {
    ASSERT_NO_FATAL_FAILURE(connectDevice());
    type(id::PERIOD_EDIT[AXIS_X], "0.123");

    choose(id::TYPE_COMBO[AXIS_X], 1);
    EXPECT_EQ(state().settings.encType[AXIS_X], 2);
    EXPECT_EQ(dlg().controls().text(id::PERIOD_EDIT[AXIS_X]), "0.500000");
    EXPECT_TRUE(allEnabled(dlg(), periodGroup(AXIS_X), false));

    choose(id::TYPE_COMBO[AXIS_X], 2);
    EXPECT_EQ(state().settings.encType[AXIS_X], 3);
    EXPECT_EQ(dlg().controls().text(id::PERIOD_EDIT[AXIS_X]), "0.500000");
    EXPECT_TRUE(allEnabled(dlg(), periodGroup(AXIS_X), true));

    choose(id::TYPE_COMBO[AXIS_X], 0);
    EXPECT_EQ(state().settings.encType[AXIS_X], 1);
    choose(id::TYPE_COMBO[AXIS_X], 1);
    EXPECT_TRUE(wireStaysQuiet());

    // The send carries the new type and the fixed period; the read-back keeps the group disabled.
    click(id::SEND_SETTINGS);
    EXPECT_TRUE(wireIs(sendWith({{"\r!encnumber 3\r", "\r!encnumber 3\r\r!enctype x 2\r"},
                                 {"\r!encperiod 0.0200000000 ", "\r!encperiod 0.5000000000 "}}) +
                       READ_WITH_COUNT));
    EXPECT_EQ(dlg().controls().comboSelection(id::TYPE_COMBO[AXIS_X]), 1);
    EXPECT_TRUE(allEnabled(dlg(), periodGroup(AXIS_X), false));
}

TEST_F(ConfigWindow, UnitShowsBesideThePositionOnlyOnceSent) {
    ASSERT_NO_FATAL_FAILURE(connectDevice());
    choose(id::UNIT_COMBO[AXIS_X], 4);
    EXPECT_EQ(state().settings.dim[AXIS_X], 4);
    EXPECT_EQ(dlg().controls().text(id::POS_UNIT_TEXT[AXIS_X]), "mm");
    EXPECT_TRUE(wireStaysQuiet());

    dlg().SendSettingsToDevice(false);
    settle();
    EXPECT_EQ(dlg().controls().text(id::POS_UNIT_TEXT[AXIS_X]), "inch");
    EXPECT_TRUE(wireIs(sendWith({{"\r!dim 1 1 1\r", "\r!dim 4 1 1\r"}})));
}

TEST_F(ConfigWindow, NotUsedDisablesTheOffsetGroupButItsTextIsSent) {
    ASSERT_NO_FATAL_FAILURE(connectDevice([](sim::DeviceModel& m) {
        m.axis[AXIS_X].originSw = 1;
        m.axis[AXIS_X].originOffset = 5;
    }));
    ASSERT_TRUE(allEnabled(dlg(), offsetGroup(AXIS_X), true));

    choose(id::ZERO_MODE_COMBO[AXIS_X], 0);
    EXPECT_EQ(state().settings.originMode[AXIS_X], device::MODE_NOT_USED);
    EXPECT_TRUE(allEnabled(dlg(), offsetGroup(AXIS_X), false));
    EXPECT_EQ(dlg().controls().text(id::OFFSET_EDIT[AXIS_X]), "5.000000");
    EXPECT_TRUE(wireStaysQuiet());

    // Sent as switch 0 and mark 0 with its offset, the axis reads back as "per Instruction".
    click(id::SEND_SETTINGS);
    EXPECT_TRUE(wireIs(sendWith({{"\r!originoffset 0.0000 ", "\r!originoffset 5.0000 "}}) + READ_WITH_COUNT));
    EXPECT_EQ(state().settings.originMode[AXIS_X], device::MODE_PER_INSTRUCTION);
    EXPECT_EQ(dlg().controls().comboSelection(id::ZERO_MODE_COMBO[AXIS_X]), 1);
    EXPECT_TRUE(allEnabled(dlg(), offsetGroup(AXIS_X), true));
}

TEST_F(ConfigWindow, ChoosingAModeThatUsesTheOffsetEnablesItsGroup) {
    ASSERT_NO_FATAL_FAILURE(connectDevice());
    ASSERT_TRUE(allEnabled(dlg(), offsetGroup(AXIS_Y), false));
    for (int item : {1, 2, 3}) {
        choose(id::ZERO_MODE_COMBO[AXIS_Y], item);
        EXPECT_EQ(state().settings.originMode[AXIS_Y], item);
        EXPECT_TRUE(allEnabled(dlg(), offsetGroup(AXIS_Y), true)) << "item " << item;
        choose(id::ZERO_MODE_COMBO[AXIS_Y], 0);
        EXPECT_TRUE(allEnabled(dlg(), offsetGroup(AXIS_Y), false)) << "item " << item;
    }
    EXPECT_TRUE(wireStaysQuiet());
}

TEST_F(ConfigWindow, ReverseAndDecimalPlacesWaitForTheSend) {
    ASSERT_NO_FATAL_FAILURE(connectDevice());
    click(id::REVERSE_CHECK[AXIS_Y]);
    EXPECT_EQ(state().settings.encDir[AXIS_Y], 1);
    choose(id::DECIMALS_COMBO, 5);
    EXPECT_EQ(state().settings.resolution, 5);
    EXPECT_EQ(state().displayDecimals, 3) << "the display keeps its precision until the next send";
    EXPECT_TRUE(wireStaysQuiet());

    click(id::SEND_SETTINGS);
    EXPECT_TRUE(wireIs(sendWith({{"\r!encdir 0 0 0\r", "\r!encdir 0 1 0\r"},
                                 {"\r!resolution 3\r", "\r!resolution 5\r"}}) +
                       READ_WITH_COUNT));
    EXPECT_EQ(state().displayDecimals, 5);
    EXPECT_TRUE(dlg().controls().isChecked(id::REVERSE_CHECK[AXIS_Y]));

    click(id::REVERSE_CHECK[AXIS_Y]);
    EXPECT_EQ(state().settings.encDir[AXIS_Y], 0);
}

}  // namespace
}  // namespace window_test
