// How soon the port list follows the plug: a simulated adapter under a COMn entry of a ports folder is
// unplugged and plugged in again, and the time from each change to the watcher's call and to a port
// list that shows the change is taken. The window lists the ports again on that call, so the second
// figure is what a user waits for. Prints the median and the largest time of each; target: under a
// second (exit status 3 when the largest is not).
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "device/port_list.h"
#include "sim/simulator.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int DEFAULT_CYCLES = 20;
constexpr double TARGET_MS = 1000.0;
constexpr auto GIVE_UP = std::chrono::seconds(5);

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Figures {
    std::vector<double> call, listed;
};

}  // namespace

int main() {
    const int cycles =
        std::getenv("BENCH_PLUG_CYCLES") ? std::atoi(std::getenv("BENCH_PLUG_CYCLES")) : DEFAULT_CYCLES;
    std::string dir = (std::filesystem::temp_directory_path() / "peli-bench-ports-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr)
        return 1;
    setenv(serial::PORTS_DIR_ENV, dir.c_str(), 1);

    sim::Options options;
    options.portsDir = dir;
    options.comNumber = 3;
    sim::Simulator device(options);
    if (!device.start())
        return 1;

    std::mutex mutex;
    std::condition_variable changed;
    long calls = 0;
    device::PortWatcher watcher([&] {
        std::lock_guard lock(mutex);
        ++calls;
        changed.notify_all();
    });
    if (!watcher.start()) {
        std::fprintf(stderr, "bench_port_watch: no notifications here\n");
        return 1;
    }

    Figures figures;
    for (int i = 0; i < 2 * cycles; ++i) {
        const bool unplug = i % 2 == 0;
        long before = 0;
        {
            std::lock_guard lock(mutex);
            before = calls;
        }
        const auto start = Clock::now();
        if (unplug)
            device.hangUp();
        else if (!device.plugIn())
            return 1;
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, GIVE_UP, [&] { return calls > before; }))
            return 1;
        figures.call.push_back(ms(Clock::now() - start));
        lock.unlock();
        const bool listed = !device::EnumerateComPorts().empty();
        if (listed == unplug) {
            std::fprintf(stderr, "bench_port_watch: the list did not follow change %d\n", i);
            return 1;
        }
        figures.listed.push_back(ms(Clock::now() - start));
    }
    device.stop();
    std::filesystem::remove_all(dir);

    int rc = 0;
    for (auto* row : {&figures.call, &figures.listed}) {
        std::sort(row->begin(), row->end());
        const double median = (*row)[row->size() / 2], largest = row->back();
        std::printf(
            "%-44s median %6.1f ms   largest %6.1f ms   (target < %.0f ms)\n",
            row == &figures.call ? "plug/unplug -> watcher's call" : "plug/unplug -> port list shows it",
            median, largest, TARGET_MS);
        if (largest >= TARGET_MS)
            rc = 3;
    }
    return rc;
}
