// The window right after start-up, before the user does anything.
#include <QApplication>
#include <QLabel>

#include "tests/support/window_fixture.h"
#include "ui/qt/resources.h"
#include "ui/texts.h"

namespace window_test {
namespace {

// Exactly these are enabled after start-up.
const std::vector<int> STARTUP_ENABLED =
    sorted({1, 1000, 1001, 1003, 1012, 1013, 1084, 1085, 1086, 1087, 1088, 1089});

// Adds nothing to WindowTest and only names the suite. Each test decides for itself whether a
// simulated device exists before the window opens.
class StartupTest : public WindowTest {};

TEST_F(StartupTest, OnlyThePortAreaTheLampsAndTheBarsAreEnabled) {
    // The device is started before the window opens, which gives the port list its one entry;
    // NoPortsGiveAnEmptyEnabledList leaves this call out and finds the list empty.
    startDevice();
    Dlg& window = openWindow();
    EXPECT_TRUE(sameControls(enabledControls(window), STARTUP_ENABLED));
    EXPECT_TRUE(hiddenControls(window).empty());
    EXPECT_EQ(window.uiLanguage(), ui::UI_LANG_ENGLISH);
    // No port has been chosen yet, so the poll timer stands still and the link is closed.
    EXPECT_FALSE(window.pollTimerRunning());
    EXPECT_FALSE(link().isOpen());
    EXPECT_EQ(QApplication::focusWidget(), window.controls().widget(id::EXIT));

    // lampOn gives the control's state, this picture what is really drawn. QImage equality also
    // compares the pixel format, and a pixmap can come back in a different one, so the label's
    // image is converted to RGB32 first.
    const QImage off = ui::lampImage(false);
    for (device::AxisIndex axis : AXES) {
        EXPECT_FALSE(window.controls().lampOn(id::LAMP[axis]));
        EXPECT_EQ(qobject_cast<QLabel*>(window.controls().widget(id::LAMP[axis]))
                      ->pixmap()
                      .toImage()
                      .convertToFormat(QImage::Format_RGB32),
                  off);
        EXPECT_EQ(window.controls().barPosition(id::AMP_BAR[axis]), 0);
        EXPECT_EQ(window.controls().text(id::POS_TEXT[axis]), QStringLiteral("Wait..."));
        EXPECT_EQ(window.controls().text(id::AMP_TEXT[axis]), QStringLiteral("0 %"));
        EXPECT_EQ(window.controls().text(id::POS_UNIT_TEXT[axis]), QString());
        EXPECT_FALSE(window.controls().isChecked(id::AMP_CHECK[axis]));
    }
}

TEST_F(StartupTest, TextsAndListsAreSetAndNothingIsSelected) {
    startDevice();
    Dlg& window = openWindow();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Pelimorvant 3D Configuration Tool"));
    const std::pair<int, const char*> texts[] = {
        {id::STATE_TEXT, "Select COM port..."},
        {id::PORT_LIST, "Select Port..."},
        {id::PORT_GROUP, "COM-Port"},
        {id::STATE_LABEL, "State:"},
        {id::EXIT, "Exit"},
        {id::DISCONNECT, "Disconnect"},
        {id::POSITIONS_GROUP, "Positions"},
        {id::AMPLITUDES_GROUP, "Amplitudes"},
        {id::CONFIG_GROUP, "Configuration"},
        {id::ENCODER_GROUP[AXIS_Y], "Encoder Y"},
        {id::ACTIVE_CHECK[AXIS_Z], "Active"},
        {id::ZERO_GROUP[AXIS_X], "Machine Zero Settings"},
        {id::FIRMWARE_LABEL, "Firmware:"},
        {id::FIRMWARE_TEXT, ""},
        {id::ZERO_BUTTON[AXIS_Z], "Zo"},
        {id::SEND_SETTINGS, "Send Settings"},
    };
    for (const auto& [controlId, text] : texts)
        EXPECT_EQ(window.controls().text(controlId), QString::fromUtf8(text)) << controlId;

    // The prompt checked above is not a list entry: the list holds one item and has no selection,
    // yet its text reads "Select Port...".
    ASSERT_EQ(window.controls().comboCount(id::PORT_LIST), 1);
    EXPECT_EQ(window.controls().comboItem(id::PORT_LIST, 0), QStringLiteral("COM3"));
    EXPECT_EQ(window.controls().comboSelection(id::PORT_LIST), -1);
    for (device::AxisIndex axis : AXES) {
        // Each pair is a list and its number of entries. With no selection (-1) these lists show
        // an empty text, unlike the port list with its prompt.
        const std::pair<int, int> lists[] = {
            {id::TYPE_COMBO[axis], 3}, {id::UNIT_COMBO[axis], 6}, {id::ZERO_MODE_COMBO[axis], 4}};
        for (const auto& [controlId, count] : lists) {
            EXPECT_EQ(window.controls().comboCount(controlId), count) << controlId;
            EXPECT_EQ(window.controls().comboSelection(controlId), -1) << controlId;
            EXPECT_EQ(window.controls().text(controlId), QString()) << controlId;
        }
        // Selections are indexes, so the order of the entries matters. Index 3 is the last of four
        // zero modes and index 2 the last of three types; a missing or moved entry would make an
        // index show another text.
        EXPECT_EQ(window.controls().comboItem(id::ZERO_MODE_COMBO[axis], 0), QStringLiteral("not used"));
        EXPECT_EQ(window.controls().comboItem(id::ZERO_MODE_COMBO[axis], 3),
                  QStringLiteral("per Reference Mark"));
        EXPECT_EQ(window.controls().comboItem(id::TYPE_COMBO[axis], 2), QStringLiteral("3 - 1Vpp analog"));
    }
    EXPECT_EQ(window.controls().comboCount(id::DECIMALS_COMBO), 7);
    EXPECT_EQ(window.controls().comboSelection(id::DECIMALS_COMBO), -1);
}

TEST_F(StartupTest, NoPortsGiveAnEmptyEnabledList) {
    // Without a device there is no port to list, but the list stays enabled and keeps its prompt.
    Dlg& window = openWindow();
    EXPECT_EQ(window.controls().comboCount(id::PORT_LIST), 0);
    EXPECT_TRUE(window.controls().isEnabled(id::PORT_LIST));
    EXPECT_EQ(window.controls().text(id::PORT_LIST), QStringLiteral("Select Port..."));
}

TEST_F(StartupTest, ExitWithoutAConnectionEndsTheDialog) {
    Dlg& window = openWindow();
    window.OnExit();
    // A new QDialog has the result Rejected, so Accepted shows that OnExit ended the dialog and
    // did not merely hide it.
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(link().isOpen());
}

}  // namespace
}  // namespace window_test
