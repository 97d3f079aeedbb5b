#include "serial/linux/lock_files.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "serial/lock_file.h"

namespace serial::os {
namespace {

// Lock paths the handlers below remove. A handful of ports at once is more than any program here
// opens; a lock that finds no free entry is still taken and removed on close, only not by the handlers.
constexpr int SLOTS = 8;
char g_paths[SLOTS][PATH_MAX];
volatile std::sig_atomic_t g_used[SLOTS];
bool g_exitHandlerSet = false;

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM};

std::string& storedDirectory() {
    static std::string dir = lockfile::DEFAULT_DIR;
    return dir;
}

void removeAllLocks() {
    for (int i = 0; i < SLOTS; ++i) {
        if (g_used[i] != 0)
            ::unlink(g_paths[i]);
    }
}

// Async-signal-safe: unlink, signal and raise only. The signal then takes its default course (the
// process ends as it would have without us).
void onStopSignal(int sig) {
    removeAllLocks();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

bool ourHandlerIsInstalled(int sig) {
    struct sigaction current {};
    return ::sigaction(sig, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
           current.sa_handler == onStopSignal;
}

// Only where the program left the signal at its default: a program with a handler of its own (the
// command-line monitor) ends its work and closes the port itself.
void installHandlers() {
    for (int sig : STOP_SIGNALS) {
        struct sigaction current {};
        if (::sigaction(sig, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0 ||
            current.sa_handler != SIG_DFL)
            continue;
        struct sigaction ours {};
        ours.sa_handler = onStopSignal;
        sigemptyset(&ours.sa_mask);
        ::sigaction(sig, &ours, nullptr);
    }
    if (!g_exitHandlerSet)
        g_exitHandlerSet = std::atexit(removeAllLocks) == 0;
}

void uninstallHandlers() {
    for (int sig : STOP_SIGNALS) {
        if (ourHandlerIsInstalled(sig))
            ::signal(sig, SIG_DFL);
    }
}

int registerPath(const std::string& path) {
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < SLOTS; ++i) {
        if (g_used[i] != 0)
            continue;
        std::memcpy(g_paths[i], path.c_str(), path.size() + 1);
        g_used[i] = 1;
        installHandlers();
        return i;
    }
    return -1;
}

void unregisterSlot(int slot) {
    if (slot < 0 || slot >= SLOTS)
        return;
    g_used[slot] = 0;
    for (int i = 0; i < SLOTS; ++i) {
        if (g_used[i] != 0)
            return;
    }
    uninstallHandlers();
}

// The owner written in the lock file at `path`; 0 when it cannot be read or holds no process id.
int ownerOfFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return 0;
    char text[64] = {};
    ssize_t n = -1;
    do {
        n = ::read(fd, text, sizeof text - 1);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    return n > 0 ? lockfile::ownerOf(std::string_view(text, static_cast<std::size_t>(n))) : 0;
}

// Writes our lock under a temporary name, so that the lock file appears whole: another program never
// reads it half written.
bool writeTemporary(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return false;
    const std::string text = lockfile::textFor(static_cast<int>(::getpid()));
    ssize_t n = -1;
    do {
        n = ::write(fd, text.data(), text.size());
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n != static_cast<ssize_t>(text.size())) {
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

}  // namespace

void setLockDirectory(const std::string& dir) {
    storedDirectory() = dir;
}

const std::string& lockDirectory() {
    return storedDirectory();
}

std::string lockPathFor(const char* devicePath) {
    char real[PATH_MAX];
    if (devicePath == nullptr || ::realpath(devicePath, real) == nullptr)
        return {};
    return lockDirectory() + "/" + lockfile::nameFor(real);
}

bool processRuns(int pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

LockOutcome takeLock(const char* devicePath, HeldLock& lock, int& ownerPid) {
    lock = HeldLock{};
    ownerPid = 0;
    const std::string path = lockPathFor(devicePath);
    if (path.empty())
        return LockOutcome::WentWithout;
    const int self = static_cast<int>(::getpid());
    static std::atomic<unsigned> sequence{0};
    const std::string temporary =
        lockDirectory() + "/.LTMP.pelimorvant." + std::to_string(self) + "." + std::to_string(sequence++);
    ::unlink(temporary.c_str());  // left by a process of ours that had this id and was killed
    if (!writeTemporary(temporary))
        return LockOutcome::WentWithout;

    // link() fails when the name exists, so that two programs never both take the lock; a stale lock
    // is removed and the link tried once more.
    LockOutcome outcome = LockOutcome::WentWithout;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (::link(temporary.c_str(), path.c_str()) == 0) {
            outcome = LockOutcome::Taken;
            break;
        }
        if (errno != EEXIST)
            break;  // a folder where hard links cannot be made: go on without
        const int owner = ownerOfFile(path);
        if (owner != self && processRuns(owner)) {
            ownerPid = owner;
            outcome = LockOutcome::HeldByOther;
            break;
        }
        ::unlink(path.c_str());
    }
    ::unlink(temporary.c_str());
    if (outcome == LockOutcome::Taken) {
        lock.path = path;
        lock.slot = registerPath(path);
    }
    return outcome;
}

int lockOwner(const char* devicePath) {
    const std::string path = lockPathFor(devicePath);
    const int owner = path.empty() ? 0 : ownerOfFile(path);
    return processRuns(owner) ? owner : 0;
}

void releaseLock(HeldLock& lock) {
    if (lock.path.empty())
        return;
    unregisterSlot(lock.slot);
    // Only a lock that is still ours: another program may have replaced it after judging it stale.
    if (ownerOfFile(lock.path) == static_cast<int>(::getpid()))
        ::unlink(lock.path.c_str());
    lock = HeldLock{};
}

}  // namespace serial::os
