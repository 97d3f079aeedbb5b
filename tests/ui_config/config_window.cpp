/*
 * Connects the window to a simulated device and checks the outcome from two sides: the bytes the
 * tool wrote and the state of groups of controls. connectDevice and restartDeviceAndReconnect both
 * end in reconnect, which marks the wire, so wireIs and wireStaysQuiet judge what a test does
 * afterwards. sendWith builds the bytes wireIs expects, and the group functions supply IDs for
 * allEnabled and allShown.
 */
#include "config_window.h"

#include "tests/support/sim_fixture.h"

namespace config_test {

namespace {

constexpr int QUIET_WAIT_MS = 300;  // a handler writes synchronously; the pty delivers in microseconds

}  // namespace

// A fatal assertion leaves only the function it stands in, so each step is wrapped to stop here
// too when it has failed.
void ConfigWindow::connectDevice(const ModelChange& change) {
    ASSERT_NO_FATAL_FAILURE(startDevice(change));
    if (!windowOpen()) {
        ASSERT_NO_FATAL_FAILURE(openWindow());
    }
    ASSERT_NO_FATAL_FAILURE(reconnect());
}

void ConfigWindow::reconnect() {
    ASSERT_NO_FATAL_FAILURE(choosePort(QStringLiteral("COM%1").arg(COM_NUMBER)));
    ASSERT_TRUE(link().isOpen()) << "state: " << dlg().controls().text(id::STATE_TEXT).toStdString();
    markWire();
}

void ConfigWindow::restartDeviceAndReconnect() {
    click(id::DISCONNECT);
    // Without this, the isOpen() check in reconnect could pass on the old link.
    ASSERT_FALSE(link().isOpen());
    ASSERT_NO_FATAL_FAILURE(restartDevice());
    ASSERT_NO_FATAL_FAILURE(reconnect());
}

void ConfigWindow::type(int controlId, const QString& text) { dlg().controls().setText(controlId, text); }

::testing::AssertionResult ConfigWindow::wireIs(const std::string& expected) {
    wireOnceItHas(expected.size());
    // Anything beyond what was expected shows up within a short quiet time.
    while (device().waitForReceived(device().received().size() + 1, testsupport::QUIET_MS)) {
    }
    const std::string actual = device().received();
    if (actual == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the tool wrote \"" << testsupport::escapeBytes(actual) << "\"\n"
                                         << "         expected \"" << testsupport::escapeBytes(expected) << "\"";
}

::testing::AssertionResult ConfigWindow::wireStaysQuiet() {
    // The 1 is a total since the mark, so bytes written before this call fail the check as well.
    if (!device().waitForReceived(1, QUIET_WAIT_MS)) return ::testing::AssertionSuccess();
    const std::string written = device().received();
    return ::testing::AssertionFailure() << "the tool wrote \"" << testsupport::escapeBytes(written) << "\"";
}

std::string sendWith(std::initializer_list<std::pair<std::string, std::string>> replacements) {
    std::string bytes = SEND_DEFAULTS;
    for (const auto& [command, replacement] : replacements) {
        const std::size_t at = bytes.find(command);
        EXPECT_NE(at, std::string::npos) << testsupport::escapeBytes(command) << " is no command of a Send";
        if (at != std::string::npos) bytes.replace(at, command.size(), replacement);
    }
    return bytes;
}

::testing::AssertionResult allEnabled(Dlg& dlg, const std::vector<int>& ids, bool enabled) {
    for (int controlId : ids) {
        // A mismatch means the control is in the opposite state, so the message names the reverse
        // of `enabled`. An empty list passes.
        if (dlg.controls().isEnabled(controlId) != enabled)
            return ::testing::AssertionFailure()
                   << "control " << controlId << " is " << (enabled ? "disabled" : "enabled");
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult allShown(Dlg& dlg, const std::vector<int>& ids, bool shown) {
    for (int controlId : ids) {
        if (dlg.controls().isShown(controlId) != shown)
            return ::testing::AssertionFailure() << "control " << controlId << " is " << (shown ? "hidden" : "shown");
    }
    return ::testing::AssertionSuccess();
}

// Includes the period and offset groups, which the axis type and machine-zero mode can keep
// disabled on an axis in use; expecting the whole list enabled fails then.
std::vector<int> configControls(device::AxisIndex a) {
    return {id::ZERO_BUTTON[a],     id::POS_TEXT[a],      id::POS_LABEL[a],       id::ENCODER_GROUP[a],
            id::TYPE_COMBO[a],      id::PERIOD_LABEL[a],  id::PERIOD_EDIT[a],     id::REVERSE_CHECK[a],
            id::PERIOD_UNIT[a],     id::DIRECTION_LABEL[a], id::UNIT_LABEL[a],    id::UNIT_COMBO[a],
            id::TYPE_LABEL[a],      id::ZERO_MODE_COMBO[a], id::ZERO_MODE_LABEL[a], id::OFFSET_EDIT[a],
            id::OFFSET_LABEL[a],    id::ZERO_GROUP[a],    id::OFFSET_UNIT[a]};
}

std::vector<int> periodGroup(device::AxisIndex a) {
    return {id::PERIOD_LABEL[a], id::PERIOD_EDIT[a], id::PERIOD_UNIT[a]};
}

// Disabled by choosing "not used", though a Send still carries the offset text.
std::vector<int> offsetGroup(device::AxisIndex a) {
    return {id::OFFSET_EDIT[a], id::OFFSET_LABEL[a], id::OFFSET_UNIT[a]};
}

}  // namespace config_test
