#pragma once
// Lock files in /run/lock on Linux (format in lock_file.h): a port with a live lock of another process
// is busy; while the link holds a port it keeps a lock of its own there, removed on close, on hang-up,
// at exit, and on SIGINT/SIGTERM where the program has no handler of its own for them. Where the folder
// cannot be written the link goes on without a lock: the lock files are a courtesy to other programs,
// the flock on the device is what keeps two copies of this tool apart.
#include <string>

namespace serial::os {

// The folder of lock files; tests point it at a folder of their own. Not thread-safe: set it before
// any port is opened.
void setLockDirectory(const std::string& dir);
const std::string& lockDirectory();

// The lock file that stands for the device at `devicePath` after following its symbolic links (so
// that COMn entries of PELIMORVANT_PORTS and /dev/serial/by-id names meet the same lock); empty when
// the path cannot be resolved.
std::string lockPathFor(const char* devicePath);

// A lock file this process wrote; empty when it holds none.
struct HeldLock {
    std::string path;
    int slot = -1;  // its entry in the table the signal handler and the exit handler work from
};

enum class LockOutcome {
    Taken,        // our lock is in place
    WentWithout,  // the folder cannot be written (or the device not resolved): no lock, go on
    HeldByOther,  // another live process holds a lock on the device
};

// Takes the lock for the device. A lock of a process that no longer runs, or one whose text holds no
// process id, is stale and replaced. `ownerPid` is set for HeldByOther.
LockOutcome takeLock(const char* devicePath, HeldLock& lock, int& ownerPid);

// The running process (this one too) whose lock file stands for the device; 0 when there is none.
// Reads the lock file only: the device is not opened.
int lockOwner(const char* devicePath);

// Removes our lock file (nothing when none is held).
void releaseLock(HeldLock& lock);

// True when a process with this id runs (also one of another user, which we may not signal).
bool processRuns(int pid);

}  // namespace serial::os
