// The window after a failed connection: the state text stays "Connection error!", its tooltip says why
// at once and carries the port doctor's finding when the doctor (on its own thread) is done; a later
// successful connection replaces it with the measured round trip, and a window that goes while the
// doctor still looks neither waits for it nor gets its finding.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>

#include "tests/doctor/held_port.h"
#include "tests/support/window_fixture.h"

namespace window_test {
namespace {

// The simulated device as COM3 of a ports folder of its own.
class DoctorInTheWindow : public WindowTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(WindowTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(startDevice());
    }
};

TEST_F(DoctorInTheWindow, TooltipOfTheStateTextAfterAConnectionError) {
    Dlg& dlg = openWindow();

    {
        doctor_test::HeldPort holder(device().ttyPath());
        ASSERT_TRUE(holder.waitUntilLocked());
        ASSERT_NO_FATAL_FAILURE(choosePort("COM3"));
        EXPECT_EQ(dlg.controls().text(id::STATE_TEXT), "Connection error!");
        const QString port = "COM3 (" + QString::fromStdString(ports().entry(3)) + ")";
        // At once: the words of the failed open, as the command-line program says them.
        const QString words = dlg.controls().widget(id::STATE_TEXT)->toolTip();
        EXPECT_TRUE(words.startsWith(port + " is held by another program")) << words.toStdString();
        // Then the doctor's finding below them.
        const QString finding = port + " is held by flock (pid " + QString::number(holder.pid()) + ")";
        QWidget* stateText = dlg.controls().widget(id::STATE_TEXT);
        ASSERT_TRUE(waitForToolTip(stateText, finding)) << stateText->toolTip().toStdString();
        const QString tip = stateText->toolTip();
        EXPECT_TRUE(tip.startsWith(words + "\n\n" + finding)) << tip.toStdString();
        EXPECT_TRUE(tip.contains("\nFix: quit flock")) << tip.toStdString();
    }

    ASSERT_NO_FATAL_FAILURE(choosePort("COM3"));
    EXPECT_TRUE(link().isOpen());
    EXPECT_EQ(dlg.controls().text(id::STATE_TEXT), "Connected!");
    const QString tip = dlg.controls().widget(id::STATE_TEXT)->toolTip();
    EXPECT_TRUE(tip.startsWith("Round trip to the device: ") && tip.endsWith(" ms")) << tip.toStdString();
    dlg.OnExit();
}

// A connection that succeeds while the doctor still looks at the failed one keeps its own tooltip, and
// a window that ends meanwhile is neither held up nor reached by the late finding.
TEST_F(DoctorInTheWindow, ALateFindingIsDropped) {
    {
        Dlg& dlg = openWindow();
        {
            doctor_test::HeldPort holder(device().ttyPath());
            ASSERT_TRUE(holder.waitUntilLocked());
            ASSERT_NO_FATAL_FAILURE(choosePort("COM3"));
        }
        // No events processed in between: the doctor's finding cannot have reached the window yet.
        ASSERT_NO_FATAL_FAILURE(choosePort("COM3"));
        EXPECT_EQ(dlg.controls().text(id::STATE_TEXT), "Connected!");
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const QString tip = dlg.controls().widget(id::STATE_TEXT)->toolTip();
        EXPECT_TRUE(tip.startsWith("Round trip to the device: ") && !tip.contains("flock")) << tip.toStdString();
        dlg.OnExit();

        // Again a failure, and the window goes at once: its end must not wait for the doctor.
        doctor_test::HeldPort holder(device().ttyPath());
        ASSERT_TRUE(holder.waitUntilLocked());
        ASSERT_NO_FATAL_FAILURE(choosePort("COM3"));
        EXPECT_EQ(dlg.controls().text(id::STATE_TEXT), "Connection error!");
    }
    closeWindow();
    // The doctor's thread may still run here; whatever it finds goes nowhere.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

}  // namespace
}  // namespace window_test
