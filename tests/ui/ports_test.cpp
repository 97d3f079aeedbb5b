// The port list that follows the plug and the reconnection after a pulled cable, through the real
// window against simulators whose COMn entries come and go as adapters do.
#include <QComboBox>
#include <QElapsedTimer>
#include <QTest>

#include "tests/support/window_fixture.h"
#include "ui/texts.h"

namespace window_test {
namespace {

// Far beyond the watcher's bound of well under a second; reached only when a test fails.
constexpr int FOLLOW_WAIT_MS = 5000;

class PortsTest : public WindowTest {
  protected:
    QStringList items() {
        QStringList names;
        for (int i = 0; i < dlg().controls().comboCount(id::PORT_LIST); ++i) names << QString::fromStdString(dlg().controls().comboItem(id::PORT_LIST, i));
        return names;
    }
    QString waitingText() const {
        return QString::fromUtf8(ui::PortText[ui::UI_LANG_ENGLISH][ui::STATE_WAITING_FOR_PORT]).arg("COM3");
    }
    // Lets the window's events run until the list shows `expected`.
    ::testing::AssertionResult listBecomes(const QStringList& expected) {
        QElapsedTimer waited;
        waited.start();
        while (items() != expected && waited.elapsed() < FOLLOW_WAIT_MS) QTest::qWait(10);
        return items() == expected ? ::testing::AssertionSuccess()
                                   : ::testing::AssertionFailure() << items().join(' ').toStdString();
    }
};

TEST_F(PortsTest, TheListFollowsThePlugAndKeepsTheChoiceAndTheText) {
    startDevice();
    openWindow();
    ASSERT_EQ(items(), QStringList{"COM3"});
    EXPECT_EQ(dlg().controls().comboItemToolTip(id::PORT_LIST, 0),
              "Device: " + QString::fromStdString(portsDir()) + "/COM3");

    sim::Simulator& second = startDevice({}, 12);
    ASSERT_TRUE(listBecomes({"COM12", "COM3"}));  // sorted as text
    EXPECT_EQ(dlg().controls().text(id::PORT_LIST), QStringLiteral("Select Port..."));
    EXPECT_EQ(dlg().controls().comboSelection(id::PORT_LIST), -1);

    // A choice that stays is kept while others come and go.
    auto* combo = qobject_cast<QComboBox*>(dlg().controls().widget(id::PORT_LIST));
    combo->setCurrentIndex(1);
    second.hangUp();
    ASSERT_TRUE(listBecomes({"COM3"}));
    EXPECT_EQ(dlg().controls().comboSelection(id::PORT_LIST), 0);
    EXPECT_EQ(dlg().controls().text(id::PORT_LIST), QStringLiteral("COM3"));
    ASSERT_TRUE(second.plugIn());
    ASSERT_TRUE(listBecomes({"COM12", "COM3"}));
    EXPECT_EQ(dlg().controls().comboItem(id::PORT_LIST, dlg().controls().comboSelection(id::PORT_LIST)), QStringLiteral("COM3"));

    // While connected the list stands still; Disconnect shows what came meanwhile.
    choosePort(QStringLiteral("COM3"));
    ASSERT_TRUE(dlg().pollTimerRunning());
    second.hangUp();
    QTest::qWait(2 * serial::PORT_CHANGE_MAX_DELAY_MS);
    EXPECT_EQ(items(), (QStringList{"COM12", "COM3"}));
    click(id::DISCONNECT);
    EXPECT_EQ(items(), QStringList{"COM3"});
}

// A pulled cable and the same port back: the window connects by itself, as a choice of the port does,
// and polls again.
TEST_F(PortsTest, TheSamePortBackIsConnectedAgainByItself) {
    connectWindow();
    device().hangUp();
    ticks(1);
    EXPECT_EQ(dlg().controls().text(id::STATE_TEXT), waitingText());
    EXPECT_TRUE(dlg().waitingToReconnect());
    EXPECT_TRUE(dlg().controls().isEnabled(id::DISCONNECT));
    ASSERT_TRUE(listBecomes({}));

    markWire();
    ASSERT_TRUE(device().plugIn());
    QTRY_VERIFY_WITH_TIMEOUT(dlg().pollTimerRunning(), FOLLOW_WAIT_MS);
    settle();  // the timer runs from the identification on; the connection ends with its settings read
    EXPECT_EQ(dlg().controls().text(id::STATE_TEXT), QStringLiteral("Reconnected!"));
    EXPECT_FALSE(dlg().waitingToReconnect());
    EXPECT_FALSE(dlg().controls().isEnabled(id::PORT_LIST));
    EXPECT_EQ(dlg().controls().text(id::PORT_LIST), QStringLiteral("COM3"));
    EXPECT_EQ(wire(CONNECT_WIRE), CONNECT_WIRE);
    // Polling again once the start-up pause has passed.
    markWire();
    QTRY_VERIFY_WITH_TIMEOUT(device().received().find("?pos\r") != std::string::npos, FOLLOW_WAIT_MS);
}

TEST_F(PortsTest, AnotherPortIsNeverConnectedByItself) {
    connectWindow();
    device().hangUp();
    ticks(1);
    ASSERT_TRUE(dlg().waitingToReconnect());
    sim::Simulator& other = startDevice({}, 4);
    ASSERT_TRUE(listBecomes({"COM4"}));
    QTest::qWait(2 * serial::PORT_CHANGE_MAX_DELAY_MS);
    EXPECT_FALSE(link().isOpen());
    EXPECT_TRUE(other.received().empty());
    EXPECT_TRUE(dlg().waitingToReconnect());
    EXPECT_EQ(dlg().controls().text(id::STATE_TEXT), waitingText());
}

TEST_F(PortsTest, DisconnectEndsTheWaiting) {
    connectWindow();
    sim::Simulator& lost = device();
    lost.hangUp();
    ticks(1);
    ASSERT_TRUE(dlg().waitingToReconnect());
    click(id::DISCONNECT);
    EXPECT_FALSE(dlg().waitingToReconnect());
    EXPECT_EQ(dlg().controls().text(id::STATE_TEXT), QStringLiteral("Disconnected!"));
    EXPECT_FALSE(dlg().controls().isEnabled(id::DISCONNECT));
    ASSERT_TRUE(lost.plugIn());
    ASSERT_TRUE(listBecomes({"COM3"}));
    QTest::qWait(2 * serial::PORT_CHANGE_MAX_DELAY_MS);
    EXPECT_FALSE(link().isOpen());
    EXPECT_EQ(lost.received().find("?version"), std::string::npos);
}

}  // namespace
}  // namespace window_test
