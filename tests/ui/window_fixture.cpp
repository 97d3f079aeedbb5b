/*
 * Brings a window test to a connected state, drives polling by hand and turns control states into
 * ID lists. connectWindow starts what is not running yet, connects through the port list, runs the
 * pause out with ticks and marks the wire last. The lists come from the control map, and
 * sameControls reports how two differ.
 */
#include "window_fixture.h"

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <iterator>

#include "ui/control_map.h"
#include "ui/texts.h"

namespace window_test {

namespace {

constexpr int MODAL_POLL_MS = 10;     // how often onNextModal looks for the dialog
constexpr int MODAL_WAIT_MS = 10000;  // bound on waiting for it

}  // namespace

// `change` takes effect only when the device is not running yet; one started earlier keeps its
// model.
void WindowTest::connectWindow(const ModelChange& change) {
    if (!deviceStarted())
        startDevice(change);
    if (!windowOpen())
        openWindow();
    ASSERT_NO_FATAL_FAILURE(choosePort(QStringLiteral("COM%1").arg(COM_NUMBER)));
    ASSERT_TRUE(link().isOpen()) << "state: " << dlg().controls().text(id::STATE_TEXT).toStdString();
    ASSERT_EQ(dlg().controls().text(id::STATE_TEXT),
              QString::fromUtf8(ui::UiText[dlg().uiLanguage()][ui::TXT_CONNECTED]));
    // The count is read once, before the first tick, so ticks that lower the pause do not shorten
    // the loop.
    ticks(state().pollPauseTicks);
    markWire();
}

void WindowTest::ticks(int count) {
    for (int i = 0; i < count; ++i) dlg().OnTimer(id::POLL_TIMER_ID);
}

std::vector<int> allControls() {
    std::vector<int> ids;
    for (const ui::ControlSpec& spec : ui::controlMap()) ids.push_back(spec.id);
    return ids;
}

std::vector<int> enabledControls(Dlg& dlg) {
    std::vector<int> ids;
    for (int controlId : allControls())
        if (dlg.controls().isEnabled(controlId))
            ids.push_back(controlId);
    return sorted(ids);
}

std::vector<int> hiddenControls(Dlg& dlg) {
    std::vector<int> ids;
    for (int controlId : allControls())
        if (!dlg.controls().isShown(controlId))
            ids.push_back(controlId);
    return sorted(ids);
}

std::vector<int> sorted(std::vector<int> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

::testing::AssertionResult sameControls(const std::vector<int>& actual, const std::vector<int>& expected) {
    const std::vector<int> a = sorted(actual);
    const std::vector<int> e = sorted(expected);
    if (a == e)
        return ::testing::AssertionSuccess();
    // set_difference needs both sides sorted. Actual {3, 1} against expected {1, 2} gives
    // "unexpected: 3; missing: 2".
    std::vector<int> extra, missing;
    std::set_difference(a.begin(), a.end(), e.begin(), e.end(), std::back_inserter(extra));
    std::set_difference(e.begin(), e.end(), a.begin(), a.end(), std::back_inserter(missing));
    auto list = [](const std::vector<int>& ids) {
        std::string text;
        for (int controlId : ids) text += " " + std::to_string(controlId);
        return text;
    };
    return ::testing::AssertionFailure() << "unexpected:" << list(extra) << "; missing:" << list(missing);
}

// Returns at once, so call it before the step that opens the dialog: the timer fires inside the
// dialog's own event loop.
void onNextModal(std::function<void(QWidget* modal)> action) {
    auto* timer = new QTimer;
    auto waited = std::make_shared<int>(0);
    timer->setInterval(MODAL_POLL_MS);
    QObject::connect(timer, &QTimer::timeout, [timer, waited, action] {
        QWidget* modal = QApplication::activeModalWidget();
        *waited += MODAL_POLL_MS;
        // With no dialog, the 1000th poll brings the count to 10000 and ends the wait without
        // calling the action.
        if (modal == nullptr && *waited < MODAL_WAIT_MS)
            return;
        // Stopped before the action runs, since an event loop inside it would let the timer fire
        // again and start it twice.
        timer->stop();
        timer->deleteLater();
        if (modal != nullptr)
            action(modal);
    });
    timer->start();
}

}  // namespace window_test
