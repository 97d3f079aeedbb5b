#include "bench/bench_window.h"
#include "bench/spawn.h"


#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

#include "sim/simulator.h"

extern char** environ;

namespace bench {
namespace {

constexpr int CONNECT_COMMANDS = 12;  // "?version\r", then the read: "\r" and ten queries
constexpr int WARMUP_MS = 2500;       // past the start-up pause, with a device that falls silent silent by then

long long nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Starts the program with extra environment entries and returns its standard output.
std::string runWith(const std::string& program, const std::vector<std::string>& extraEnv,
                    long long& startNs) {
    std::vector<std::string> env = extraEnv;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    startNs = nowNs();
    bool ok = false;
    std::string out = capture({program}, envp.data(), ok);
    if (!ok)
        out += "\nfailed 1\n";
    return out;
}

double field(const std::string& out, const std::string& key) {
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key + " ", 0) == 0)
            return std::stod(line.substr(key.size() + 1));
    }
    return -1;
}

// The CPU of the window process while it polls `device` for pollSeconds, with the window as built
// (`sync` false) or the design it replaced; -1 when the run failed. With `silent`, the device falls
// silent as soon as the window has connected (its identification and first read are twelve commands).
double pollCpu(const std::string& program, const std::vector<std::string>& common, sim::Simulator& device,
               int pollSeconds, bool sync, bool silent) {
    const int before = device.commandCount();
    const sim::Faults answering = device.faults();
    std::thread silencer;
    if (silent) {
        silencer = std::thread([&] {
            device.waitForCommands(before + CONNECT_COMMANDS, 30000);
            sim::Faults quiet = answering;
            quiet.silent = true;
            device.setFaults(quiet);
        });
    }
    std::vector<std::string> env = common;
    env.push_back("BENCH_POLL_SECONDS=" + std::to_string(pollSeconds));
    env.push_back("BENCH_WARMUP_MS=" + std::to_string(WARMUP_MS));
    if (sync)
        env.push_back("BENCH_SYNC=1");
    long long start = 0;
    const std::string out = runWith(program, env, start);
    if (silencer.joinable())
        silencer.join();
    device.setFaults(answering);
    if (field(out, "cpu_us") < 0 || field(out, "failed") > 0)
        return -1;
    return 100.0 * field(out, "cpu_us") / field(out, "wall_us");
}

}  // namespace

WindowFigures measureWindow(const std::string& program, const std::vector<WindowDevice>& devices, int comNumber,
                            const Config& cfg) {
    WindowFigures w;
    if (devices.empty())
        return w;
    std::ostringstream how;  // (a chain of string + string trips g++ 12's -Wrestrict at -O3)
    how << "`" << program.substr(program.rfind('/') + 1)
        << "` started offscreen (`QT_QPA_PLATFORM=offscreen`), "
        << "connected through its port list to the simulator as COM" << comNumber
        << "; CPU measured over " << cfg.pollSeconds << " s of polling, from " << WARMUP_MS
        << " ms after the connection. *Synchronous* is the design the window replaced, rebuilt from the same "
           "parts (bench/bench_windows.h).";
    w.how = how.str();
    auto common = [&](const WindowDevice& d) {
        return std::vector<std::string>{"QT_QPA_PLATFORM=offscreen", "PELIMORVANT_PORTS=" + d.portsDir,
                                        "BENCH_COM=" + std::to_string(comNumber)};
    };
    const WindowDevice& first = devices.front();
    for (int i = 0; i < cfg.windowRuns; ++i) {
        const bool last = i + 1 == cfg.windowRuns;
        std::vector<std::string> env = common(first);
        env.push_back("BENCH_POLL_SECONDS=" + std::to_string(last ? cfg.pollSeconds : 0));
        long long start = 0;
        const std::string out = runWith(program, env, start);
        const double shown = field(out, "shown_ns");
        if (shown < 0 || field(out, "failed") > 0)
            return w;
        w.shownMs.push_back((shown - static_cast<double>(start)) / 1e6);
        if (last) {
            w.peakRssKb = field(out, "rss_kb");
            w.pollSeconds = cfg.pollSeconds;
        }
    }
    for (const WindowDevice& d : devices) {
        WindowFigures::Cpu cpu;
        cpu.label = d.label;
        cpu.worker = pollCpu(program, common(d), *d.device, cfg.pollSeconds, false, d.silent);
        cpu.sync = pollCpu(program, common(d), *d.device, cfg.pollSeconds, true, d.silent);
        cpu.goalPercent = d.goalPercent;
        w.cpu.push_back(cpu);
    }
    w.ok = w.peakRssKb > 0;
    return w;
}

}  // namespace bench
