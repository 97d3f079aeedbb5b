/*
 * Runs a piece of work without root's rights and brings its text back. A caller that is not root
 * runs it directly; for root, a forked child drops its rights, runs the work and writes the text
 * into a pipe, which the parent reads to the end. The child's exit status then decides between the
 * text, std::nullopt and a description of the failure.
 */
#include "ordinary_user.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace testsupport {

namespace {

constexpr uid_t NOBODY = 65534;
constexpr int CANNOT_DROP = 77;  // the child's exit status when it could not give up root

// write() may take only part of the text, so the loop goes on from done; a call interrupted by a
// signal is repeated.
bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::optional<std::string> asOrdinaryUser(const std::function<std::string()>& work) {
    if (::geteuid() != 0)
        return work();

    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "no pipe to the child";
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return "no child process";
    }
    if (pid == 0) {
        // Only async-signal-safe calls until the rights are given up; then the work, as nobody.
        ::close(pipeFds[0]);
        // The order matters: once setuid() has succeeded, the process may no longer change its
        // groups.
        if (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0 || ::geteuid() == 0)
            ::_exit(CANNOT_DROP);
        ::_exit(writeAll(pipeFds[1], work()) ? 0 : 1);
    }

    ::close(pipeFds[1]);
    std::string output;
    char buffer[4096];
    // Reading to end of file comes before waitpid(): a child whose text overfills the pipe would
    // block in write() and never exit.
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == CANNOT_DROP)
        return std::nullopt;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return output;
    if (WIFSIGNALED(status))
        return "the child was ended by signal " + std::to_string(WTERMSIG(status)) + " after: " + output;
    return "the child ended with status " + std::to_string(WEXITSTATUS(status)) + " after: " + output;
}

}  // namespace testsupport
