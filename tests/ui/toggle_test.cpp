// Every way a user can toggle a check box or an Active box runs the handler a click runs, once: the
// mouse, the Space key, an accessibility client's toggle or press action (what a screen reader or voice
// control sends), and another program setting the widget's state. The window's own check-state writes
// notify nobody.
#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QSignalSpy>
#include <QTest>
#include <limits>

#include "tests/support/window_fixture.h"

namespace window_test {
namespace {

// What switching axis Z on writes with X and Y in use: the new encoder count, then the settings read
// without the count.
const std::string ACTIVATE_Z = "\r!encnumber 3\r" + READ;

enum class Way { Mouse, SpaceKey, AccessibleToggle, AccessiblePress, WidgetSetChecked };

std::string wayName(const ::testing::TestParamInfo<Way>& param) {
    switch (param.param) {
        case Way::Mouse:
            return "Mouse";
        case Way::SpaceKey:
            return "SpaceKey";
        case Way::AccessibleToggle:
            return "AccessibleToggle";
        case Way::AccessiblePress:
            return "AccessiblePress";
        case Way::WidgetSetChecked:
            return "WidgetSetChecked";
    }
    return "";
}

void PrintTo(Way way, std::ostream* out) {
    *out << wayName(::testing::TestParamInfo<Way>(way, 0));
}

class EveryToggle : public WindowTest, public ::testing::WithParamInterface<Way> {
  protected:
    // Toggles the control the given way; returns once the toggle (and so the handler) has run.
    void toggle(int controlId) {
        auto* button = qobject_cast<QAbstractButton*>(dlg().controls().widget(controlId));
        ASSERT_NE(button, nullptr);
        const bool before = button->isChecked();
        switch (GetParam()) {
            case Way::Mouse:
                click(controlId);
                break;
            case Way::SpaceKey:
                dlg().activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg()));
                button->setFocus();
                QTest::keyClick(button, Qt::Key_Space);
                break;
            case Way::AccessibleToggle:
            case Way::AccessiblePress: {
                QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
                ASSERT_NE(accessible, nullptr);
                QAccessibleActionInterface* actions = accessible->actionInterface();
                ASSERT_NE(actions, nullptr);
                if (GetParam() == Way::AccessibleToggle) {
                    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
                    actions->doAction(QAccessibleActionInterface::toggleAction());
                } else {
                    // The press is shown as an animated click that ends on a timer: let events run, with
                    // the poll cycle kept off the wire meanwhile.
                    state().pollPauseTicks = std::numeric_limits<decltype(state().pollPauseTicks)>::max();
                    QSignalSpy clicked(button, &QAbstractButton::clicked);
                    actions->doAction(QAccessibleActionInterface::pressAction());
                    ASSERT_TRUE(clicked.wait(WIRE_WAIT_MS));
                }
                break;
            }
            case Way::WidgetSetChecked:
                button->setChecked(!before);
                break;
        }
        settle();
    }
};

TEST_P(EveryToggle, OfAnAmplitudeBoxSwitchesItsDisplay) {
    connectWindow();
    ASSERT_FALSE(dlg().controls().isEnabled(id::AMP_TEXT[AXIS_Y]));
    ASSERT_NO_FATAL_FAILURE(toggle(id::AMP_CHECK[AXIS_Y]));
    ASSERT_TRUE(dlg().controls().isChecked(id::AMP_CHECK[AXIS_Y]));
    for (int controlId : {id::AMP_LABEL[AXIS_Y], id::AMP_TEXT[AXIS_Y], id::AMP_BAR[AXIS_Y]})
        EXPECT_TRUE(dlg().controls().isEnabled(controlId)) << controlId;
    EXPECT_FALSE(dlg().controls().isEnabled(id::AMP_TEXT[AXIS_X]));

    ASSERT_NO_FATAL_FAILURE(toggle(id::AMP_CHECK[AXIS_Y]));
    EXPECT_FALSE(dlg().controls().isEnabled(id::AMP_TEXT[AXIS_Y]));
}

TEST_P(EveryToggle, OfAnActiveBoxSwitchesTheAxisOnInTheDevice) {
    connectWindow([](sim::DeviceModel& m) { m.encNumber = 2; });
    ASSERT_FALSE(dlg().controls().isChecked(id::ACTIVE_CHECK[AXIS_Z]));
    ASSERT_NO_FATAL_FAILURE(toggle(id::ACTIVE_CHECK[AXIS_Z]));
    EXPECT_TRUE(dlg().controls().isChecked(id::ACTIVE_CHECK[AXIS_Z]));
    // Exactly once: the exchanges run inside the handler, so the wire is complete when it returns.
    EXPECT_EQ(testsupport::escapeBytes(wire(ACTIVATE_Z)), testsupport::escapeBytes(ACTIVATE_Z));
    EXPECT_EQ(state().settings.active[AXIS_Z], 1);
    EXPECT_TRUE(dlg().controls().isEnabled(id::TYPE_COMBO[AXIS_Z]));
    EXPECT_TRUE(dlg().controls().isShown(id::POS_TEXT[AXIS_Z]));
}

TEST_P(EveryToggle, OfAnActiveBoxIsUndoneWhenTheAxesWouldNotStayALeadingRun) {
    connectWindow([](sim::DeviceModel& m) { m.encNumber = 1; });
    ASSERT_NO_FATAL_FAILURE(toggle(id::ACTIVE_CHECK[AXIS_Z]));
    // The handler took the box back at once: Y is not in use.
    EXPECT_FALSE(dlg().controls().isChecked(id::ACTIVE_CHECK[AXIS_Z]));
    EXPECT_EQ(state().settings.active[AXIS_Z], 0);
    EXPECT_TRUE(device().received().empty());
}

TEST_P(EveryToggle, OfAReverseBoxChangesTheDirectionToSend) {
    connectWindow();
    ASSERT_NO_FATAL_FAILURE(toggle(id::REVERSE_CHECK[AXIS_Y]));
    EXPECT_EQ(state().settings.encDir[AXIS_Y], 1);
    ASSERT_NO_FATAL_FAILURE(toggle(id::REVERSE_CHECK[AXIS_Y]));
    EXPECT_EQ(state().settings.encDir[AXIS_Y], 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, EveryToggle,
                         ::testing::Values(Way::Mouse, Way::SpaceKey, Way::AccessibleToggle,
                                           Way::AccessiblePress, Way::WidgetSetChecked),
                         wayName);

class ToggleTest : public WindowTest {};

TEST_F(ToggleTest, TheWindowsOwnCheckStateWritesRunNoHandler) {
    connectWindow([](sim::DeviceModel& m) { m.encNumber = 2; });
    dlg().controls().setChecked(id::ACTIVE_CHECK[AXIS_Z], true);
    dlg().controls().setChecked(id::AMP_CHECK[AXIS_X], true);
    dlg().controls().setChecked(id::REVERSE_CHECK[AXIS_X], true);
    EXPECT_EQ(state().settings.active[AXIS_Z], 0);
    EXPECT_FALSE(dlg().controls().isEnabled(id::AMP_TEXT[AXIS_X]));
    EXPECT_EQ(state().settings.encDir[AXIS_X], 0);
    EXPECT_TRUE(device().received().empty());
}

}  // namespace
}  // namespace window_test
