// Exclusive use of a port across processes: while one process holds a port, a second one (also as an
// unprivileged user) cannot open it, and a second window gets "Connection error!"; once the holder is
// killed with SIGKILL, the port opens at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "device/session.h"
#include "fault_support.h"
#include "serial/ports.h"
#include "serial/serial_port.h"
#include "sim/simulator.h"
#include "tests/support/sim_fixture.h"

namespace {

using serial::OpenError;

constexpr int COM_NUMBER = 4;

// The helper program, built beside this test (see CMakeLists.txt).
std::string helper() {
    return PELI_PORT_HOLDER;
}

// As root: TIOCEXCL does not stop root's open.
void clearExclusiveFlag(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ioctl(fd, TIOCNXCL), 0);
    close(fd);
}

OpenError openInOtherProcess(const std::string& path, bool asNobody) {
    faulttest::Process c({helper(), "open", path, testsupport::useTestLockDirectory()}, asNobody);
    c.firstLine();
    return static_cast<OpenError>(c.wait());
}

class ExclusiveAccess : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        m_asNobody = GetParam();
        if (m_asNobody && !faulttest::canRunAsNobody())
            GTEST_SKIP() << "needs root and setpriv to run the other process as an unprivileged user";
        testsupport::useTestLockDirectory();
        m_ports = std::make_unique<testsupport::PortsDir>();
        sim::Options options;
        options.portsDir = m_ports->path();
        options.comNumber = COM_NUMBER;
        options.movePositions = false;
        m_sim = std::make_unique<sim::Simulator>(options);
        ASSERT_TRUE(m_sim->start());
        // The unprivileged user may use the device, as a member of its group would.
        if (m_asNobody) {
            ASSERT_EQ(chmod(m_sim->ttyPath().c_str(), 0666), 0);
        }
    }
    void TearDown() override {
        if (m_sim)
            m_sim->stop();
    }

    bool m_asNobody = false;
    std::unique_ptr<testsupport::PortsDir> m_ports;
    std::unique_ptr<sim::Simulator> m_sim;
};

TEST_P(ExclusiveAccess, SecondProcessIsRefusedWhileThisOneHoldsThePort) {
    serial::SerialPort port;
    ASSERT_TRUE(port.Open(COM_NUMBER)) << serial::describe(port.lastOpenError());
    EXPECT_EQ(openInOtherProcess(m_sim->ttyPath(), m_asNobody), OpenError::Busy);
    // The holder still owns a working line.
    EXPECT_TRUE(device::IdentifyDevice(port).isPelimorvant);
    port.Close();
    EXPECT_EQ(openInOtherProcess(m_sim->ttyPath(), m_asNobody), OpenError::None);
}

// The other process holds the port: this process cannot connect (the window shows "Connection error!"
// for exactly this outcome of openWithRetries); after the holder is killed, it connects at once.
TEST_P(ExclusiveAccess, HolderKilledWithSigkillFreesThePortAtOnce) {
    faulttest::Process holder({helper(), "hold", m_sim->ttyPath(), testsupport::useTestLockDirectory()},
                              m_asNobody);
    ASSERT_EQ(holder.firstLine(), "held");

    serial::SerialPort port;
    EXPECT_FALSE(device::openWithRetries(port, COM_NUMBER));
    EXPECT_EQ(port.lastOpenError(), OpenError::Busy);
    EXPECT_FALSE(port.isOpen());
    // ... and so is any other process.
    EXPECT_EQ(openInOtherProcess(m_sim->ttyPath(), m_asNobody), OpenError::Busy);

    holder.killHard();
    if (m_asNobody) {
        // The kernel drops the holder's flock with the process. Its TIOCEXCL goes with the last close of
        // the tty, which on a real port is the holder's; the simulator keeps its own side of the pty
        // open, so here the test does what that last close would do.
        clearExclusiveFlag(m_sim->ttyPath());
        EXPECT_EQ(openInOtherProcess(m_sim->ttyPath(), true), OpenError::None)
            << "an unprivileged user cannot open the port after its holder was killed";
    }
    const faulttest::Cost cost = faulttest::measure([&] { EXPECT_TRUE(port.Open(COM_NUMBER)); });
    EXPECT_LT(cost.wallMs, 1000);
    EXPECT_TRUE(device::IdentifyDevice(port).isPelimorvant);
}

INSTANTIATE_TEST_SUITE_P(Users, ExclusiveAccess, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "Unprivileged" : "SameUser";
                         });

}  // namespace
