// The doctor on this machine's real /proc and a real pseudo-terminal: the simulated device on COM3,
// another program (flock) holding the line, and what `pelimorvant-cli doctor` and the serial link make
// of it.
#include <gtest/gtest.h>

#include <sstream>

#include "app/cli/cli.h"
#include "doctor/doctor.h"
#include "serial/serial_port.h"
#include "sim/simulator.h"
#include "tests/doctor/held_port.h"
#include "tests/support/sim_fixture.h"

namespace {

constexpr int COM = 3;

struct CliResult {
    int code;
    std::string out;
};

CliResult doctorCli(std::vector<const char*> args) {
    args.insert(args.begin(), {"pelimorvant-cli", "doctor"});
    std::ostringstream out, err;
    const int code = cli::runCli(static_cast<int>(args.size()), args.data(), out, err);
    return {code, out.str() + err.str()};
}

class DoctorOnThisMachine : public ::testing::Test {
  protected:
    void SetUp() override {
        sim::Options options;
        options.portsDir = m_ports.path();
        options.comNumber = COM;
        m_sim = std::make_unique<sim::Simulator>(options);
        ASSERT_TRUE(m_sim->start());
    }
    void TearDown() override { m_sim->stop(); }

    testsupport::PortsDir m_ports;
    std::unique_ptr<sim::Simulator> m_sim;
};

// The simulator keeps both ends of its line open; that alone is no finding.
TEST_F(DoctorOnThisMachine, TheSimulatedDeviceIsHealthy) {
    const auto r = doctorCli({"COM3"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out.rfind("ok: COM3 (" + m_ports.entry(COM) + "): present", 0), 0u) << r.out;
}

TEST_F(DoctorOnThisMachine, NamesTheProgramThatHoldsTheLine) {
    doctor_test::HeldPort holder(m_sim->ttyPath());
    ASSERT_TRUE(holder.waitUntilLocked());

    serial::SerialPort link;
    EXPECT_FALSE(link.Open(COM));
    EXPECT_EQ(link.lastOpenError(), serial::OpenError::Busy);

    const auto r = doctorCli({"com3"});
    EXPECT_EQ(r.code, 5) << r.out;  // the exit code of a busy port
    const std::string held =
        "held by flock (pid " + std::to_string(holder.pid()) + "), which has it open and locked";
    EXPECT_NE(r.out.find(held), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  fix: quit flock, or end it with: kill " + std::to_string(holder.pid())),
              std::string::npos);

    // The device path names the same line; every port lists it too.
    EXPECT_NE(doctorCli({m_sim->ttyPath().c_str()}).out.find(held), std::string::npos);
    EXPECT_NE(doctorCli({}).out.find(held), std::string::npos);
}

TEST_F(DoctorOnThisMachine, OurOwnOpenLinkIsThisProgram) {
    serial::SerialPort link;
    ASSERT_TRUE(link.Open(COM));
    const auto findings = doctor::examinePort(COM);
    ASSERT_EQ(findings[0].cause, doctor::Cause::HeldByProcess)
        << doctor::formatReport(findings);
    EXPECT_NE(findings[0].explanation.find("held by this program"), std::string::npos);
    link.Close();
    EXPECT_EQ(doctor::examinePort(COM)[0].cause, doctor::Cause::Healthy);
}

TEST_F(DoctorOnThisMachine, LinkToALineThatIsGone) {
    ASSERT_TRUE(m_ports.link(7, "/dev/pts/999999"));
    const auto r = doctorCli({"COM7"});
    EXPECT_EQ(r.code, 3) << r.out;
    EXPECT_NE(r.out.find("error: COM7 (" + m_ports.entry(7) +
                         "): the link leads to /dev/pts/999999, which does not exist"),
              std::string::npos)
        << r.out;
    const auto none = doctorCli({"COM8"});
    EXPECT_EQ(none.code, 3);
    EXPECT_NE(none.out.find("which has no entry COM8"), std::string::npos) << none.out;
}

}  // namespace
