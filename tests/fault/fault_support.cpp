/*
 * Measures what an operation costs, waits for threads and the simulator to come to rest, runs
 * helper programs as child processes, and fills device models. The per-thread CPU clock feeds
 * measure, whose Cost neitherHungNorSpun then judges. A Process owns a child and the read end of a
 * pipe from its standard output. A positive m_pid means a child not yet reaped; waiting and
 * destruction both go by it.
 */
#include "fault_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

extern char** environ;

namespace faulttest {
namespace {

using Clock = std::chrono::steady_clock;

// User plus system time of the calling thread: 1 s and 250000 us together give 1250 ms.
double threadCpuMs() {
    rusage ru{};
    getrusage(RUSAGE_THREAD, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

}  // namespace

Cost measure(const std::function<void()>& work) {
    // CPU is read outside the wall-clock interval, and only for this thread, so work handed to
    // another thread counts as wall time alone.
    const double cpu0 = threadCpuMs();
    const auto t0 = Clock::now();
    work();
    Cost c;
    c.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    c.cpuMs = threadCpuMs() - cpu0;
    return c;
}

::testing::AssertionResult neitherHungNorSpun(const Cost& cost, double boundMs) {
    constexpr double CPU_ALLOWANCE_MS = 50;
    constexpr double CPU_SHARE = 0.25;
    if (cost.wallMs > boundMs) {
        return ::testing::AssertionFailure() << "took " << cost.wallMs << " ms, bound " << boundMs << " ms";
    }
    // A 400 ms operation may burn 50 + 100 = 150 ms; a loop spinning throughout burns about 400
    // and fails. The fixed part keeps short operations, which are nearly all CPU, from failing.
    if (cost.cpuMs > CPU_ALLOWANCE_MS + CPU_SHARE * cost.wallMs) {
        return ::testing::AssertionFailure() << "burnt " << cost.cpuMs << " ms of CPU in " << cost.wallMs
                                             << " ms: a wait that does not sleep";
    }
    return ::testing::AssertionSuccess();
}

bool waitUntilInPoll(int tid, int timeoutMs) {
    // /proc/<pid>/task/<tid>/syscall starts with the number of the system call the thread is in.
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/syscall";
    // A poll that finds the port ready is over in microseconds: only one seen three times in a row, 10 ms
    // apart, is a sleep.
    constexpr int SEEN_IN_A_ROW = 3;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (int seen = 0; std::chrono::steady_clock::now() < deadline;) {
        std::ifstream in(path);
        long number = -1;
        // One miss starts the count again. A thread that is running has the word "running" here
        // instead of a number, so extraction fails and counts as a miss, as does a file that
        // cannot be opened.
        seen = in >> number && (number == SYS_poll || number == SYS_ppoll) ? seen + 1 : 0;
        if (seen == SEEN_IN_A_ROW)
            return true;
        // Look every millisecond until the first sighting, then 10 ms apart, so three sightings
        // span at least 20 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(seen > 0 ? 10 : 1));
    }
    return false;
}

void settle(const sim::Simulator& device, int quietMs, int maxMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(maxMs);
    // Only a change in the count matters. Quiet is timed from entry, so a device that sends
    // nothing returns after about quietMs; reaching maxMs returns just the same, without a
    // failure.
    std::size_t last = device.sent().size();
    auto quietSince = Clock::now();
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::size_t now = device.sent().size();
        if (now != last) {
            last = now;
            quietSince = Clock::now();
        } else if (Clock::now() - quietSince >= std::chrono::milliseconds(quietMs)) {
            return;
        }
    }
}

Process::Process(const std::vector<std::string>& args, bool asNobody) {
    std::vector<std::string> all;
    // setpriv replaces itself with the command, so m_pid is still the helper and signals reach it
    // directly.
    if (asNobody)
        all = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    all.insert(all.end(), args.begin(), args.end());
    // These pointers lead into the strings of `all`, which must stay unchanged until the spawn is
    // done.
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    // Close-on-exec keeps the original pipe ends out of the child; the dup2 copy on its standard
    // output does not inherit the flag. After a failure here both members keep their defaults and
    // firstLine returns an empty string.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0)
        m_pid = pid;
    posix_spawn_file_actions_destroy(&fa);
    // With the parent's write end still open, firstLine would never see end of file from a child
    // that exits without printing.
    close(fds[1]);
    m_out = fdopen(fds[0], "r");
}

Process::~Process() {
    // The guard matters: kill with pid -1 would signal every process this user may signal.
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        wait();
    }
    if (m_out)
        fclose(m_out);
}

// Blocks until the child ends a line, closes its output, or has filled the 255 characters that
// fit; empty when there is nothing to read.
std::string Process::firstLine() {
    char buf[256] = {};
    if (!m_out || !fgets(buf, sizeof buf, m_out))
        return {};
    std::string s = buf;
    if (!s.empty() && s.back() == '\n')
        s.pop_back();
    return s;
}

int Process::wait() {
    if (m_pid <= 0)
        return -1;
    int status = 0;
    waitpid(m_pid, &status, 0);
    // Cleared once reaped, so a second wait returns -1 and the destructor does not signal a number
    // the kernel may have given to another process.
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Process::killHard() {
    ASSERT_GT(m_pid, 0);
    ASSERT_EQ(kill(m_pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(m_pid, &status, 0), m_pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    m_pid = -1;
}

bool canRunAsNobody() {
    return geteuid() == 0 && access("/usr/bin/setpriv", X_OK) == 0;
}

// The two status arrays must agree with LAMP_ON: X has 1 and 0 (true), Y has 0 and 0 (false), Z
// has 2 and 1 (true).
void liveValues(sim::DeviceModel& m) {
    const int encRef[] = {1, 0, 2};
    const int swRef[] = {0, 0, 1};
    for (int a = 0; a < 3; ++a) {
        m.axis[a].position = POSITION[a];
        m.axis[a].velocity = 0;
        m.axis[a].encRefStatus = encRef[a];
        m.axis[a].swRefStatus = swRef[a];
        m.axis[a].amplitude = AMPLITUDE[a];
    }
    m.errorCode = ERROR_CODE;
}

// Writes no field that liveValues writes, so the two can be applied to one model in either order.
void otherSettings(sim::DeviceModel& m) {
    const int encType[] = {2, 3, 1};
    const double encPeriod[] = {0.5, 0.04, 0.125};
    const int encDir[] = {1, 0, 1};
    const int dim[] = {0, 1, 4};
    const double offset[] = {1.5, 0.0, -2.25};
    const int sw[] = {0, 1, 0};
    const int ref[] = {0, 0, 1};
    for (int a = 0; a < 3; ++a) {
        m.axis[a].encType = encType[a];
        m.axis[a].encPeriod = encPeriod[a];
        m.axis[a].encDir = encDir[a];
        m.axis[a].dim = dim[a];
        m.axis[a].originOffset = offset[a];
        m.axis[a].originSw = sw[a];
        m.axis[a].originRef = ref[a];
    }
    m.resolution = 4;
    m.encNumber = 2;
}

}  // namespace faulttest
