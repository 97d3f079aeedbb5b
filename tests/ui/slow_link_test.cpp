// Slow links through the real window: a device behind a Bluetooth module or a network serial server
// (replies 60 or 150 ms late, or 30 to 120 ms jittering) connects, shows its settings and every live
// value right; a device that takes its time to store a Save shows exactly the stored values after the
// Save, and the next Send writes them back unchanged.
#include <functional>
#include <string>

#include "device/display.h"
#include "tests/support/device_models.h"
#include "tests/support/window_fixture.h"

namespace window_test {
namespace {

const std::string SEND_WIRE = testsupport::SLOW_LINK_MODEL_SEND;
const std::string READ_WIRE = CONNECT_WIRE.substr(std::string("?version\r").size());

class SlowLinkWindow : public WindowTest {
  protected:
    void expectPanel() {
        const char* const periods[] = {"0.040000", "0.500000", "0.125000"};
        const char* const offsets[] = {"2.500000", "-12.125000", "0.750000"};
        const int typeItem[] = {2, 1, 0};
        const int unitItem[] = {0, 4, 1};
        const int zeroItem[] = {3, 2, 1};
        const bool reverse[] = {true, false, true};
        for (device::AxisIndex a : AXES) {
            SCOPED_TRACE(a);
            EXPECT_TRUE(dlg().controls().isChecked(id::ACTIVE_CHECK[a]));
            EXPECT_EQ(dlg().controls().comboSelection(id::TYPE_COMBO[a]), typeItem[a]);
            EXPECT_EQ(dlg().controls().text(id::PERIOD_EDIT[a]), periods[a]);
            EXPECT_EQ(dlg().controls().isChecked(id::REVERSE_CHECK[a]), reverse[a]);
            EXPECT_EQ(dlg().controls().comboSelection(id::UNIT_COMBO[a]), unitItem[a]);
            EXPECT_EQ(dlg().controls().comboSelection(id::ZERO_MODE_COMBO[a]), zeroItem[a]);
            EXPECT_EQ(dlg().controls().text(id::OFFSET_EDIT[a]), offsets[a]);
        }
        EXPECT_EQ(dlg().controls().comboSelection(id::DECIMALS_COMBO), 3);
        EXPECT_EQ(state().displayDecimals, 3);
    }

    // One tick with the X amplitude box ticked: exactly the tick's bytes, and every value its own.
    void expectTickRight() {
        markWire();
        ticks(1);
        EXPECT_EQ(wire(TICK_WIRE_WITH_AMPLITUDES), TICK_WIRE_WITH_AMPLITUDES);
        const float position[] = {-123.4567f, 45.25f, 1000.0f};
        const bool lamp[] = {true, false, true};
        char text[device::POSITION_TEXT_SIZE];
        for (device::AxisIndex a : AXES) {
            device::formatPosition(text, position[a], 3);
            EXPECT_EQ(dlg().controls().text(id::POS_TEXT[a]), text) << a;
            EXPECT_EQ(dlg().controls().lampOn(id::LAMP[a]), lamp[a]) << a;
        }
        device::formatAmplitude(text, 57);
        EXPECT_EQ(dlg().controls().text(id::AMP_TEXT[AXIS_X]), text);
        char error[32];
        device::formatDeviceError(error, 7);
        EXPECT_EQ(dlg().controls().text(id::STATE_TEXT), error);
    }

    // The round trip the state text's tooltip shows.
    double roundTripShown() {
        const QString tip = dlg().controls().widget(id::STATE_TEXT)->toolTip();
        const QString head = QStringLiteral("Round trip to the device: ");
        if (!tip.startsWith(head) || !tip.endsWith(QStringLiteral(" ms")))
            return -1;
        return tip.mid(head.size(), tip.size() - head.size() - 3).toDouble();
    }
};

class SlowLinks : public SlowLinkWindow, public ::testing::WithParamInterface<testsupport::SlowLink> {};

TEST_P(SlowLinks, ConnectReadTheSettingsAndPollEveryValueRight) {
    const testsupport::SlowLink& c = GetParam();
    sim::Simulator& sim = startDevice(testsupport::slowLinkModel);
    sim::Faults faults;
    c.apply(faults);
    sim.setFaults(faults);
    openWindow();
    markWire();
    ASSERT_NO_FATAL_FAILURE(connectWindow());
    expectPanel();
    EXPECT_GE(roundTripShown(), c.leastRoundTripMs);

    click(id::AMP_CHECK[AXIS_X]);
    for (int tick = 0; tick < 3; ++tick) {
        SCOPED_TRACE(tick);
        expectTickRight();
    }
    EXPECT_GE(roundTripShown(), c.leastRoundTripMs);
}

INSTANTIATE_TEST_SUITE_P(Links, SlowLinks, ::testing::ValuesIn(testsupport::slowLinks()), CaseName());

class SlowStore : public SlowLinkWindow, public ::testing::WithParamInterface<int> {};

TEST_P(SlowStore, SaveShowsTheStoredValuesAndTheNextSendWritesThemBack) {
    ASSERT_NO_FATAL_FAILURE(connectWindow(testsupport::slowLinkModel));
    sim::Faults faults;
    faults.saveDelayMs = GetParam();
    device().setFaults(faults);

    markWire();
    click(id::SAVE_SETTINGS);
    const std::string saved = SEND_WIRE + "\r!save\r" + READ_WIRE;
    EXPECT_EQ(wire(saved), saved);
    EXPECT_EQ(device().saveCount(), 1);
    expectPanel();

    // Once the pause after the Save has run out, Send writes back exactly what the device holds.
    ticks(state().pollPauseTicks);
    ASSERT_TRUE(dlg().controls().isEnabled(id::SEND_SETTINGS));
    markWire();
    click(id::SEND_SETTINGS);
    const std::string sent = SEND_WIRE + READ_WIRE;
    EXPECT_EQ(wire(sent), sent);
    sim::DeviceModel want;
    testsupport::slowLinkModel(want);
    const sim::DeviceModel held = device().model();
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(held.axis[a].encPeriod, want.axis[a].encPeriod) << a;
        EXPECT_EQ(held.axis[a].originOffset, want.axis[a].originOffset) << a;
        EXPECT_EQ(held.axis[a].dim, want.axis[a].dim) << a;
    }
    EXPECT_EQ(held.resolution, 3);
    expectPanel();
}

INSTANTIATE_TEST_SUITE_P(StoreTimes, SlowStore, ::testing::Values(150, 400),
                         [](const ::testing::TestParamInfo<int>& p) {
                             return "Store" + std::to_string(p.param) + "ms";
                         });

}  // namespace
}  // namespace window_test
