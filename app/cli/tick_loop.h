#pragma once
// What the polling commands (monitor, signal-check) share: Ctrl-C and SIGTERM ending the loop between
// two ticks, and ticks kept 100 ms apart on the monotonic clock.
#include <time.h>

namespace cli {

// Installs the handlers for its lifetime and restores the previous ones after, so that in-process
// callers (tests) keep theirs.
class StopSignals {
  public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    bool stopRequested() const;

  private:
    using Handler = void (*)(int);
    Handler m_oldInt = nullptr;
    Handler m_oldTerm = nullptr;
};

// Ticks at absolute deadlines POLL_PERIOD_MS apart; after a slow tick the next one follows at once and
// the schedule goes on from there, without a burst of ticks to catch up.
class TickSchedule {
  public:
    TickSchedule();
    long elapsedMs() const;  // since construction
    // Sleeps until the next tick is due; returns early (false) when a stop was requested.
    bool waitForNext(const StopSignals& signals);

  private:
    timespec m_start{};
    timespec m_deadline{};
};

}  // namespace cli
