#include "bench/bench_window.h"
#include "bench/spawn.h"


#include <chrono>
#include <cstdlib>
#include <sstream>
#include <vector>

extern char** environ;

namespace bench {
namespace {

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

}  // namespace

WindowFigures measureWindow(const std::string& program, const std::string& portsDir, int comNumber,
                            const Config& cfg) {
    WindowFigures w;
    std::ostringstream how;  // (a chain of string + string trips g++ 12's -Wrestrict at -O3)
    how << "`" << program.substr(program.rfind('/') + 1)
        << "` started offscreen (`QT_QPA_PLATFORM=offscreen`), "
        << "connected through its port list to the simulator as COM" << comNumber << ".";
    w.how = how.str();
    const std::vector<std::string> common = {"QT_QPA_PLATFORM=offscreen", "PELIMORVANT_PORTS=" + portsDir,
                                             "BENCH_COM=" + std::to_string(comNumber)};
    for (int i = 0; i < cfg.windowRuns; ++i) {
        const bool last = i + 1 == cfg.windowRuns;
        std::vector<std::string> env = common;
        env.push_back("BENCH_POLL_SECONDS=" + std::to_string(last ? cfg.pollSeconds : 0));
        long long start = 0;
        const std::string out = runWith(program, env, start);
        const double shown = field(out, "shown_ns");
        if (shown < 0 || field(out, "failed") > 0)
            return w;
        w.shownMs.push_back((shown - static_cast<double>(start)) / 1e6);
        if (last) {
            w.peakRssKb = field(out, "rss_kb");
            w.pollCpuPercent = 100.0 * field(out, "cpu_us") / field(out, "wall_us");
            w.pollSeconds = cfg.pollSeconds;
        }
    }
    w.ok = w.peakRssKb > 0;
    return w;
}

}  // namespace bench
