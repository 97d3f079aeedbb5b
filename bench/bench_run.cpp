// Runs every benchmark against the simulated device and prints the figures with their reference
// (the original design, reference/) measured in the same run. The device is paced at 115200 baud
// (86.8 us per byte it sends) and thinks THINK_MS before each reply. The tool's side runs in a
// bench_client process of its own, so that its CPU time, system calls and allocations are its alone.
//
//   bench_run [--markdown FILE] [--window PROGRAM] [--signal PROGRAM]
//   BENCH_TICKS (200) BENCH_OPS (30) BENCH_POLL_SECONDS (10) BENCH_THINK_MS (1) BENCH_WINDOW_RUNS (5)
//   BENCH_LATENCY_TICKS (30)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "bench/bench_process.h"
#include "bench/bench_window.h"
#include "bench/spawn.h"
#include "sim/simulator.h"

namespace bench {
namespace {

constexpr double BYTE_US = 10.0 / 115200.0 * 1e6;  // 8N1: ten bit times per byte

using Fields = std::map<std::string, std::vector<std::string>>;

Fields parse(const std::string& text) {
    Fields f;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::string key, v;
        l >> key;
        while (l >> v) f[key].push_back(v);
    }
    return f;
}

// "read=5 write=6 ..." -> the sum of the numbers.
unsigned long sumCalls(const std::vector<std::string>& parts) {
    unsigned long sum = 0;
    for (const auto& p : parts) sum += std::stoul(p.substr(p.find('=') + 1));
    return sum;
}

struct Wire {
    double hostBytes = 0, deviceBytes = 0, replies = 0;
};

// Waits until the device has taken and answered everything (its log stops growing), then sums it.
Wire settledWire(const sim::Simulator& device) {
    std::size_t last = SIZE_MAX;
    for (int i = 0; i < 100; ++i) {
        const std::size_t now = device.received().size() + device.sent().size();
        if (now == last)
            break;
        last = now;
        usleep(50000);
    }
    Wire w;
    for (const auto& e : device.log()) {
        if (e.fromHost) {
            w.hostBytes += static_cast<double>(e.bytes.size());
        } else {
            w.deviceBytes += static_cast<double>(e.bytes.size());
            w.replies += static_cast<double>(std::count(e.bytes.begin(), e.bytes.end(), '\r'));
        }
    }
    return w;
}

class Runner {
  public:
    Runner(std::string client, int thinkMs) : m_client(std::move(client)), m_thinkMs(thinkMs) {}

    // COUNT operations; with `wire`, the bytes per operation are taken from the device's log as the
    // difference to a run without measured operations (opening and warming up cost the same in both).
    OpFigures op(sim::Simulator& device, const std::string& impl, const std::string& op, int count,
                 bool wire = true) {
        OpFigures r;
        r.impl = impl;
        r.op = op;
        bool ok = false;
        Wire base;
        if (wire) {
            device.clearLog();
            capture({m_client, impl, op, device.ttyPath(), "0"}, nullptr, ok);
            base = settledWire(device);
            if (!ok)
                return r;
        }
        device.clearLog();
        const Fields f = parse(capture({m_client, impl, op, device.ttyPath(), std::to_string(count)}, nullptr, ok));
        if (!ok || !f.count("durations_us")) {
            std::fprintf(stderr, "bench: %s %s failed\n", impl.c_str(), op.c_str());
            return r;
        }
        r.ok = true;
        r.ops = count;
        for (const auto& d : f.at("durations_us")) r.durationsUs.push_back(std::stod(d));
        if (wire) {
            const Wire w = settledWire(device);
            r.hostBytes = (w.hostBytes - base.hostBytes) / count;
            r.deviceBytes = (w.deviceBytes - base.deviceBytes) / count;
            r.replies = (w.replies - base.replies) / count;
            r.wireUs = (r.hostBytes + r.deviceBytes) * BYTE_US + r.replies * m_thinkMs * 1000.0;
        }
        r.callsPerOp = static_cast<double>(sumCalls(f.at("calls"))) / count;
        r.wallUs = std::stod(f.at("wall_us")[0]);
        if (op == "tick" || op == "poll" || op == "tickhold")
            r.right = std::stol(f.at("right")[0]);
        r.allocsPerOp = std::stod(f.at("allocs")[0]) / count;
        r.cpuPercent = 100.0 * std::stod(f.at("cpu_us")[0]) / std::stod(f.at("wall_us")[0]);
        return r;
    }

    // strace -c -f: system calls of COUNT ticks minus those of a run without measured ticks.
    StraceFigures strace(sim::Simulator& device, const std::string& impl, int count) {
        StraceFigures s;
        s.impl = impl;
        s.ticks = count;
        const auto run = [&](int n, std::map<std::string, long>& calls) {
            const std::string out =
                std::filesystem::temp_directory_path() / ("peli-strace-" + std::to_string(getpid()));
            bool ok = false;
            capture({"strace", "-f", "-c", "-o", out, m_client, impl, "tick", device.ttyPath(),
                     std::to_string(n)},
                    nullptr, ok);
            std::ifstream in(out);
            std::string line;
            while (std::getline(in, line)) {
                std::istringstream l(line);
                std::vector<std::string> t;
                for (std::string w; l >> w;) t.push_back(w);
                // % time, seconds, usecs/call, calls, [errors], syscall
                if (t.size() < 5 || t[0].find('.') == std::string::npos)
                    continue;
                calls[t.back()] += std::stol(t[3]);
            }
            std::filesystem::remove(out);
            return ok && calls.count("total");
        };
        std::map<std::string, long> base, with;
        if (!run(0, base) || !run(count, with))
            return s;
        s.ok = true;
        for (const auto& [name, n] : with) {
            const double per = static_cast<double>(n - (base.count(name) ? base.at(name) : 0)) / count;
            if (name == "total")
                s.perTick = per;
            else if (per >= 0.05)
                s.byName.emplace_back(name, per);
        }
        std::sort(s.byName.begin(), s.byName.end(), [](auto& a, auto& b) { return a.second > b.second; });
        return s;
    }

  private:
    std::string m_client;
    int m_thinkMs;
};

void setSilent(sim::Simulator& device, bool silent, int thinkMs) {
    sim::Faults f;
    f.silent = silent;
    f.latencyMs = thinkMs;
    device.setFaults(f);
}

// Positions of typical length, so that the replies are as long as in use; the rest as the simulator
// starts (statuses 0, amplitudes 60, error code 0): what bench_client checks a tick against.
void benchModel(sim::DeviceModel& m) {
    m.axis[0].position = -123.4567;
    m.axis[1].position = 45.25;
    m.axis[2].position = 1000.0;
}

// A device of its own for one run: a device that answers late keeps answering the commands of the run
// before long after that run has ended, and those replies would land in the next run's ticks.
std::unique_ptr<sim::Simulator> freshDevice(const sim::Options& options, const sim::Faults& faults) {
    auto device = std::make_unique<sim::Simulator>(options);
    if (!device->start())
        return nullptr;
    device->update(benchModel);
    device->setFaults(faults);
    return device;
}

// A tick and a settings read on a link just opened to a device that is silent, or that sends a byte
// every 40 ms and never a CR: how long each holds the window, from the first on.
void measureHolds(Runner& run, const sim::Options& options, Report& report) {
    struct Case {
        const char* name;
        sim::Faults faults;
        int toolTicks, toolReads, referenceTicks, referenceReads;
    };
    sim::Faults silent;
    silent.silent = true;
    sim::Faults trickle;
    trickle.trickleMs = 40;
    // The reference reads a trickling line byte by byte up to 63 characters: 2.5 s a query.
    const Case cases[] = {{"silent", silent, 5, 3, 5, 3}, {"trickle", trickle, 5, 3, 2, 1}};
    for (const Case& c : cases) {
        for (const char* impl : {"tool", "literal"}) {
            std::fprintf(stderr, "bench: %s, %s device, from the first exchange ...\n", impl, c.name);
            const bool tool = std::string(impl) == "tool";
            for (const char* op : {"tickhold", "readhold"}) {
                const auto device = freshDevice(options, c.faults);
                if (!device)
                    continue;
                const bool tick = std::string(op) == "tickhold";
                const int count =
                    tick ? (tool ? c.toolTicks : c.referenceTicks) : (tool ? c.toolReads : c.referenceReads);
                report.holds.push_back(run.op(*device, impl, op, count, false));
                report.holds.back().op = std::string(tick ? "tick " : "read ") + c.name;
            }
        }
    }
}

// Polling at 10 Hz behind the latency of a USB adapter (16 ms), a Bluetooth module or a network serial
// server (60, 150 ms, and 30 to 120 ms jittering).
void measureLatencies(Runner& run, const sim::Options& options, int ticks, Report& report) {
    struct Case {
        const char* label;
        int latencyMs, jitterMinMs, jitterMaxMs;
    };
    const Case cases[] = {{"0 ms", 0, 0, 0},
                          {"16 ms", 16, 0, 0},
                          {"60 ms", 60, 0, 0},
                          {"150 ms", 150, 0, 0},
                          {"30 to 120 ms", 0, 30, 120}};
    for (const Case& c : cases) {
        sim::Faults f;
        f.latencyMs = c.latencyMs;
        f.jitterMinMs = c.jitterMinMs;
        f.jitterMaxMs = c.jitterMaxMs;
        for (const char* impl : {"tool", "literal"}) {
            std::fprintf(stderr, "bench: %s, latency %s ...\n", impl, c.label);
            const auto device = freshDevice(options, f);  // the same jitter draws for both
            if (!device)
                continue;
            report.latencies.push_back(run.op(*device, impl, "poll", ticks, false));
            report.latencies.back().op = std::string("poll ") + c.label;
        }
    }
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    using namespace bench;
    std::string markdown, windowProgram, signalProgram;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--markdown")
            markdown = argv[i + 1];
        else if (a == "--window")
            windowProgram = argv[i + 1];
        else if (a == "--signal")
            signalProgram = argv[i + 1];
    }
    const auto here = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    Config cfg;
    cfg.ticks = envInt("BENCH_TICKS", 200);
    cfg.ops = envInt("BENCH_OPS", 30);
    cfg.pollSeconds = envInt("BENCH_POLL_SECONDS", 10);
    cfg.thinkMs = envInt("BENCH_THINK_MS", 1);
    cfg.windowRuns = envInt("BENCH_WINDOW_RUNS", 5);
    cfg.latencyTicks = envInt("BENCH_LATENCY_TICKS", 30);

    const auto portsDir = std::filesystem::temp_directory_path() / ("peli-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(portsDir);
    // The device as the benchmarks see it: every byte it sends paced at 115200 baud (as a UART without
    // FIFO delivers them, one by one), and its input taken at the same rate.
    sim::Options options;
    options.baud = 115200;
    options.movePositions = false;
    options.portsDir = portsDir.string();
    options.comNumber = 3;
    sim::Simulator device(options);
    // The same device unpaced: each reply arrives in one piece after the think time, as a USB adapter
    // hands over a packet. Shows what the link costs when it is not woken for every byte.
    sim::Options wholeOptions;
    wholeOptions.movePositions = false;
    const auto wholePortsDir = portsDir / "whole";  // COM3 of its own, for the window
    std::filesystem::create_directories(wholePortsDir);
    wholeOptions.portsDir = wholePortsDir.string();
    wholeOptions.comNumber = 3;
    sim::Simulator whole(wholeOptions);
    if (!device.start() || !whole.start()) {
        std::fprintf(stderr, "bench: the simulator could not start\n");
        return 1;
    }
    for (sim::Simulator* d : {&device, &whole}) {
        d->update(benchModel);
        setSilent(*d, false, cfg.thinkMs);
    }
    Runner run((here / "bench_client").string(), cfg.thinkMs);

    Report report(cfg);
    for (const char* impl : {"tool", "literal"}) {
        std::fprintf(stderr, "bench: %s ...\n", impl);
        report.ops.push_back(run.op(device, impl, "tick", cfg.ticks));
        report.ops.push_back(run.op(device, impl, "read", cfg.ops));
        report.ops.push_back(run.op(device, impl, "send", cfg.ops));
        report.ops.push_back(run.op(device, impl, "save", cfg.ops));
        report.polls.push_back(run.op(device, impl, "poll", cfg.pollSeconds * 10, false));
        report.polls.back().op = "poll responsive";
        report.polls.push_back(run.op(whole, impl, "poll", cfg.pollSeconds * 10, false));
        report.polls.back().op = "poll whole";
    }
    if (std::system("command -v strace >/dev/null 2>&1") == 0) {
        std::fprintf(stderr, "bench: strace ...\n");
        report.straces.push_back(run.strace(device, "tool", 50));
        report.straces.push_back(run.strace(device, "literal", 10));
        report.straces.push_back(run.strace(whole, "tool", 50));
        report.straces.back().impl = "tool whole";
    }
    setSilent(device, true, cfg.thinkMs);
    for (const char* impl : {"tool", "literal"}) {
        std::fprintf(stderr, "bench: %s, silent device ...\n", impl);
        report.polls.push_back(run.op(device, impl, "poll", cfg.pollSeconds * 10 / 2, false));
        report.polls.back().op = "poll silent";
    }
    sim::Options paced = options;  // without the COM3 link, which the window's run needs
    paced.portsDir.clear();
    paced.comNumber = 0;
    measureHolds(run, paced, report);
    measureLatencies(run, paced, cfg.latencyTicks, report);
    setSilent(device, false, cfg.thinkMs);
    if (!windowProgram.empty()) {
        std::fprintf(stderr, "bench: window ...\n");
        // The window's goals: under 1 % of a core polling a prompt device, under 0.5 % a silent one.
        const std::vector<WindowDevice> devices = {
            {"prompt device, replies whole", wholePortsDir.string(), &whole, false, 1.0},
            {"prompt device, paced: a byte at a time", portsDir.string(), &device, false, 0},
            {"device fallen silent after the connection", wholePortsDir.string(), &whole, true, 0.5},
        };
        report.window = measureWindow(windowProgram, devices, 3, cfg);
    }
    if (!signalProgram.empty()) {
        std::fprintf(stderr, "bench: signal check ...\n");
        bool ok = false;
        const Fields f = parse(capture({signalProgram}, nullptr, ok));
        report.signal.ok = ok;
        for (const auto& [key, values] : f) report.signal.values.push_back({key, values.empty() ? "" : values[0]});
    }
    device.stop();
    whole.stop();
    std::filesystem::remove_all(portsDir);

    const std::string text = report.markdown();
    std::fputs(text.c_str(), stdout);
    if (!markdown.empty())
        std::ofstream(markdown) << text;
    return report.targetsMet() ? 0 : 3;
}
