#include "window_fixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <sys/resource.h>

#include "ui/control_ids.h"

namespace testsupport {

bool waitForToolTip(const QWidget* widget, const QString& part) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!widget->toolTip().contains(part)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

namespace {

constexpr int SIMULATOR_NICE = -10;  // about nine times the share of a process at the default 0

}  // namespace

void WindowFixture::SetUp() {
    useTestLockDirectory();
    m_ports = std::make_unique<PortsDir>();
    ASSERT_FALSE(m_ports->path().empty());
}

void WindowFixture::TearDown() {
    m_dialog.reset();
    m_link.Close();
    for (auto& sim : m_sims) sim->stop();
    m_sims.clear();
    m_comNumbers.clear();
    m_ports.reset();
}

std::unique_ptr<sim::Simulator> WindowFixture::launch(int comNumber) {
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
void WindowFixture::waitUntilServing(sim::Simulator& sim) {
    serial::SerialPort probe;
    ASSERT_TRUE(probe.OpenDevice(sim.ttyPath()));
    const int before = sim.commandCount();
    probe.SendData("\r", 1);  // an empty line: the device answers nothing
    ASSERT_TRUE(sim.waitForCommands(before + 1, WIRE_WAIT_MS));
    probe.Close();
}

sim::Simulator& WindowFixture::startDevice(const ModelChange& change, int comNumber) {
    m_sims.push_back(launch(comNumber));
    m_comNumbers.push_back(comNumber);
    if (change)
        m_sims.back()->update(change);
    return *m_sims.back();
}

sim::Simulator& WindowFixture::restartDevice() {
    m_sims.back()->stop();
    m_sims.back().reset();  // gives up its COMn entry before the new one makes it
    m_sims.back() = launch(m_comNumbers.back());
    return *m_sims.back();
}

WindowFixture::Dlg& WindowFixture::openWindow() {
    m_dialog = std::make_unique<Dlg>(m_link, m_state);
    m_dialog->OnInitDialog();
    m_dialog->show();
    // A fatal failure, seen by ASSERT_NO_FATAL_FAILURE around the call.
    [&] { ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dialog.get())); }();
    return *m_dialog;
}

void WindowFixture::choosePort(const QString& name) {
    auto* combo = qobject_cast<QComboBox*>(dlg().controls().widget(ui::id::PORT_LIST));
    ASSERT_NE(combo, nullptr);
    const int index = combo->findText(name, Qt::MatchExactly);
    ASSERT_GE(index, 0) << "the port list does not offer " << name.toStdString();
    ASSERT_NO_FATAL_FAILURE(choose(ui::id::PORT_LIST, index));
}

void WindowFixture::choose(int controlId, int index) {
    auto* combo = qobject_cast<QComboBox*>(dlg().controls().widget(controlId));
    ASSERT_NE(combo, nullptr) << "control " << controlId << " is no list";
    ASSERT_LT(index, combo->count());
    // What a confirmed choice from the opened list does: the item becomes current, then "activated".
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

void WindowFixture::click(int controlId) { clickControl(dlg(), controlId); }

void WindowFixture::markWire() { device().clearLog(); }

// Bytes are logged as the simulator reads them, before it handles them, so the wait is on bytes: a count
// of handled commands taken from a cleared log could include one left over from before.
std::string WindowFixture::wireOnceItHas(std::size_t bytes) {
    device().waitForReceived(bytes, WIRE_WAIT_MS);
    return device().received();
}

void clickControl(ui::CPelimorvantConfigurationDlg& dlg, int controlId) {
    auto* button = qobject_cast<QAbstractButton*>(dlg.controls().widget(controlId));
    ASSERT_NE(button, nullptr) << "control " << controlId << " is no button";
    // Near the left edge: the box of a check box is there, and a push button takes a click anywhere.
    const QPoint at(std::min(6, button->width() / 2), button->height() / 2);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, at);
}

std::vector<int> positionRow(device::AxisIndex axis) {
    namespace id = ui::id;
    return {id::POS_LABEL[axis],     id::ZERO_BUTTON[axis], id::POS_TEXT[axis],
            id::POS_UNIT_TEXT[axis], id::LAMP[axis],        id::AMP_CHECK[axis],
            id::AMP_LABEL[axis],     id::AMP_TEXT[axis],    id::AMP_BAR[axis]};
}

}  // namespace testsupport
