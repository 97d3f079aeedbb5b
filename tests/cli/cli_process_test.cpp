// The built program as a user runs it: a separate process, stopped with Ctrl-C, or started by a user
// who may not open the line.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/cli/exit_codes.h"
#include "tests/support/sim_fixture.h"

extern char** environ;

namespace {

// Bound for a whole program run in these tests; it takes well under a second on an idle machine.
constexpr int RUN_TIMEOUT_MS = 10 * testsupport::WAIT_MS;

class Child {
  public:
    explicit Child(const std::vector<std::string>& args) {
        int out[2];
        int err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        m_out = out[0];
        m_err = err[0];
    }
    ~Child() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            ::close(m_out);
        if (m_err >= 0)
            ::close(m_err);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    const std::string& out() const { return m_outText; }
    const std::string& err() const { return m_errText; }

    // Reads both pipes until `done` holds or the program closed them (ended), or the time runs out.
    template <typename Done>
    void readUntil(Done done, int timeoutMs = RUN_TIMEOUT_MS) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done() && (m_out >= 0 || m_err >= 0)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return;
            pollfd fds[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
            if (::poll(fds, 2, static_cast<int>(left.count())) <= 0)
                continue;
            drain(fds[0], m_out, m_outText);
            drain(fds[1], m_err, m_errText);
        }
    }

    // Waits for the end; the exit status, or -1 when it did not end by itself in time.
    int wait() {
        readUntil([] { return false; });
        int status = 0;
        if (m_out >= 0 || ::waitpid(m_pid, &status, 0) != m_pid)
            return -1;
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

  private:
    static void drain(const pollfd& p, int& fd, std::string& text) {
        if (fd < 0 || p.revents == 0)
            return;
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            text.append(buf, static_cast<std::size_t>(n));
        } else {
            ::close(fd);
            fd = -1;
        }
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    std::string m_outText;
    std::string m_errText;
};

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
