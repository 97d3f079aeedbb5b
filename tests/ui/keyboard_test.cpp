// The window with the keyboard alone: tab order, Enter on each kind of control, Esc and the close box.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "ui/control_map.h"
#include "tests/support/window_fixture.h"

namespace window_test {
namespace {

class KeyboardTest : public WindowTest {
  protected:
    void activate() {
        dlg().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg()));
    }
    // The control that has the focus (a combo box's line edit counts as its combo box); 0 for none.
    int focusedControl() {
        for (QWidget* w = QApplication::focusWidget(); w != nullptr; w = w->parentWidget()) {
            for (int controlId : allControls())
                if (dlg().controls().widget(controlId) == w)
                    return controlId;
        }
        return 0;
    }
    // The widget keys go to when `controlId` has the focus.
    QWidget* keyTarget(int controlId) {
        QWidget* w = dlg().controls().widget(controlId);
        if (auto* combo = qobject_cast<QComboBox*>(w))
            return combo->lineEdit();
        return w;
    }
    void pressOn(int controlId, Qt::Key key) {
        dlg().controls().widget(controlId)->setFocus();
        QTest::keyClick(keyTarget(controlId), key);
        settle();
    }
};

TEST_F(KeyboardTest, TabVisitsTheEnabledTabStopsInTemplateOrderStartingOnExit) {
    connectWindow();
    activate();
    dlg().controls().widget(id::EXIT)->setFocus();
    std::vector<int> expected;
    for (const ui::ControlSpec& spec : ui::controlMap()) {
        if (ui::isTabStop(spec.kind) && dlg().controls().isEnabled(spec.id) &&
            dlg().controls().isShown(spec.id))
            expected.push_back(spec.id);
    }
    ASSERT_EQ(expected.front(), id::EXIT);
    std::vector<int> visited = {focusedControl()};
    for (std::size_t i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.push_back(focusedControl());
    }
    EXPECT_EQ(visited, expected);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(focusedControl(), id::EXIT);  // and round again
}

TEST_F(KeyboardTest, AtStartTheFocusIsOnExitAndTabReachesThePortList) {
    startDevice();
    openWindow();
    activate();
    EXPECT_EQ(focusedControl(), id::EXIT);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(focusedControl(), id::PORT_LIST);
    // Down in the closed list is a confirmed choice: it connects.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    settle();
    EXPECT_EQ(dlg().controls().text(id::STATE_TEXT), QStringLiteral("Connected!"));
}

// Enter where the focus is not on a push button clicks Exit: OnExit closes the port and ends the dialog.
struct EnterCase {
    const char* name;
    int controlId;
};

void PrintTo(const EnterCase& c, std::ostream* out) {
    *out << c.name;
}

class EnterEndsTheProgram : public KeyboardTest, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(EnterEndsTheProgram, ThroughOnExit) {
    connectWindow();
    activate();
    pressOn(GetParam().controlId, Qt::Key_Return);
    EXPECT_EQ(dlg().result(), QDialog::Accepted);
    EXPECT_FALSE(dlg().isVisible());
    EXPECT_FALSE(link().isOpen());
    EXPECT_FALSE(dlg().pollTimerRunning());
}

INSTANTIATE_TEST_SUITE_P(Controls, EnterEndsTheProgram,
                         ::testing::Values(EnterCase{"Exit", id::EXIT},
                                           EnterCase{"PeriodField", id::PERIOD_EDIT[AXIS_X]},
                                           EnterCase{"TypeListText", id::TYPE_COMBO[AXIS_Y]},
                                           EnterCase{"ReverseBox", id::REVERSE_CHECK[AXIS_Z]},
                                           EnterCase{"AmplitudeBox", id::AMP_CHECK[AXIS_X]},
                                           EnterCase{"ActiveBox", id::ACTIVE_CHECK[AXIS_Y]},
                                           EnterCase{"DecimalsText", id::DECIMALS_COMBO}),
                         CaseName());

// A value typed and Enter pressed: the window asks first, and a second Enter is the question's Cancel,
// which returns to the window as it was, the focus in the field.
TEST_F(KeyboardTest, EnterAfterTypingAsksAndASecondEnterKeepsTheValueAndTheFocus) {
    connectWindow();
    activate();
    dlg().controls().widget(id::PERIOD_EDIT[AXIS_X])->setFocus();
    QTest::keyClick(keyTarget(id::PERIOD_EDIT[AXIS_X]), Qt::Key_End);
    QTest::keyClicks(keyTarget(id::PERIOD_EDIT[AXIS_X]), QStringLiteral("5"));
    QTest::keyClick(keyTarget(id::PERIOD_EDIT[AXIS_X]), Qt::Key_Return);
    ASSERT_TRUE(dlg().questionOpen());
    QWidget* question = QApplication::activeModalWidget();
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(question));
    QTest::keyClick(question, Qt::Key_Return);
    settle();
    EXPECT_FALSE(dlg().questionOpen());
    EXPECT_TRUE(dlg().isVisible());
    EXPECT_EQ(dlg().controls().text(id::PERIOD_EDIT[AXIS_X]), QStringLiteral("0.0200005"));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg()));
    EXPECT_EQ(focusedControl(), id::PERIOD_EDIT[AXIS_X]);
    EXPECT_TRUE(link().isOpen());
}

TEST_F(KeyboardTest, EnterInThePortListTextEndsTheProgramWithoutConnecting) {
    startDevice();
    openWindow();
    activate();
    dlg().controls().widget(id::PORT_LIST)->setFocus();
    QTest::keyClicks(keyTarget(id::PORT_LIST), QStringLiteral("COM3"));
    QTest::keyClick(keyTarget(id::PORT_LIST), Qt::Key_Return);
    EXPECT_EQ(dlg().result(), QDialog::Accepted);
    EXPECT_EQ(dlg().controls().comboCount(id::PORT_LIST), 1);
    EXPECT_TRUE(device().received().empty());
}

TEST_F(KeyboardTest, EnterOnAPushButtonClicksThatButton) {
    connectWindow();
    activate();
    pressOn(id::ZERO_BUTTON[AXIS_Z], Qt::Key_Return);
    EXPECT_EQ(wire("!pos z 0\r"), "!pos z 0\r");
    EXPECT_TRUE(dlg().isVisible());
    // The focus moves on: Enter in a field clicks Exit again, not the zero button.
    markWire();
    pressOn(id::DISCONNECT, Qt::Key_Enter);
    EXPECT_EQ(dlg().controls().text(id::STATE_TEXT), QStringLiteral("Disconnected!"));
    EXPECT_TRUE(dlg().isVisible());
    EXPECT_TRUE(device().received().empty());
}

// Send and Save disable themselves for the quiet ticks that follow. The focus must not fall through to
// the next tab stop, the Active box of X, where the next Space would switch the axis off.
class FocusDuringThePause : public KeyboardTest, public ::testing::WithParamInterface<int> {};

TEST_P(FocusDuringThePause, StaysWithTheWindowAndReturnsToTheButton) {
    const int button = GetParam();
    connectWindow();
    activate();
    pressOn(button, Qt::Key_Space);
    ASSERT_FALSE(dlg().controls().isEnabled(button));
    EXPECT_EQ(QApplication::focusWidget(), &dlg());
    EXPECT_EQ(focusedControl(), 0);

    // The next Space changes nothing and sends nothing.
    markWire();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(dlg().controls().isChecked(id::ACTIVE_CHECK[AXIS_X]));
    EXPECT_TRUE(dlg().isVisible());
    EXPECT_TRUE(device().received().empty());

    ticks(state().pollPauseTicks - 1);
    EXPECT_FALSE(dlg().controls().isEnabled(button));
    EXPECT_EQ(focusedControl(), 0);
    ticks(1);
    EXPECT_TRUE(dlg().controls().isEnabled(button));
    EXPECT_EQ(focusedControl(), button);
}

TEST_P(FocusDuringThePause, StaysWhereTheUserMovedItMeanwhile) {
    const int button = GetParam();
    connectWindow();
    activate();
    pressOn(button, Qt::Key_Space);
    // Tab from the window starts at the first tab stop.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(focusedControl(), id::EXIT);
    dlg().controls().widget(id::PERIOD_EDIT[AXIS_Y])->setFocus();
    ticks(state().pollPauseTicks);
    EXPECT_TRUE(dlg().controls().isEnabled(button));
    EXPECT_EQ(focusedControl(), id::PERIOD_EDIT[AXIS_Y]);
}

TEST_P(FocusDuringThePause, EnterMeanwhileIsExitAsOutsideAnyPushButton) {
    connectWindow();
    activate();
    pressOn(GetParam(), Qt::Key_Space);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_EQ(dlg().result(), QDialog::Accepted);
    EXPECT_FALSE(link().isOpen());
}

INSTANTIATE_TEST_SUITE_P(Buttons, FocusDuringThePause,
                         ::testing::Values(id::SEND_SETTINGS, id::SAVE_SETTINGS),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return param.param == id::SEND_SETTINGS ? std::string("Send")
                                                                     : std::string("Save");
                         });

// Connecting disables the port list, Disconnect nearly everything: the focus must not fall through to
// Exit, where the next Space would end the program.
TEST_F(KeyboardTest, ConnectingFromThePortListAndDisconnectingKeepTheFocusOffExit) {
    startDevice();
    openWindow();
    activate();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    settle();
    ASSERT_EQ(dlg().controls().text(id::STATE_TEXT), QStringLiteral("Connected!"));
    EXPECT_EQ(QApplication::focusWidget(), &dlg());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(dlg().isVisible());
    EXPECT_TRUE(link().isOpen());

    pressOn(id::DISCONNECT, Qt::Key_Space);
    ASSERT_EQ(dlg().controls().text(id::STATE_TEXT), QStringLiteral("Disconnected!"));
    EXPECT_EQ(focusedControl(), id::PORT_LIST);
}

TEST_F(KeyboardTest, AfterAFailedIdentificationTheFocusIsStillInThePortList) {
    startDevice([](sim::DeviceModel& m) { m.version = "Acme Encoder 2.0"; });
    openWindow();
    activate();
    pressOn(id::PORT_LIST, Qt::Key_Down);
    ASSERT_EQ(dlg().controls().text(id::STATE_TEXT), QStringLiteral("Pelimorvant 3D not found!"));
    EXPECT_EQ(focusedControl(), id::PORT_LIST);
}

TEST_F(KeyboardTest, AHangUpTakesTheFocusFromADisabledControlToThePortList) {
    connectWindow();
    activate();
    dlg().controls().widget(id::ZERO_BUTTON[AXIS_Y])->setFocus();
    device().hangUp();
    ticks(1);
    ASSERT_EQ(dlg().controls().text(id::STATE_TEXT), QStringLiteral("Connection lost! Waiting for COM3 to return..."));
    EXPECT_EQ(focusedControl(), id::PORT_LIST);
}

TEST_F(KeyboardTest, EscapeEndsTheDialogWithoutOnExit) {
    connectWindow();
    activate();
    pressOn(id::PERIOD_EDIT[AXIS_X], Qt::Key_Escape);
    EXPECT_EQ(dlg().result(), QDialog::Rejected);
    EXPECT_FALSE(dlg().isVisible());
    // OnExit did not run: the port stays open until the link's teardown.
    EXPECT_TRUE(link().isOpen());
}

TEST_F(KeyboardTest, TheCloseBoxEndsTheDialogWithoutOnExit) {
    connectWindow();
    EXPECT_TRUE(dlg().close());
    EXPECT_EQ(dlg().result(), QDialog::Rejected);
    EXPECT_TRUE(link().isOpen());
}

}  // namespace
}  // namespace window_test
