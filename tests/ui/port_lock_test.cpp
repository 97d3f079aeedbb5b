// Other programs' lock files through the real window: a live one makes the chosen port busy ("Connection
// error!", the doctor's tooltip naming the owner), a stale one does not; the window's own lock lies
// there while it is connected and goes with Disconnect and with a line that hangs up.
#include <filesystem>
#include <fstream>

#include "serial/lock_file.h"
#include "serial/linux/lock_files.h"
#include "tests/support/window_fixture.h"

namespace window_test {
namespace {

class PortLockTest : public WindowTest {
  protected:
    std::string lockOf(sim::Simulator& sim) { return serial::os::lockPathFor(sim.ttyPath().c_str()); }
    static bool exists(const std::string& path) { return std::filesystem::exists(path); }
};

TEST_F(PortLockTest, LiveLockOfAnotherProgramMakesThePortBusyAStaleOneDoesNot) {
    const std::string lock = lockOf(startDevice());
    openWindow();
    std::ofstream(lock) << serial::lockfile::textFor(1);  // process 1 always runs
    ASSERT_NO_FATAL_FAILURE(choosePort(QStringLiteral("COM3")));
    EXPECT_EQ(dlg().controls().text(id::STATE_TEXT), "Connection error!");
    EXPECT_FALSE(link().isOpen());
    EXPECT_TRUE(dlg().controls().widget(id::STATE_TEXT)->toolTip().contains("is held by another program"));
    // The doctor's finding follows from its own thread.
    EXPECT_TRUE(waitForToolTip(dlg().controls().widget(id::STATE_TEXT), "(pid 1)"));
    const QString tip = dlg().controls().widget(id::STATE_TEXT)->toolTip();
    EXPECT_TRUE(tip.contains(QString::fromStdString(lock))) << tip.toStdString();
    EXPECT_EQ(device().received(), "");

    std::ofstream(lock) << serial::lockfile::textFor(0x7ffffff0);  // no such process
    ASSERT_NO_FATAL_FAILURE(connectWindow());
    EXPECT_EQ(serial::lockfile::ownerOf(
                  std::string(std::istreambuf_iterator<char>(std::ifstream(lock).rdbuf()), {})),
              static_cast<int>(getpid()));
    click(id::DISCONNECT);
    EXPECT_FALSE(exists(lock));
}

TEST_F(PortLockTest, OwnLockGoesWhenTheLineHangsUp) {
    const std::string lock = lockOf(startDevice());
    ASSERT_NO_FATAL_FAILURE(connectWindow());
    EXPECT_TRUE(exists(lock));
    device().hangUp();
    ticks(1);
    EXPECT_EQ(dlg().controls().text(id::STATE_TEXT), "Connection lost! Waiting for COM3 to return...");
    EXPECT_FALSE(exists(lock));
}

}  // namespace
}  // namespace window_test
