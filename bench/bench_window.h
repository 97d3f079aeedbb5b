#pragma once
// Start-up time and memory of the window program, measured from outside: the program is started
// offscreen with PELIMORVANT_PORTS naming the simulator's ports folder; it prints "shown_ns T" (the
// CLOCK_MONOTONIC time at which its window was first exposed) and, after polling, "rss_kb", "cpu_us"
// and "wall_us" lines. See bench_window_app.cpp.
#include <string>

#include "bench/bench_report.h"

namespace bench {

WindowFigures measureWindow(const std::string& program, const std::string& portsDir, int comNumber,
                            const Config& cfg);

}  // namespace bench
