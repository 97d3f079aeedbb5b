// The built program as a user runs it: a separate process, stopped with Ctrl-C, or started by a user
// who may not open the line.
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/exit_codes.h"
#include "tests/support/child_process.h"
#include "tests/support/sim_fixture.h"

namespace {

using testsupport::Child;

class CliProcessTest : public testsupport::SimLinkTest {
  protected:
    bool openPortAtSetUp() const override { return false; }
    void SetUp() override {
        SimLinkTest::SetUp();
        m_ports = std::make_unique<testsupport::PortsDir>();  // the child inherits PELIMORVANT_PORTS
        ASSERT_TRUE(m_ports->link(3, sim().ttyPath()));
    }
    void TearDown() override {
        m_ports.reset();
        SimLinkTest::TearDown();
    }
    std::unique_ptr<testsupport::PortsDir> m_ports;
};

std::size_t lineCount(const std::string& text) {
    std::size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

TEST_F(CliProcessTest, CtrlCEndsTheMonitorBetweenTicks) {
    Child child({PELI_CLI_PROGRAM, "monitor", "COM3", "--format", "csv"});
    ASSERT_TRUE(child.started());
    child.readUntil([&] { return lineCount(child.out()) >= 4; });  // the header and three ticks
    ASSERT_GE(lineCount(child.out()), 4u) << child.err();
    ASSERT_EQ(::kill(child.pid(), SIGINT), 0);
    EXPECT_EQ(child.wait(), 0) << child.err();
    EXPECT_EQ(child.out().back(), '\n');
    EXPECT_EQ(child.err(), "");
    // The tick under way when the signal came ran to its end: the last query on the line is the error query.
    const std::string seen = wire();
    const std::string lastQuery = "\r?err\r";
    ASSERT_GE(seen.size(), lastQuery.size());
    EXPECT_EQ(seen.substr(seen.size() - lastQuery.size()), lastQuery) << testsupport::escapeBytes(seen);
}

// A first report on a new machine without a desktop session: the report folder is not there yet and
// no XDG_RUNTIME_DIR is set. The folder is made with its parents, and the error stream carries the
// program's own progress lines only, nothing of the window toolkit that draws the PNG.
TEST_F(CliProcessTest, SignalCheckMakesItsFolderAndKeepsTheToolkitOffItsStreams) {
    const std::string output = m_ports->path() + "/home/tech/reports";
    Child child({"/usr/bin/env", "-u", "XDG_RUNTIME_DIR", PELI_CLI_PROGRAM, "signal-check", "COM3", "--axes",
                 "x", "--duration", "1", "--output", output});
    ASSERT_TRUE(child.started());
    // The axis stands still: the verdict is "did not move", bad.
    EXPECT_EQ(child.wait(), cli::toInt(cli::ExitCode::SIGNAL_BAD)) << child.err();
    std::size_t pngs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(output))
        pngs += entry.path().extension() == ".png" && entry.file_size() > 0;
    EXPECT_EQ(pngs, 1u) << child.out();
    std::istringstream lines(child.err());
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(line.rfind("signal-check: ", 0), 0u) << "not the program's own words: " << line;
}

// Run as root, the test can take the part of a user outside the group of the simulator's line, which is
// not open to others.
TEST_F(CliProcessTest, PermissionDeniedNamesTheGroupToJoin) {
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv to run the program as another user";
    Child child({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", PELI_CLI_PROGRAM,
                 "identify", sim().ttyPath()});
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.wait(), cli::toInt(cli::ExitCode::PERMISSION_DENIED)) << child.err();
    EXPECT_NE(child.err().find("Permission denied on " + sim().ttyPath()), std::string::npos) << child.err();
    struct stat info {};
    ASSERT_EQ(::stat(sim().ttyPath().c_str(), &info), 0);
    const group* owner = ::getgrgid(info.st_gid);
    ASSERT_NE(owner, nullptr);
    EXPECT_NE(child.err().find("group '" + std::string(owner->gr_name) + "'"), std::string::npos)
        << child.err();
    EXPECT_EQ(wire(), "");
}

}  // namespace
