// The window after a failed connection: the state text stays "Connection error!", its tooltip carries
// the port doctor's finding; a later successful connection replaces it with the measured round trip.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <memory>

#include "device/settings.h"
#include "serial/serial_port.h"
#include "sim/simulator.h"
#include "tests/doctor/held_port.h"
#include "tests/support/sim_fixture.h"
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

TEST(DoctorInTheWindow, TooltipOfTheStateTextAfterAConnectionError) {
    testsupport::useTestLockDirectory();
    testsupport::PortsDir ports;
    sim::Options options;
    options.portsDir = ports.path();
    options.comNumber = 3;
    sim::Simulator simulator(options);
    ASSERT_TRUE(simulator.start());
    serial::SerialPort link;
    device::DeviceState state;
    ui::CPelimorvantConfigurationDlg dlg(link, state);
    dlg.OnInitDialog();

    {
        doctor_test::HeldPort holder(simulator.ttyPath());
        ASSERT_TRUE(holder.waitUntilLocked());
        ASSERT_NO_FATAL_FAILURE(choosePort(dlg, "COM3"));
        EXPECT_EQ(dlg.controls().text(id::STATE_TEXT), "Connection error!");
        const QString tip = dlg.controls().widget(id::STATE_TEXT)->toolTip();
        EXPECT_TRUE(tip.startsWith("COM3 (" + QString::fromStdString(ports.entry(3)) +
                                   ") is held by flock (pid " + QString::number(holder.pid()) + ")"))
            << tip.toStdString();
        EXPECT_TRUE(tip.contains("\nFix: quit flock")) << tip.toStdString();
    }

    ASSERT_NO_FATAL_FAILURE(choosePort(dlg, "COM3"));
    EXPECT_TRUE(link.isOpen());
    EXPECT_EQ(dlg.controls().text(id::STATE_TEXT), "Connected!");
    const QString tip = dlg.controls().widget(id::STATE_TEXT)->toolTip();
    EXPECT_TRUE(tip.startsWith("Round trip to the device: ") && tip.endsWith(" ms")) << tip.toStdString();
    dlg.OnExit();
    simulator.stop();
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
