// The window after a failed connection: the state text stays "Connection error!", its tooltip says why
// at once and carries the port doctor's finding when the doctor (on its own thread) is done; a later
// successful connection replaces it with the measured round trip, and a window that goes while the
// doctor still looks neither waits for it nor gets its finding.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QComboBox>
#include <chrono>
#include <memory>
#include <thread>

#include "device/settings.h"
#include "serial/serial_port.h"
#include "sim/simulator.h"
#include "tests/doctor/held_port.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/window_fixture.h"
#include "ui/control_ids.h"
#include "ui/main_dialog.h"

namespace {

namespace id = ui::id;

void choosePort(ui::CPelimorvantConfigurationDlg& dlg, const QString& name) {
    auto* combo = qobject_cast<QComboBox*>(dlg.controls().widget(id::PORT_LIST));
    ASSERT_NE(combo, nullptr);
    const int index = combo->findText(name);
    ASSERT_GE(index, 0) << name.toStdString() << " is not offered";
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// The simulated device as COM3 of a ports folder of its own, and a link and state for windows on it.
class DoctorInTheWindow : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::useTestLockDirectory();
        sim::Options options;
        options.portsDir = ports.path();
        options.comNumber = 3;
        simulator = std::make_unique<sim::Simulator>(options);
        ASSERT_TRUE(simulator->start());
    }
    void TearDown() override { simulator->stop(); }

    testsupport::PortsDir ports;
    std::unique_ptr<sim::Simulator> simulator;
    serial::SerialPort link;
    device::DeviceState state;
};

TEST_F(DoctorInTheWindow, TooltipOfTheStateTextAfterAConnectionError) {
    ui::CPelimorvantConfigurationDlg dlg(link, state);
    dlg.OnInitDialog();

    {
        doctor_test::HeldPort holder(simulator->ttyPath());
        ASSERT_TRUE(holder.waitUntilLocked());
        ASSERT_NO_FATAL_FAILURE(choosePort(dlg, "COM3"));
        EXPECT_EQ(dlg.controls().text(id::STATE_TEXT), "Connection error!");
        const QString port = "COM3 (" + QString::fromStdString(ports.entry(3)) + ")";
        // At once: the words of the failed open, as the command-line program says them.
        const QString words = dlg.controls().widget(id::STATE_TEXT)->toolTip();
        EXPECT_TRUE(words.startsWith(port + " is held by another program")) << words.toStdString();
        // Then the doctor's finding below them.
        const QString finding = port + " is held by flock (pid " + QString::number(holder.pid()) + ")";
        QWidget* stateText = dlg.controls().widget(id::STATE_TEXT);
        ASSERT_TRUE(testsupport::waitForToolTip(stateText, finding)) << stateText->toolTip().toStdString();
        const QString tip = stateText->toolTip();
        EXPECT_TRUE(tip.startsWith(words + "\n\n" + finding)) << tip.toStdString();
        EXPECT_TRUE(tip.contains("\nFix: quit flock")) << tip.toStdString();
    }

    ASSERT_NO_FATAL_FAILURE(choosePort(dlg, "COM3"));
    EXPECT_TRUE(link.isOpen());
    EXPECT_EQ(dlg.controls().text(id::STATE_TEXT), "Connected!");
    const QString tip = dlg.controls().widget(id::STATE_TEXT)->toolTip();
    EXPECT_TRUE(tip.startsWith("Round trip to the device: ") && tip.endsWith(" ms")) << tip.toStdString();
    dlg.OnExit();
}

// A connection that succeeds while the doctor still looks at the failed one keeps its own tooltip, and
// a window that ends meanwhile is neither held up nor reached by the late finding.
TEST_F(DoctorInTheWindow, ALateFindingIsDropped) {
    {
        ui::CPelimorvantConfigurationDlg dlg(link, state);
        dlg.OnInitDialog();
        {
            doctor_test::HeldPort holder(simulator->ttyPath());
            ASSERT_TRUE(holder.waitUntilLocked());
            ASSERT_NO_FATAL_FAILURE(choosePort(dlg, "COM3"));
        }
        // No events processed in between: the doctor's finding cannot have reached the window yet.
        ASSERT_NO_FATAL_FAILURE(choosePort(dlg, "COM3"));
        EXPECT_EQ(dlg.controls().text(id::STATE_TEXT), "Connected!");
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const QString tip = dlg.controls().widget(id::STATE_TEXT)->toolTip();
        EXPECT_TRUE(tip.startsWith("Round trip to the device: ") && !tip.contains("flock")) << tip.toStdString();
        dlg.OnExit();

        // Again a failure, and the window goes at once: its end must not wait for the doctor.
        doctor_test::HeldPort holder(simulator->ttyPath());
        ASSERT_TRUE(holder.waitUntilLocked());
        ASSERT_NO_FATAL_FAILURE(choosePort(dlg, "COM3"));
        EXPECT_EQ(dlg.controls().text(id::STATE_TEXT), "Connection error!");
    }
    // The doctor's thread may still run here; whatever it finds goes nowhere.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

}  // namespace
