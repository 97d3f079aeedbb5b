#include "config_window.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <sys/resource.h>

#include "tests/support/sim_fixture.h"

namespace config_test {

namespace {

constexpr int WIRE_WAIT_MS = 5000;  // far beyond any exchange; only reached when a test fails
constexpr int SIMULATOR_NICE = -10;  // about nine times the share of a process at the default 0
constexpr int QUIET_WAIT_MS = 300;  // a handler writes synchronously; the pty delivers in microseconds

}  // namespace

void ConfigWindow::SetUp() {
    m_ports = std::make_unique<testsupport::PortsDir>();
    ASSERT_FALSE(m_ports->path().empty());
    // Only DIR/COMn entries count as ports, so the device's saved settings can live beside them.
    m_stateFile = m_ports->path() + "/device-state";
}

void ConfigWindow::TearDown() {
    m_dialog.reset();
    m_link.Close();
    if (m_sim) m_sim->stop();
    m_sim.reset();
    m_ports.reset();
}

void ConfigWindow::startSimulator(const ModelChange& change) {
    sim::Options options;
    options.portsDir = m_ports->path();
    options.comNumber = COM_NUMBER;
    options.stateFile = m_stateFile;
    options.movePositions = false;
    m_sim = std::make_unique<sim::Simulator>(options);
    // The simulator stands in for a device with a processor of its own, whose replies do not wait for
    // the host's other work. Its thread inherits the nice value of the thread that starts it (Linux
    // keeps it per thread), so it is started under a raised priority where that is allowed (root, as
    // in CI); elsewhere this changes nothing.
    const int previousNice = getpriority(PRIO_PROCESS, 0);
    const bool raised = setpriority(PRIO_PROCESS, 0, SIMULATOR_NICE) == 0;
    const bool started = m_sim->start();
    if (raised) setpriority(PRIO_PROCESS, 0, previousNice);
    ASSERT_TRUE(started);
    if (change) m_sim->update(change);
    ASSERT_NO_FATAL_FAILURE(waitUntilServing());
}

// A simulator thread that has just been created can wait behind busy processes for longer than the
// tool waits for a reply; one exchange with a generous bound before the window connects lets it settle.
void ConfigWindow::waitUntilServing() {
    serial::SerialPort probe;
    ASSERT_TRUE(probe.OpenDevice(m_sim->ttyPath()));
    const int before = m_sim->commandCount();
    probe.SendData("\r", 1);  // an empty line: the device answers nothing
    ASSERT_TRUE(m_sim->waitForCommands(before + 1, WIRE_WAIT_MS));
    probe.Close();
}

void ConfigWindow::connectDevice(const ModelChange& change) {
    ASSERT_NO_FATAL_FAILURE(startSimulator(change));
    if (!m_dialog) {
        m_dialog = std::make_unique<Dlg>(m_link, m_state);
        m_dialog->OnInitDialog();
        m_dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dialog.get()));
    }
    ASSERT_NO_FATAL_FAILURE(reconnect());
}

void ConfigWindow::reconnect() {
    const QString name = QStringLiteral("COM%1").arg(COM_NUMBER);
    int item = -1;
    for (int i = 0; i < dlg().comboCount(id::PORT_LIST); ++i) {
        if (dlg().comboItem(id::PORT_LIST, i) == name) item = i;
    }
    ASSERT_GE(item, 0) << "the port list does not offer " << name.toStdString();
    choose(id::PORT_LIST, item);
    ASSERT_TRUE(m_link.isOpen()) << "state: " << dlg().text(id::STATE_TEXT).toStdString();
    markWire();
}

void ConfigWindow::restartDeviceAndReconnect() {
    click(id::DISCONNECT);
    ASSERT_FALSE(m_link.isOpen());
    m_sim->stop();
    m_sim.reset();
    ASSERT_NO_FATAL_FAILURE(startSimulator({}));
    ASSERT_NO_FATAL_FAILURE(reconnect());
}

void clickControl(Dlg& dlg, int controlId) {
    auto* button = qobject_cast<QAbstractButton*>(dlg.control(controlId));
    ASSERT_NE(button, nullptr) << "control " << controlId << " is no button";
    // Near the left edge: the box of a check box is there, and a push button takes a click anywhere.
    const QPoint at(std::min(6, button->width() / 2), button->height() / 2);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, at);
}

void ConfigWindow::click(int controlId) { clickControl(dlg(), controlId); }

void ConfigWindow::choose(int controlId, int index) {
    auto* combo = qobject_cast<QComboBox*>(dlg().control(controlId));
    ASSERT_NE(combo, nullptr) << "control " << controlId << " is no list";
    ASSERT_LT(index, combo->count());
    // What a confirmed choice from the opened list does: the item becomes current, then "activated".
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

void ConfigWindow::type(int controlId, const QString& text) { dlg().setText(controlId, text); }

void ConfigWindow::markWire() { m_sim->clearLog(); }

// Bytes are logged as the simulator reads them, before it handles them, so every wait here is on bytes.
// The handlers under test have written everything by the time they return; the waits only cover the
// pseudo-terminal handing the bytes over.
std::string ConfigWindow::wireOnceItHas(std::size_t bytes) {
    m_sim->waitForReceived(bytes, WIRE_WAIT_MS);
    // Anything beyond what was expected shows up within a short quiet time.
    while (m_sim->waitForReceived(m_sim->received().size() + 1, testsupport::QUIET_MS)) {
    }
    return m_sim->received();
}

::testing::AssertionResult ConfigWindow::wireIs(const std::string& expected) {
    const std::string actual = wireOnceItHas(expected.size());
    if (actual == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the tool wrote \"" << testsupport::escapeBytes(actual) << "\"\n"
                                         << "         expected \"" << testsupport::escapeBytes(expected) << "\"";
}

::testing::AssertionResult ConfigWindow::wireStaysQuiet() {
    if (!m_sim->waitForReceived(1, QUIET_WAIT_MS)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the tool wrote \"" << testsupport::escapeBytes(m_sim->received()) << "\"";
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
        if (dlg.isControlEnabled(controlId) != enabled)
            return ::testing::AssertionFailure()
                   << "control " << controlId << " is " << (enabled ? "disabled" : "enabled");
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult allShown(Dlg& dlg, const std::vector<int>& ids, bool shown) {
    for (int controlId : ids) {
        if (dlg.isControlShown(controlId) != shown)
            return ::testing::AssertionFailure() << "control " << controlId << " is " << (shown ? "hidden" : "shown");
    }
    return ::testing::AssertionSuccess();
}

std::vector<int> configControls(device::AxisIndex a) {
    return {id::ZERO_BUTTON[a],     id::POS_TEXT[a],      id::POS_LABEL[a],       id::ENCODER_GROUP[a],
            id::TYPE_COMBO[a],      id::PERIOD_LABEL[a],  id::PERIOD_EDIT[a],     id::REVERSE_CHECK[a],
            id::PERIOD_UNIT[a],     id::DIRECTION_LABEL[a], id::UNIT_LABEL[a],    id::UNIT_COMBO[a],
            id::TYPE_LABEL[a],      id::ZERO_MODE_COMBO[a], id::ZERO_MODE_LABEL[a], id::OFFSET_EDIT[a],
            id::OFFSET_LABEL[a],    id::ZERO_GROUP[a],    id::OFFSET_UNIT[a]};
}

std::vector<int> positionRow(device::AxisIndex a) {
    return {id::POS_LABEL[a], id::ZERO_BUTTON[a], id::POS_TEXT[a], id::POS_UNIT_TEXT[a], id::LAMP[a],
            id::AMP_CHECK[a], id::AMP_LABEL[a],   id::AMP_TEXT[a], id::AMP_BAR[a]};
}

std::vector<int> periodGroup(device::AxisIndex a) {
    return {id::PERIOD_LABEL[a], id::PERIOD_EDIT[a], id::PERIOD_UNIT[a]};
}

std::vector<int> offsetGroup(device::AxisIndex a) {
    return {id::OFFSET_EDIT[a], id::OFFSET_LABEL[a], id::OFFSET_UNIT[a]};
}

}  // namespace config_test
