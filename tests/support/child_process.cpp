/*
 * Starts a program with its output and error streams on two pipes and gathers what it writes. The
 * constructor spawns it, readSome() polls both pipes and hands each to drain(), and wait() reads
 * on until the pipes end before it collects the exit status. A descriptor of -1 marks a pipe that
 * has ended.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

extern char** environ;

namespace testsupport {
namespace {

// Takes at most 4096 bytes per call; what remains makes the next poll return at once. End of file
// or a read error closes the descriptor and sets the member to -1, which poll() then skips.
void drain(const pollfd& p, int& fd, std::string& text) {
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

}  // namespace

Child::Child(const std::vector<std::string>& args) {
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
    // With the parent's write ends closed, the program's exit brings end of file; kept open, they
    // would leave the reads waiting until the deadline.
    m_out = out[0];
    m_err = err[0];
}

Child::~Child() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0)
        ::close(m_out);
    if (m_err >= 0)
        ::close(m_err);
}

bool Child::readSome(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return false;
    pollfd fds[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
    if (::poll(fds, 2, static_cast<int>(left.count())) > 0) {
        drain(fds[0], m_out, m_outText);
        drain(fds[1], m_err, m_errText);
    }
    return true;
}

void Child::readLines(int count) {
    // Counts from the start of the output, not from the previous call.
    readUntil([&] { return std::count(m_outText.begin(), m_outText.end(), '\n') >= count; });
}

int Child::wait(int signal) {
    if (m_pid <= 0)
        return -1;
    if (signal != 0)
        ::kill(m_pid, signal);
    readUntil([] { return false; });
    int status = 0;
    // An output pipe still open here means the time ran out; m_pid then stays set, so the
    // destructor kills the program.
    if (m_out >= 0 || ::waitpid(m_pid, &status, 0) != m_pid)
        return -1;
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace testsupport
