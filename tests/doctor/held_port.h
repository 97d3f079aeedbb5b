#pragma once
// Another program holding a device: util-linux's flock(1) opens and locks it and waits for `sleep` while it
// holds it, in a process group of its own so that the end of the test ends both.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

extern char** environ;

namespace doctor_test {

class HeldPort {
  public:
    explicit HeldPort(const std::string& path) {
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        // --close: only flock itself holds the line, so that reaping it releases the lock at once.
        const char* argv[] = {"flock", "--exclusive", "--close", path.c_str(), "sleep", "60", nullptr};
        if (posix_spawnp(&m_pid, "flock", nullptr, &attr, const_cast<char* const*>(argv), environ) != 0) {
            m_pid = -1;
        }
        posix_spawnattr_destroy(&attr);
    }
    ~HeldPort() {
        if (m_pid > 0) {
            ::kill(-m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

    int pid() const { return m_pid; }

    // Waits (sleeping, up to `timeoutMs`) until the lock shows in /proc/locks.
    bool waitUntilLocked(int timeoutMs = 5000) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        const std::string needle = " " + std::to_string(m_pid) + " ";
        while (m_pid > 0 && std::chrono::steady_clock::now() < end) {
            std::ifstream locks("/proc/locks");
            std::string line;
            while (std::getline(locks, line)) {
                if (line.find(needle) != std::string::npos && line.find("->") == std::string::npos) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

  private:
    pid_t m_pid = -1;
};

}  // namespace doctor_test
