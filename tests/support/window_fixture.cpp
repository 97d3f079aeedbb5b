#include "window_fixture.h"

#include <sys/resource.h>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <iterator>

#include "ui/control_map.h"
#include "ui/texts.h"

namespace window_test {

namespace {

constexpr int SIMULATOR_NICE = -10;   // about nine times the share of a process at the default 0
constexpr int QUIET_WAIT_MS = 300;    // the worker writes at once; the pty delivers in microseconds
constexpr int SETTLE_WAIT_MS = 30000; // the slowest operation of any test (a silent device's read) is ~2 s
constexpr int MODAL_POLL_MS = 10;     // how often onNextModal looks for the dialog
constexpr int MODAL_WAIT_MS = 10000;  // bound on waiting for it

}  // namespace

std::string sendWith(std::initializer_list<std::pair<std::string, std::string>> replacements) {
    std::string bytes = SEND_DEFAULTS;
    for (const auto& [command, replacement] : replacements) {
        const std::size_t at = bytes.find(command);
        EXPECT_NE(at, std::string::npos) << testsupport::escapeBytes(command) << " is no command of a Send";
        if (at != std::string::npos)
            bytes.replace(at, command.size(), replacement);
    }
    return bytes;
}

void WindowTest::SetUp() {
    testsupport::useTestLockDirectory();
    m_ports = std::make_unique<testsupport::PortsDir>();
    ASSERT_FALSE(m_ports->path().empty());
}

void WindowTest::TearDown() {
    m_dialog.reset();
    m_link.Close();
    for (auto& sim : m_sims) sim->stop();
    m_sims.clear();
    m_comNumbers.clear();
    m_ports.reset();
}

std::unique_ptr<sim::Simulator> WindowTest::launch(int comNumber) {
    sim::Options options;
    options.portsDir = m_ports->path();
    options.comNumber = comNumber;
    // Only DIR/COMn entries count as ports, so the device's saved settings can live beside them.
    options.stateFile = m_ports->path() + "/device-state-" + std::to_string(comNumber);
    options.movePositions = false;
    auto sim = std::make_unique<sim::Simulator>(options);
    // The simulator stands in for a device with a processor of its own, whose replies do not wait for
    // the host's other work. Its thread inherits the nice value of the thread that starts it (Linux
    // keeps it per thread), so it is started under a raised priority where that is allowed (root, as
    // in CI); elsewhere this changes nothing.
    const int previousNice = getpriority(PRIO_PROCESS, 0);
    const bool raised = setpriority(PRIO_PROCESS, 0, SIMULATOR_NICE) == 0;
    const bool started = sim->start();
    if (raised)
        setpriority(PRIO_PROCESS, 0, previousNice);
    // A fatal failure, seen by ASSERT_NO_FATAL_FAILURE around the call.
    [&] { ASSERT_TRUE(started) << "the simulator did not start"; }();
    if (started)
        waitUntilServing(*sim);
    sim->clearLog();
    return sim;
}

// A simulator thread that has just been created can wait behind busy processes for longer than the
// tool waits for a reply; one exchange with a generous bound before the window connects lets it settle.
// The window sees the new port only once its events run, so this probe never meets it on the port.
void WindowTest::waitUntilServing(sim::Simulator& sim) {
    serial::SerialPort probe;
    ASSERT_TRUE(probe.OpenDevice(sim.ttyPath()));
    const int before = sim.commandCount();
    probe.SendData("\r", 1);  // an empty line: the device answers nothing
    ASSERT_TRUE(sim.waitForCommands(before + 1, WIRE_WAIT_MS));
    probe.Close();
}

sim::Simulator& WindowTest::startDevice(const ModelChange& change, int comNumber) {
    m_sims.push_back(launch(comNumber));
    m_comNumbers.push_back(comNumber);
    if (change)
        m_sims.back()->update(change);
    return *m_sims.back();
}

sim::Simulator& WindowTest::restartDevice() {
    m_sims.back()->stop();
    m_sims.back().reset();  // gives up its COMn entry before the new one makes it
    m_sims.back() = launch(m_comNumbers.back());
    return *m_sims.back();
}

Dlg& WindowTest::openWindow() {
    m_dialog = std::make_unique<Dlg>(m_link, m_state);
    m_dialog->OnInitDialog();
    m_dialog->show();
    // A fatal failure, seen by ASSERT_NO_FATAL_FAILURE around the call.
    [&] { ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dialog.get())); }();
    return *m_dialog;
}

void WindowTest::connectDevice(const ModelChange& change) {
    if (!deviceStarted()) {
        ASSERT_NO_FATAL_FAILURE(startDevice(change));
    }
    if (!windowOpen()) {
        ASSERT_NO_FATAL_FAILURE(openWindow());
    }
    ASSERT_NO_FATAL_FAILURE(reconnect());
}

void WindowTest::connectWindow(const ModelChange& change) {
    ASSERT_NO_FATAL_FAILURE(connectDevice(change));
    ASSERT_EQ(dlg().controls().text(id::STATE_TEXT),
              QString::fromUtf8(ui::UiText[dlg().uiLanguage()][ui::TXT_CONNECTED]));
    ticks(state().pollPauseTicks);
    markWire();
}

void WindowTest::reconnect() {
    ASSERT_NO_FATAL_FAILURE(choosePort(QStringLiteral("COM%1").arg(COM_NUMBER)));
    ASSERT_TRUE(link().isOpen()) << "state: " << dlg().controls().text(id::STATE_TEXT);
    markWire();
}

void WindowTest::restartDeviceAndReconnect() {
    click(id::DISCONNECT);
    ASSERT_FALSE(link().isOpen());
    ASSERT_NO_FATAL_FAILURE(restartDevice());
    ASSERT_NO_FATAL_FAILURE(reconnect());
}

void WindowTest::choosePort(const QString& name) {
    auto* combo = qobject_cast<QComboBox*>(dlg().controls().widget(id::PORT_LIST));
    ASSERT_NE(combo, nullptr);
    const int index = combo->findText(name, Qt::MatchExactly);
    ASSERT_GE(index, 0) << "the port list does not offer " << name.toStdString();
    ASSERT_NO_FATAL_FAILURE(choose(id::PORT_LIST, index));
}

void WindowTest::choose(int controlId, int index) {
    auto* combo = qobject_cast<QComboBox*>(dlg().controls().widget(controlId));
    ASSERT_NE(combo, nullptr) << "control " << controlId << " is no list";
    ASSERT_LT(index, combo->count());
    // What a confirmed choice from the opened list does: the item becomes current, then "activated".
    combo->setCurrentIndex(index);
    emit combo->activated(index);
    settle();
}

void WindowTest::click(int controlId) {
    clickControl(dlg(), controlId);
    settle();
}

void WindowTest::type(int controlId, const QString& text) { dlg().controls().setText(controlId, text.toStdString()); }

void WindowTest::ticks(int count) {
    for (int i = 0; i < count; ++i) {
        dlg().OnTimer(id::POLL_TIMER_ID);
        settle();
    }
}

void WindowTest::settle() {
    if (windowOpen()) {
        EXPECT_TRUE(settleWindow(dlg(), SETTLE_WAIT_MS)) << "the window's device work did not end";
    }
}

void WindowTest::markWire() { device().clearLog(); }

// Bytes are logged as the simulator reads them, before it handles them, so the wait is on bytes: a count
// of handled commands taken from a cleared log could include one left over from before.
std::string WindowTest::wireOnceItHas(std::size_t bytes) {
    device().waitForReceived(bytes, WIRE_WAIT_MS);
    return device().received();
}

::testing::AssertionResult WindowTest::wireIs(const std::string& expected) {
    wireOnceItHas(expected.size());
    // Anything beyond what was expected shows up within a short quiet time.
    while (device().waitForReceived(device().received().size() + 1, testsupport::QUIET_MS)) {
    }
    const std::string actual = device().received();
    if (actual == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the tool wrote \"" << testsupport::escapeBytes(actual) << "\"\n"
                                         << "         expected \"" << testsupport::escapeBytes(expected) << "\"";
}

::testing::AssertionResult WindowTest::wireStaysQuiet() {
    if (!device().waitForReceived(1, QUIET_WAIT_MS))
        return ::testing::AssertionSuccess();
    const std::string written = device().received();
    return ::testing::AssertionFailure() << "the tool wrote \"" << testsupport::escapeBytes(written) << "\"";
}

bool settleWindow(Dlg& dlg, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Applying a result may queue the next operation (a connection's settings read): until nothing is
    // left to do and nothing to apply.
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                 std::chrono::steady_clock::now());
        if (left.count() <= 0 || !dlg.sessionWorker().waitIdle(static_cast<int>(left.count())))
            return false;
        if (!dlg.drainSessionResults())
            return true;
    }
}

bool waitForToolTip(const QWidget* widget, const QString& part) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!widget->toolTip().contains(part)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

void onNextModal(std::function<void(QWidget* modal)> action) {
    auto* timer = new QTimer;
    auto waited = std::make_shared<int>(0);
    timer->setInterval(MODAL_POLL_MS);
    QObject::connect(timer, &QTimer::timeout, [timer, waited, action] {
        QWidget* modal = QApplication::activeModalWidget();
        *waited += MODAL_POLL_MS;
        if (modal == nullptr && *waited < MODAL_WAIT_MS)
            return;
        timer->stop();
        timer->deleteLater();
        if (modal != nullptr)
            action(modal);
    });
    timer->start();
}

void clickControl(Dlg& dlg, int controlId) {
    auto* button = qobject_cast<QAbstractButton*>(dlg.controls().widget(controlId));
    ASSERT_NE(button, nullptr) << "control " << controlId << " is no button";
    // Near the left edge: the box of a check box is there, and a push button takes a click anywhere.
    const QPoint at(std::min(6, button->width() / 2), button->height() / 2);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, at);
}

std::vector<int> allControls() {
    std::vector<int> ids;
    for (const ui::ControlSpec& spec : ui::controlMap()) ids.push_back(spec.id);
    return ids;
}

bool textShownWhole(Dlg& dlg, int controlId) {
    const auto* label = qobject_cast<const QLabel*>(dlg.controls().widget(controlId));
    if (label == nullptr)
        return false;
    const QRect room = label->contentsRect();
    const int flags = static_cast<int>(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
    const QRect needed = label->fontMetrics().boundingRect(room, flags, label->text());
    return room.contains(needed);
}

::testing::AssertionResult everyChoiceShownWhole(Dlg& dlg) {
    for (const ui::ControlSpec& spec : ui::controlMap()) {
        auto* list = qobject_cast<QComboBox*>(dlg.controls().widget(spec.id));
        if (list == nullptr)
            continue;
        const int chosen = dlg.controls().comboSelection(spec.id);
        const QString text = dlg.controls().qtext(spec.id);
        QLineEdit* field = list->lineEdit();
        // A line edit keeps 2 pixels free on either side of its text.
        const int fieldRoom =
            field->contentsRect().width() - field->textMargins().left() - field->textMargins().right() - 4;
        list->showPopup();
        QAbstractItemView* popup = list->view();
        // An item's text keeps the focus frame's margin and a pixel free on either side.
        const int itemMargin = popup->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, popup) + 1;
        for (int i = 0; i < list->count(); ++i) {
            const QString choice = list->itemText(i);
            const int width = field->fontMetrics().horizontalAdvance(choice);
            const int itemRoom = popup->visualRect(popup->model()->index(i, 0)).width() - 2 * itemMargin;
            if (popup->fontMetrics().horizontalAdvance(choice) > itemRoom) {
                list->hidePopup();
                return ::testing::AssertionFailure()
                       << "list " << spec.id << " cuts \"" << choice.toStdString() << "\" in its drop-down ("
                       << itemRoom << " px)";
            }
            dlg.controls().comboSelect(spec.id, i);
            const bool fits = width <= fieldRoom;
            if (!fits && (field->cursorPosition() != 0 || list->toolTip() != choice)) {
                list->hidePopup();
                return ::testing::AssertionFailure()
                       << "list " << spec.id << " shows \"" << choice.toStdString() << "\" (" << width
                       << " px in " << fieldRoom << ") "
                       << (field->cursorPosition() != 0 ? "not from its start" : "") << " with the tooltip \""
                       << list->toolTip().toStdString() << "\"";
            }
        }
        list->hidePopup();
        dlg.controls().comboSelect(spec.id, chosen);
        if (chosen < 0)
            dlg.controls().setText(spec.id, text.toStdString());
    }
    return ::testing::AssertionSuccess();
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

::testing::AssertionResult allEnabled(Dlg& dlg, const std::vector<int>& ids, bool enabled) {
    for (int controlId : ids) {
        if (dlg.controls().isEnabled(controlId) != enabled)
            return ::testing::AssertionFailure()
                   << "control " << controlId << " is " << (enabled ? "disabled" : "enabled");
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult allShown(Dlg& dlg, const std::vector<int>& ids, bool shown) {
    for (int controlId : ids) {
        if (dlg.controls().isShown(controlId) != shown)
            return ::testing::AssertionFailure() << "control " << controlId << " is "
                                                 << (shown ? "hidden" : "shown");
    }
    return ::testing::AssertionSuccess();
}

std::vector<int> positionRow(device::AxisIndex axis) {
    return {id::POS_LABEL[axis],     id::ZERO_BUTTON[axis], id::POS_TEXT[axis],
            id::POS_UNIT_TEXT[axis], id::LAMP[axis],        id::AMP_CHECK[axis],
            id::AMP_LABEL[axis],     id::AMP_TEXT[axis],    id::AMP_BAR[axis]};
}

std::vector<int> configControls(device::AxisIndex a) {
    return {id::ZERO_BUTTON[a],     id::POS_TEXT[a],        id::POS_LABEL[a],       id::ENCODER_GROUP[a],
            id::TYPE_COMBO[a],      id::PERIOD_LABEL[a],    id::PERIOD_EDIT[a],     id::REVERSE_CHECK[a],
            id::PERIOD_UNIT[a],     id::DIRECTION_LABEL[a], id::UNIT_LABEL[a],      id::UNIT_COMBO[a],
            id::TYPE_LABEL[a],      id::ZERO_MODE_COMBO[a], id::ZERO_MODE_LABEL[a], id::OFFSET_EDIT[a],
            id::OFFSET_LABEL[a],    id::ZERO_GROUP[a],      id::OFFSET_UNIT[a]};
}

std::vector<int> periodGroup(device::AxisIndex a) {
    return {id::PERIOD_LABEL[a], id::PERIOD_EDIT[a], id::PERIOD_UNIT[a]};
}

std::vector<int> offsetGroup(device::AxisIndex a) {
    return {id::OFFSET_EDIT[a], id::OFFSET_LABEL[a], id::OFFSET_UNIT[a]};
}

}  // namespace window_test
