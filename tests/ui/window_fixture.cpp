#include "window_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <iterator>

#include "ui/control_map.h"
#include "ui/texts.h"

namespace window_test {

namespace {

constexpr int WIRE_WAIT_MS = 5000;    // far beyond any exchange; only reached when a test fails
constexpr int MODAL_POLL_MS = 10;     // how often onNextModal looks for the dialog
constexpr int MODAL_WAIT_MS = 10000;  // bound on waiting for it

int commandsIn(const std::string& bytes) {
    return static_cast<int>(std::count(bytes.begin(), bytes.end(), '\r'));
}

}  // namespace

void WindowTest::SetUp() {
    m_ports = std::make_unique<testsupport::PortsDir>();
    ASSERT_FALSE(m_ports->path().empty());
}

void WindowTest::TearDown() {
    m_dialog.reset();
    m_link.Close();
    for (auto& sim : m_sims) sim->stop();
    m_sims.clear();
    m_ports.reset();
}

sim::Simulator& WindowTest::startDevice(const ModelChange& change, int comNumber) {
    sim::Options options;
    options.portsDir = m_ports->path();
    options.comNumber = comNumber;
    options.movePositions = false;
    m_sims.push_back(std::make_unique<sim::Simulator>(options));
    sim::Simulator& sim = *m_sims.back();
    EXPECT_TRUE(sim.start());
    if (change)
        sim.update(change);
    return sim;
}

Dlg& WindowTest::openWindow() {
    m_dialog = std::make_unique<Dlg>(m_link, m_state);
    m_dialog->OnInitDialog();
    m_dialog->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_dialog.get()));
    return *m_dialog;
}

void WindowTest::choosePort(const QString& name) {
    auto* combo = qobject_cast<QComboBox*>(dlg().control(id::PORT_LIST));
    ASSERT_NE(combo, nullptr);
    const int index = combo->findText(name, Qt::MatchExactly);
    ASSERT_GE(index, 0) << "the port list does not offer " << name.toStdString();
    // What a confirmed choice from the opened list does: the entry becomes current, then "activated".
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

void WindowTest::connectWindow(const ModelChange& change) {
    if (m_sims.empty())
        startDevice(change);
    if (!m_dialog)
        openWindow();
    ASSERT_NO_FATAL_FAILURE(choosePort(QStringLiteral("COM%1").arg(COM_NUMBER)));
    ASSERT_TRUE(m_link.isOpen()) << "state: " << dlg().text(id::STATE_TEXT).toStdString();
    ASSERT_EQ(dlg().text(id::STATE_TEXT),
              QString::fromUtf8(ui::UiText[dlg().uiLanguage()][ui::TXT_CONNECTED]));
    ticks(m_state.pollPauseTicks);
    markWire();
}

void WindowTest::click(int controlId) {
    auto* button = qobject_cast<QAbstractButton*>(dlg().control(controlId));
    ASSERT_NE(button, nullptr) << "control " << controlId << " is no button";
    // Near the left edge: the box of a check box is there, and a push button takes a click anywhere.
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier,
                      QPoint(std::min(6, button->width() / 2), button->height() / 2));
}

void WindowTest::ticks(int count) {
    for (int i = 0; i < count; ++i) dlg().OnTimer(id::POLL_TIMER_ID);
}

void WindowTest::markWire() {
    device().clearLog();
    m_wireBase = device().commandCount();
}

std::string WindowTest::wire(const std::string& shape) {
    device().waitForCommands(m_wireBase + commandsIn(shape), WIRE_WAIT_MS);
    return device().received();
}

std::vector<int> allControls() {
    std::vector<int> ids;
    for (const ui::ControlSpec& spec : ui::controlMap()) ids.push_back(spec.id);
    return ids;
}

std::vector<int> enabledControls(Dlg& dlg) {
    std::vector<int> ids;
    for (int controlId : allControls())
        if (dlg.isControlEnabled(controlId))
            ids.push_back(controlId);
    return sorted(ids);
}

std::vector<int> hiddenControls(Dlg& dlg) {
    std::vector<int> ids;
    for (int controlId : allControls())
        if (!dlg.isControlShown(controlId))
            ids.push_back(controlId);
    return sorted(ids);
}

std::vector<int> positionRow(device::AxisIndex axis) {
    return {id::POS_LABEL[axis],     id::ZERO_BUTTON[axis], id::POS_TEXT[axis],
            id::POS_UNIT_TEXT[axis], id::LAMP[axis],        id::AMP_CHECK[axis],
            id::AMP_LABEL[axis],     id::AMP_TEXT[axis],    id::AMP_BAR[axis]};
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

}  // namespace window_test
