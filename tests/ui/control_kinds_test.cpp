// The dialog layer refuses an operation on a control of the wrong kind: it stops the program at the
// call, naming the operation, the control and its kind, in every build the tests use.
#include <gtest/gtest.h>

#include <QDialog>
#include <functional>

#include "ui/control_ids.h"
#include "ui/qt/dialog_layer.h"

namespace {

namespace id = ui::id;
using ui::DialogLayer;

struct Misuse {
    const char* name;
    std::function<void(DialogLayer&)> call;
    const char* message;  // what the program says as it stops
};

const Misuse MISUSES[] = {
    {"setChecked on a static text", [](DialogLayer& l) { l.setChecked(id::STATE_TEXT, true); },
     "setChecked on control 1001, static text"},
    {"isChecked on a push button", [](DialogLayer& l) { (void)l.isChecked(id::DISCONNECT); },
     "isChecked on control 1011, push button"},
    {"a list choice on the default button", [](DialogLayer& l) { l.comboSelect(id::EXIT, 0); },
     "comboSelect on control 1, default push button"},
    {"a bar position on a text", [](DialogLayer& l) { l.setBarPosition(id::AMP_TEXT[0], 5); },
     "setBarPosition on control 1093, static text"},
    {"a lamp on the logo", [](DialogLayer& l) { l.setLamp(id::LOGO, true); },
     "setLamp on control 1013, the logo"},
    {"text on a lamp", [](DialogLayer& l) { l.setText(id::LAMP[0], "x"); },
     "setText on control 1084, bitmap"},
    {"an ID the window does not have", [](DialogLayer& l) { l.enable(4242, true); },
     "enable on control 4242, which the window does not have"},
};

TEST(ControlKinds, AnOperationOnTheWrongKindStopsTheProgram) {
    // The window's toolkit runs threads of its own: the death tests start the binary afresh.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_TRUE(ui::controlMisuseFatal());
    for (const Misuse& misuse : MISUSES) {
        SCOPED_TRACE(misuse.name);
        EXPECT_DEATH(
            {
                QDialog window;
                DialogLayer layer(window);
                misuse.call(layer);
            },
            misuse.message);
    }
}

// pelimorvant-config's release build: a misuse does nothing, and the right kinds work as ever.
TEST(ControlKinds, WithTheCheckOffAMisuseDoesNothing) {
    struct Restore {
        ~Restore() { ui::setControlMisuseFatal(true); }
    } restore;
    ui::setControlMisuseFatal(false);
    QDialog window;
    DialogLayer layer(window);
    layer.setText(id::STATE_TEXT, "Connected!");
    for (const Misuse& misuse : MISUSES) misuse.call(layer);
    EXPECT_EQ(layer.text(id::STATE_TEXT), "Connected!");
    EXPECT_FALSE(layer.isChecked(id::STATE_TEXT));
    EXPECT_EQ(layer.comboCount(id::EXIT), 0);
    EXPECT_FALSE(layer.lampOn(id::LOGO));
    EXPECT_FALSE(layer.isEnabled(4242));
    layer.setChecked(id::ACTIVE_CHECK[0], true);
    EXPECT_TRUE(layer.isChecked(id::ACTIVE_CHECK[0]));
}

}  // namespace
