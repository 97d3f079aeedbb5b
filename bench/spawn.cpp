/*
 * Starts child programs with posix_spawnp and wires their output to a pipe or /dev/null. capture
 * blocks until the output ends and the child has exited, then hands back the text and the outcome.
 * startProcess returns while the child may still be running, which leaves the caller to reap it.
 */
#include "bench/spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench {

namespace {

// The arguments as posix_spawn takes them, ending in a null pointer.
std::vector<char*> argvOf(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // The pointers reach into args, so args must stay alive and unchanged until the spawn call
    // returns.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

std::string capture(const std::vector<std::string>& args, char* const* envp, bool& ok) {
    ok = false;
    int fds[2];
    if (args.empty() || pipe(fds) != 0)
        return {};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    std::vector<char*> argv = argvOf(args);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp ? envp : environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent's copy of the writing end has to go, or the read loop below would never see end
    // of file.
    close(fds[1]);
    std::string out;
    if (rc == 0) {
        char buf[65536];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
        // Waiting comes after reading: a child with more output than the pipe holds would
        // otherwise block on its write while the parent waited for its exit.
        int status = 0;
        waitpid(pid, &status, 0);
        ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    close(fds[0]);
    return out;
}

int startProcess(const std::vector<std::string>& args, char* const* envp, int* stdoutRead) {
    if (args.empty())
        return 0;
    int fds[2] = {-1, -1};
    // Close-on-exec keeps both ends out of other children; the duplicate made on the child's
    // standard output does not carry the flag and stays open.
    if (stdoutRead != nullptr && pipe2(fds, O_CLOEXEC) != 0)
        return 0;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (stdoutRead != nullptr) {
        posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
    } else {
        posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv = argvOf(args);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp ? envp : environ);
    posix_spawn_file_actions_destroy(&fa);
    if (stdoutRead != nullptr) {
        close(fds[1]);
        if (rc == 0)
            *stdoutRead = fds[0];
        else
            close(fds[0]);
    }
    return rc == 0 ? pid : 0;
}

}  // namespace bench
