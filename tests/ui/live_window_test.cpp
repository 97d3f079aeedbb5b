// The window while the device is slow: every handler returns at once and the results land later, the
// panel takes no edit a read-back would overwrite, Disconnect and Exit do not wait for the device (but
// for a store it has been asked to make), a hang-up in the middle of an operation ends the session, and
// a long tick is not followed by a backlog of ticks.
//
// These tests take the window's results as the event loop would deliver them, but without running the
// loop (runUntil), so that the poll timer's own events never add ticks to the wire.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include <chrono>
#include <functional>
#include <string>

#include "tests/support/window_fixture.h"
#include "ui/texts.h"

namespace window_test {
namespace {

using Clock = std::chrono::steady_clock;

// Records the text a label has each time it is painted.
class PaintedTexts : public QObject {
  public:
    explicit PaintedTexts(QLabel* label) : m_label(label) { label->installEventFilter(this); }
    ~PaintedTexts() override { m_label->removeEventFilter(this); }
    QStringList texts;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_label && event->type() == QEvent::Paint)
            texts << m_label->text();
        return false;
    }

  private:
    QLabel* m_label;
};

class LiveWindow : public WindowTest {
  protected:
    // Delivers the window's results until `done` holds; false when it does not within `timeoutMs`.
    bool runUntil(const std::function<bool()>& done, int timeoutMs = WIRE_WAIT_MS) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (Clock::now() > deadline)
                return false;
            dlg().drainSessionResults();
            QTest::qSleep(2);
        }
        return true;
    }
    // A click whose work the test does not wait for.
    void press(int controlId) { clickControl(dlg(), controlId); }
    bool waitForWire(const std::string& bytes) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(WIRE_WAIT_MS);
        while (device().received().find(bytes) == std::string::npos) {
            if (Clock::now() > deadline)
                return false;
            QTest::qSleep(1);
        }
        return true;
    }
    QString text(int controlId) { return dlg().controls().qtext(controlId); }
    static QString uiText(int index) { return QString::fromUtf8(ui::UiText[0][index]); }
    void latency(int ms) {
        sim::Faults faults = device().faults();
        faults.latencyMs = ms;
        device().setFaults(faults);
    }
};

// The choice of a port returns at once; "Connecting..." is on the screen before the device has said
// anything, "Connected!" once the port is open, and the connection completes in the background.
TEST_F(LiveWindow, ConnectingShowsConnectingAtOnceAndLeavesTheWindowLive) {
    startDevice();
    latency(150);
    openWindow();
    markWire();
    auto* stateText = qobject_cast<QLabel*>(dlg().controls().widget(id::STATE_TEXT));
    ASSERT_NE(stateText, nullptr);
    PaintedTexts painted(stateText);
    auto* combo = qobject_cast<QComboBox*>(dlg().controls().widget(id::PORT_LIST));
    combo->setCurrentIndex(combo->findText(QStringLiteral("COM3")));
    emit combo->activated(combo->currentIndex());
    // Back here before the device has answered anything.
    EXPECT_TRUE(device().sent().empty());
    EXPECT_EQ(painted.texts, QStringList{uiText(ui::TXT_CONNECTING)});
    EXPECT_TRUE(dlg().operationInFlight());
    EXPECT_FALSE(dlg().controls().isEnabled(id::PORT_LIST));  // no second choice meanwhile
    EXPECT_TRUE(dlg().controls().isEnabled(id::DISCONNECT));  // the attempt can be ended at once
    EXPECT_EQ(dlg().cursor().shape(), Qt::BusyCursor);

    ASSERT_TRUE(runUntil([&] { return text(id::STATE_TEXT) == uiText(ui::TXT_CONNECTED); }));
    EXPECT_TRUE(painted.texts.contains(uiText(ui::TXT_CONNECTED)));
    EXPECT_TRUE(dlg().operationInFlight()) << "the identification and the settings read are still to come";
    EXPECT_TRUE(dlg().controls().isEnabled(id::DISCONNECT));

    ASSERT_TRUE(runUntil([&] { return !dlg().operationInFlight(); }, 10 * WIRE_WAIT_MS));
    EXPECT_TRUE(wireIs(CONNECT_WIRE));
    EXPECT_TRUE(dlg().controls().isEnabled(id::DISCONNECT));
    EXPECT_TRUE(dlg().controls().isEnabled(id::TYPE_COMBO[AXIS_X]));
    EXPECT_NE(dlg().cursor().shape(), Qt::BusyCursor);
}

// From the press of Send until its read-back has landed, the panel takes no edit and Send and Save stay
// disabled; what goes out is what the panel showed at the press.
TEST_F(LiveWindow, ThePanelIsHeldFromSendUntilItsReadBackHasLanded) {
    ASSERT_NO_FATAL_FAILURE(connectWindow());
    latency(40);
    type(id::PERIOD_EDIT[AXIS_Y], QStringLiteral("0.5"));
    press(id::SEND_SETTINGS);
    for (int controlId : {id::SEND_SETTINGS, id::SAVE_SETTINGS, id::PERIOD_EDIT[AXIS_Y], id::TYPE_COMBO[AXIS_X],
                          id::ACTIVE_CHECK[AXIS_Z], id::DECIMALS_COMBO, id::OFFSET_EDIT[AXIS_X]}) {
        EXPECT_FALSE(dlg().controls().isEnabled(controlId)) << controlId;
    }
    // A key that reaches a held field changes nothing.
    QWidget* field = dlg().controls().widget(id::PERIOD_EDIT[AXIS_Y]);
    QTest::keyClicks(field, QStringLiteral("9"));
    EXPECT_EQ(text(id::PERIOD_EDIT[AXIS_Y]), QStringLiteral("0.5"));
    // Zeroing is not held: it goes out after the send, in the order pressed.
    press(id::ZERO_BUTTON[AXIS_X]);

    ASSERT_TRUE(waitForWire("\r!resolution 3\r"));
    EXPECT_FALSE(dlg().controls().isEnabled(id::PERIOD_EDIT[AXIS_Y])) << "the read-back has not landed yet";
    settle();
    const std::string sent = sendWith({{"\r!encperiod 0.0200000000 0.0200000000 ",
                                        "\r!encperiod 0.0200000000 0.5000000000 "}});
    EXPECT_TRUE(wireIs(sent + READ_WITH_COUNT + "!pos x 0\r"));
    EXPECT_TRUE(dlg().controls().isEnabled(id::PERIOD_EDIT[AXIS_Y]));
    EXPECT_TRUE(dlg().controls().isEnabled(id::TYPE_COMBO[AXIS_X]));
    EXPECT_EQ(text(id::PERIOD_EDIT[AXIS_Y]), QStringLiteral("0.500000"));
    // The buttons come back with the end of the pause, as always.
    EXPECT_FALSE(dlg().controls().isEnabled(id::SEND_SETTINGS));
    ticks(device::PAUSE_TICKS_AFTER_SEND);
    EXPECT_TRUE(dlg().controls().isEnabled(id::SEND_SETTINGS));
}

// Exit while the connection's settings read waits for a late reply: the window goes at once, nothing
// more is written, and the port is closed without waiting for the rest of the read.
TEST_F(LiveWindow, ExitDuringAReadBehindLatencyEndsAtOnce) {
    startDevice();
    latency(150);
    openWindow();
    markWire();
    auto* combo = qobject_cast<QComboBox*>(dlg().controls().widget(id::PORT_LIST));
    combo->setCurrentIndex(combo->findText(QStringLiteral("COM3")));
    emit combo->activated(combo->currentIndex());
    ASSERT_TRUE(runUntil([&] { return device().received().find("\r?enctype\r") != std::string::npos; },
                         10 * WIRE_WAIT_MS));
    const auto exitAt = Clock::now();
    press(id::EXIT);
    EXPECT_EQ(dlg().result(), QDialog::Accepted);
    EXPECT_FALSE(dlg().isVisible());
    settle();
    // The read still had eight replies of 150 ms to wait for.
    EXPECT_LT(Clock::now() - exitAt, std::chrono::milliseconds(8 * 150));
    EXPECT_FALSE(link().isOpen());
    EXPECT_TRUE(wireIs("?version\r\r\r?version\r\r?enctype\r"));
}

// Disconnect while Send's read-back waits for late replies: "Disconnected!" at once, the read-back is
// abandoned and what it would have shown never lands.
TEST_F(LiveWindow, DisconnectDuringAReadBackBehindLatencyEndsAtOnce) {
    ASSERT_NO_FATAL_FAILURE(connectWindow());
    latency(150);
    changeDevice([](sim::DeviceModel& m) { m.version = "Pelimorvant 3D V9.99"; });
    press(id::SEND_SETTINGS);
    ASSERT_TRUE(waitForWire("\r?version\r"));
    press(id::DISCONNECT);
    EXPECT_EQ(text(id::STATE_TEXT), uiText(ui::TXT_DISCONNECTED));
    EXPECT_TRUE(dlg().controls().isEnabled(id::PORT_LIST));
    EXPECT_FALSE(dlg().operationInFlight());
    settle();
    EXPECT_FALSE(link().isOpen());
    EXPECT_TRUE(wireIs(SEND_DEFAULTS + "\r\r?version\r"));
    EXPECT_EQ(text(id::FIRMWARE_TEXT), QStringLiteral("Pelimorvant 3D V1.03")) << "the read-back landed";

    // The port can be chosen again at once, and the connection waits as usual.
    latency(0);
    markWire();
    ASSERT_NO_FATAL_FAILURE(reconnect());
    EXPECT_EQ(text(id::STATE_TEXT), uiText(ui::TXT_CONNECTED));
    EXPECT_EQ(text(id::FIRMWARE_TEXT), QStringLiteral("Pelimorvant 3D V9.99"));
}

// Exit while the device stores its settings: the store is not cut short; the window says it finishes the
// save, and ends once the device has confirmed it.
TEST_F(LiveWindow, ExitDuringASlowSaveWaitsForItsAcknowledgement) {
    ASSERT_NO_FATAL_FAILURE(connectWindow());
    sim::Faults faults;
    faults.saveDelayMs = 800;
    device().setFaults(faults);
    press(id::SAVE_SETTINGS);
    ASSERT_TRUE(waitForWire("\r!save\r"));
    ASSERT_TRUE(runUntil([&] { return dlg().sessionWorker().finishingSave(); }));
    press(id::EXIT);
    EXPECT_TRUE(dlg().isVisible());
    EXPECT_TRUE(dlg().closingAfterSave());
    EXPECT_EQ(text(id::STATE_TEXT), QString::fromUtf8(ui::FinishingSaveText[0]));
    EXPECT_FALSE(dlg().controls().isEnabled(id::EXIT));
    ASSERT_TRUE(runUntil([&] { return !dlg().isVisible(); }, 3 * WIRE_WAIT_MS));
    EXPECT_EQ(dlg().result(), QDialog::Accepted);
    EXPECT_EQ(device().saveCount(), 1);
    settle();
    EXPECT_FALSE(link().isOpen());
    // The acknowledgement was the last thing on the line: no read-back followed the store.
    const std::vector<sim::WireEvent> events = device().log();
    ASSERT_FALSE(events.empty());
    EXPECT_FALSE(events.back().fromHost) << testsupport::escapeBytes(events.back().bytes);
    const std::string written = device().received();
    EXPECT_EQ(written.substr(written.size() - 7), "\r!save\r");
}

// The line hangs up in the middle of Send's read-back: the session ends as after any hang-up.
TEST_F(LiveWindow, AHangUpInTheMiddleOfAnOperationEndsTheSession) {
    ASSERT_NO_FATAL_FAILURE(connectWindow());
    latency(60);
    press(id::SEND_SETTINGS);
    ASSERT_TRUE(waitForWire("\r?encperiod\r"));
    device().hangUp();
    settle();
    EXPECT_EQ(text(id::STATE_TEXT), QStringLiteral("Connection lost! Waiting for COM3 to return..."));
    EXPECT_FALSE(link().isOpen());
    EXPECT_FALSE(dlg().pollTimerRunning());
    EXPECT_TRUE(dlg().controls().isEnabled(id::PORT_LIST));
    for (int controlId : {id::TYPE_COMBO[AXIS_X], id::SEND_SETTINGS, id::ZERO_BUTTON[AXIS_X]})
        EXPECT_FALSE(dlg().controls().isEnabled(controlId)) << controlId;
}

// Timer events that come while a tick still waits for its replies are counted and start no second
// tick; events that come while another operation is on its way do not count toward the pause, but one
// of them counts once it has landed (as the one event a blocked timer kept pending did).
TEST_F(LiveWindow, TimerEventsDuringALongTickStartNoSecondTick) {
    ASSERT_NO_FATAL_FAILURE(connectWindow());
    latency(100);
    dlg().OnTimer(id::POLL_TIMER_ID);
    ASSERT_TRUE(dlg().tickInFlight());
    for (int i = 0; i < 5; ++i) dlg().OnTimer(id::POLL_TIMER_ID);
    EXPECT_EQ(dlg().timerEventsDuringTicks(), 5u);
    settle();
    EXPECT_TRUE(wireIs(TICK_WIRE));
    EXPECT_FALSE(dlg().tickInFlight());

    latency(0);
    markWire();
    ticks(1);
    EXPECT_TRUE(wireIs(TICK_WIRE));

    // While Send is on its way, timer events leave the pause alone.
    latency(30);
    press(id::SEND_SETTINGS);
    for (int i = 0; i < 30; ++i) dlg().OnTimer(id::POLL_TIMER_ID);
    EXPECT_EQ(state().pollPauseTicks, device::PAUSE_TICKS_AFTER_SEND);
    settle();
    EXPECT_EQ(state().pollPauseTicks, device::PAUSE_TICKS_AFTER_SEND - 1);
}

// Exit with a Send queued behind a tick on a slow line: the window says it finishes the send, and ends
// once the Send has gone out whole, without its read-back.
TEST_F(LiveWindow, ExitWithASendOnItsWayFinishesTheSend) {
    ASSERT_NO_FATAL_FAILURE(connectWindow());
    sim::Faults faults;
    faults.latencyMs = 150;
    device().setFaults(faults);
    // The poll timer's events, as the pause after the connection counts them, until a tick is on its way.
    for (int i = 0; i < 50 && !dlg().tickInFlight(); ++i) dlg().OnTimer(id::POLL_TIMER_ID);
    ASSERT_TRUE(dlg().tickInFlight());
    press(id::SEND_SETTINGS);
    press(id::EXIT);
    EXPECT_TRUE(dlg().closingAfterSave());
    EXPECT_EQ(text(id::STATE_TEXT), QString::fromUtf8(ui::CloseText[0][ui::CLOSE_FINISHING_SEND]));
    EXPECT_FALSE(dlg().controls().isEnabled(id::EXIT));
    ASSERT_TRUE(runUntil([&] { return !dlg().isVisible(); }, 3 * WIRE_WAIT_MS));
    EXPECT_EQ(dlg().result(), QDialog::Accepted);
    ASSERT_TRUE(waitForWire("\r!resolution 3\r"));
    EXPECT_EQ(device().received().find("?enctype"), std::string::npos) << "no read-back";
}

}  // namespace
}  // namespace window_test
