#pragma once
// What the fault tests share: the cost of an operation (wall and CPU time of the calling thread), the
// test that it neither hung nor spun, waiting until a faulty device has said everything it will say,
// and the device model the tests run against.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "sim/simulator.h"

namespace faulttest {

struct Cost {
    double wallMs = 0;
    double cpuMs = 0;  // of the calling thread only: the simulator serves the line on threads of its own
};

Cost measure(const std::function<void()>& work);

// Returned within boundMs, and burnt no more CPU than a sleeping wait does: at most 50 ms plus a quarter
// of the time taken (a loop that polls without sleeping burns all of it).
::testing::AssertionResult neitherHungNorSpun(const Cost& cost, double boundMs);

// Waits until the thread `tid` of this process sleeps in poll() (its current system call, seen for
// 20 ms), at most timeoutMs; false when it does not.
bool waitUntilInPoll(int tid, int timeoutMs);

// Waits until the simulator has sent nothing new for quietMs (at most maxMs), so that replies held
// back by a fault have all arrived before the next step.
void settle(const sim::Simulator& device, int quietMs = 100, int maxMs = 3000);

// Live values and settings that differ from the simulator's defaults in every field, so that a field
// the tool did not take keeps a value distinguishable from one it took.
void liveValues(sim::DeviceModel& m);
void otherSettings(sim::DeviceModel& m);

// What the tool shows and holds for the model above.
inline constexpr float POSITION[3] = {-123.4567f, 45.25f, 1000.0f};
inline constexpr bool LAMP_ON[3] = {true, false, true};  // reference mark 1 on X, switch 1 on Z
inline constexpr int AMPLITUDE[3] = {57, 64, 33};
inline constexpr int ERROR_CODE = 7;

// Another process running `args` (as the unprivileged user nobody through setpriv when asked), with
// its standard output readable; killed when the object goes.
class Process {
  public:
    Process(const std::vector<std::string>& args, bool asNobody);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    std::string firstLine();
    int wait();       // exit status, or -1 when it did not exit normally
    void killHard();  // SIGKILL, and reaped

  private:
    int m_pid = -1;
    FILE* m_out = nullptr;
};
// Root, with setpriv at hand: a process can be started as nobody.
bool canRunAsNobody();

// Symbolic sim faults for tables.
inline void noFaults(sim::Faults& f) {
    f = sim::Faults{};
}

}  // namespace faulttest
