#include "app/cli/tick_loop.h"

#include <cerrno>
#include <csignal>

#include "device/poll.h"

namespace cli {
namespace {

volatile std::sig_atomic_t g_stopRequested = 0;
void requestStop(int) {
    g_stopRequested = 1;
}

timespec monotonicNow() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

void addMillis(timespec& t, long ms) {
    t.tv_sec += ms / 1000;
    t.tv_nsec += (ms % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_nsec -= 1000000000L;
        ++t.tv_sec;
    }
}

bool before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

}  // namespace

// std::signal works the same on every platform the program builds for (on Windows Ctrl-C arrives as
// SIGINT). The sleep between ticks is never resumed after a handler ran (clock_nanosleep is not, even
// under SA_RESTART), so it returns at once; where the handler runs on a thread of its own (Windows) the
// sleep ends at its deadline, one tick at most later.
StopSignals::StopSignals() {
    g_stopRequested = 0;
    m_oldInt = std::signal(SIGINT, requestStop);
    m_oldTerm = std::signal(SIGTERM, requestStop);
}

StopSignals::~StopSignals() {
    std::signal(SIGINT, m_oldInt == SIG_ERR ? SIG_DFL : m_oldInt);
    std::signal(SIGTERM, m_oldTerm == SIG_ERR ? SIG_DFL : m_oldTerm);
}

bool StopSignals::stopRequested() const {
    return g_stopRequested != 0;
}

TickSchedule::TickSchedule() : m_start(monotonicNow()), m_deadline(m_start) {}

long TickSchedule::elapsedMs() const {
    const timespec now = monotonicNow();
    return (now.tv_sec - m_start.tv_sec) * 1000L + (now.tv_nsec - m_start.tv_nsec) / 1000000L;
}

bool TickSchedule::waitForNext(const StopSignals& signals) {
    addMillis(m_deadline, device::POLL_PERIOD_MS);
    const timespec now = monotonicNow();
    if (before(m_deadline, now))
        m_deadline = now;
    while (!signals.stopRequested() &&
           ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &m_deadline, nullptr) == EINTR) {
    }
    return !signals.stopRequested();
}

}  // namespace cli
