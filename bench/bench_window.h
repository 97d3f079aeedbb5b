#pragma once
// Start-up time and memory of the window program, measured from outside: the program is started
// offscreen with PELIMORVANT_PORTS naming the simulator's ports folder; it prints "shown_ns T" (the
// CLOCK_MONOTONIC time at which its window was first exposed) and, after polling, "rss_kb", "cpu_us"
// and "wall_us" lines. See bench_window_app.cpp.
#include <string>
#include <vector>

#include "bench/bench_report.h"

namespace sim {
class Simulator;
}

namespace bench {

// A device the window polls for a CPU figure: served as COMn in `portsDir`.
struct WindowDevice {
    std::string label;
    std::string portsDir;
    sim::Simulator* device;
    bool silent;         // falls silent once the window has connected
    double goalPercent;  // the window's goal, of one core
};

// Start-up and memory against the first device, then the CPU of polling each device, with the window
// as built and with the design it replaced.
WindowFigures measureWindow(const std::string& program, const std::vector<WindowDevice>& devices, int comNumber,
                            const Config& cfg);

}  // namespace bench
