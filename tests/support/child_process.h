#pragma once
// A program of the project run as a user runs it: a process of its own whose output is read as it comes,
// stopped with a signal or left to end by itself.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/sim_fixture.h"

namespace testsupport {

// Bound for a whole program run; it takes well under a second on an idle machine.
inline constexpr int RUN_TIMEOUT_MS = 10 * WAIT_MS;

class Child {
  public:
    // args[0] is the program's path. Killed (SIGKILL) at the end of the object if still running.
    explicit Child(const std::vector<std::string>& args);
    ~Child();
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
        while (!done() && (m_out >= 0 || m_err >= 0) && readSome(deadline)) {
        }
    }
    // Reads until the output holds `count` lines (or the program ended).
    void readLines(int count);

    // Sends `signal` first when not 0, then waits for the end; the exit status, 128 + the number of the
    // signal that ended it, or -1 when it did not end in time.
    int wait(int signal = 0);

  private:
    // One poll of both pipes until `deadline`; false when the time has run out.
    bool readSome(std::chrono::steady_clock::time_point deadline);

    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    std::string m_outText;
    std::string m_errText;
};

}  // namespace testsupport
