// The window's CPU while it polls, measured from outside the program as `top` would see it: the real
// pelimorvant-config on an X server of its own (Xvfb), connected with the keyboard (xdotool: Tab to the
// port list, Down chooses COM3) to the real pelimorvant-sim through PELIMORVANT_PORTS; after a warm-up,
// its CPU time (utime + stime of /proc/PID/stat) over a stretch of wall time, split by thread
// (/proc/PID/task/TID/stat, named by their comm), beside the scheduler's own count of the time on a core
// (schedstat, in nanoseconds; the stat figures come in clock ticks of 10 ms). Two devices: a prompt one
// (the demo's: positions drifting, every reply at once) and one that falls silent once the window has
// connected and read it. The runs alternate between the devices, so a change in the machine's load
// touches both; the spread over the runs says how much the load moved the figures.
//
//   bench_window_cpu --config PROGRAM --sim PROGRAM [--markdown FILE]
//   BENCH_CPU_SECONDS (25) BENCH_CPU_WARMUP_S (5) BENCH_CPU_RUNS (3)
//   BENCH_CPU_ARGS: extra options of pelimorvant-sim for both devices (e.g. "--baud 115200")
//
// Needs Xvfb and xdotool (Debian packages xvfb, xdotool). Exit status 3 when a goal is missed.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_process.h"
#include "bench/spawn.h"

extern char** environ;

namespace bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Past the connection: the first settings read, the pause after it, and the window's first ticks.
constexpr int CONNECT_WAIT_S = 20;
constexpr int CONNECT_ATTEMPTS = 3;
// The silent device answers the identification and the first read (twelve commands) and three ticks.
constexpr char SILENT_AFTER_COMMANDS[] = "30";
// The goals, in percent of one core.
constexpr double PROMPT_GOAL_PERCENT = 0.6;
constexpr double SILENT_GOAL_PERCENT = 0.3;

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::vector<std::string> split(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The environment of this process with `extra` in front (an entry there wins: getenv takes the first).
class Environment {
  public:
    explicit Environment(const std::vector<std::string>& extra) : m_entries(extra) {
        for (char** e = environ; *e; ++e) m_entries.emplace_back(*e);
        for (auto& e : m_entries) m_pointers.push_back(e.data());
        m_pointers.push_back(nullptr);
    }
    char* const* get() { return m_pointers.data(); }

  private:
    std::vector<std::string> m_entries;
    std::vector<char*> m_pointers;
};

void stopProcess(pid_t& pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = 0;
            return;
        }
        sleepMs(20);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = 0;
}

bool run(const std::vector<std::string>& args, char* const* envp) {
    bool ok = false;
    capture(args, envp, ok);
    return ok;
}

// An X server of its own on the first free display from :90 on.
class XServer {
  public:
    bool start() {
        for (int n = 90; n < 130; ++n) {
            if (fs::exists("/tmp/.X" + std::to_string(n) + "-lock") ||
                fs::exists("/tmp/.X11-unix/X" + std::to_string(n)))
                continue;
            m_display = ":" + std::to_string(n);
            m_pid = startProcess({"Xvfb", m_display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                                 nullptr, nullptr);
            for (int i = 0; i < 100 && m_pid > 0; ++i) {
                if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n)))
                    return true;
                if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                    m_pid = 0;
                    break;  // another server took the display meanwhile: the next one
                }
                sleepMs(50);
            }
            stopProcess(m_pid);
        }
        return false;
    }
    ~XServer() { stopProcess(m_pid); }
    const std::string& display() const { return m_display; }

  private:
    pid_t m_pid = 0;
    std::string m_display;
};

// CPU time of a process or thread: the stat figures (clock ticks) and the scheduler's (ns, -1 without
// schedstat).
struct CpuTime {
    long long ticks = 0;
    long long ns = -1;
};

// utime + stime of a /proc/.../stat file (fields 14 and 15, counted after the command name, which
// may hold blanks); the command name in `comm`.
bool readStat(const std::string& path, long long& ticks, std::string* comm) {
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line))
        return false;
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos)
        return false;
    if (comm != nullptr)
        *comm = line.substr(open + 1, close - open - 1);
    const std::vector<std::string> rest = split(line.substr(close + 1));
    // rest[0] is field 3 (state): utime is field 14, stime 15.
    if (rest.size() < 13)
        return false;
    ticks = std::stoll(rest[11]) + std::stoll(rest[12]);
    return true;
}

long long readSchedNs(const std::string& path) {
    std::ifstream in(path);
    long long ns = -1;
    return in >> ns ? ns : -1;
}

struct Sample {
    Clock::time_point at;
    CpuTime process;
    std::map<int, CpuTime> threads;  // by TID
    std::map<int, std::string> names;
    double load1 = 0;
};

Sample sample(pid_t pid) {
    Sample s;
    s.at = Clock::now();
    const std::string dir = "/proc/" + std::to_string(pid);
    readStat(dir + "/stat", s.process.ticks, nullptr);
    long long processNs = 0;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(dir + "/task", ec)) {
        const int tid = std::atoi(task.path().filename().c_str());
        CpuTime t;
        std::string comm;
        if (!readStat(task.path() / "stat", t.ticks, &comm))
            continue;
        t.ns = readSchedNs(task.path() / "schedstat");
        s.threads[tid] = t;
        s.names[tid] = tid == pid ? "window (main)" : comm;
        processNs = t.ns < 0 || processNs < 0 ? -1 : processNs + t.ns;
    }
    s.process.ns = processNs;
    std::ifstream("/proc/loadavg") >> s.load1;
    return s;
}

// The pseudo-terminal the window has open, as its descriptors show it: the port is open from the
// connection until a disconnect or a failed identification.
bool holdsPort(pid_t pid, const std::string& tty) {
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code lec;
        if (fs::read_symlink(fd.path(), lec) == tty)
            return true;
    }
    return false;
}

struct ThreadShare {
    std::string name;
    double percent;
};

struct Measurement {
    bool ok = false;
    std::string failure;
    double percent = 0;                // utime + stime over the wall time, of one core
    double schedPercent = -1;          // the scheduler's run time over the wall time
    std::vector<ThreadShare> threads;  // by name, largest first
    double loadBefore = 0, loadAfter = 0;
};

struct Device {
    const char* label;
    bool silent;
    double goalPercent;
};

class Bench {
  public:
    Bench(std::string config, std::string sim, std::string display)
        : m_config(std::move(config)), m_sim(std::move(sim)), m_display(std::move(display)) {}

    Measurement measure(const Device& device, int warmupS, int seconds) {
        Measurement m;
        for (int attempt = 0; attempt < CONNECT_ATTEMPTS && !m.ok; ++attempt) {
            m = measureOnce(device, warmupS, seconds);
            if (!m.ok)
                std::fprintf(stderr, "bench_window_cpu: %s: %s\n", device.label, m.failure.c_str());
        }
        return m;
    }

  private:
    Measurement measureOnce(const Device& device, int warmupS, int seconds) {
        Measurement m;
        const fs::path work = fs::temp_directory_path() / ("peli-cpu-" + std::to_string(getpid()));
        fs::remove_all(work);
        fs::create_directories(work / "ports");
        fs::create_directories(work / "run");
        fs::create_directories(work / "config");
        fs::permissions(work / "run", fs::perms::owner_all);

        std::vector<std::string> simArgs = {m_sim, "--ports", (work / "ports").string(), "--com", "3"};
        for (const std::string& a : split(std::getenv("BENCH_CPU_ARGS") ? std::getenv("BENCH_CPU_ARGS") : ""))
            simArgs.push_back(a);
        if (device.silent) {
            simArgs.push_back("--silent-after");
            simArgs.push_back(SILENT_AFTER_COMMANDS);
        }
        int simOut = -1;
        pid_t sim = startProcess(simArgs, nullptr, &simOut);
        std::string tty;
        {
            // Its first line is the pseudo-terminal's path.
            char c;
            while (simOut >= 0 && read(simOut, &c, 1) == 1 && c != '\n') tty += c;
        }
        pid_t window = 0;
        Environment env(
            {"DISPLAY=" + m_display, "QT_QPA_PLATFORM=xcb", "PELIMORVANT_PORTS=" + (work / "ports").string(),
             "XDG_RUNTIME_DIR=" + (work / "run").string(), "XDG_CONFIG_HOME=" + (work / "config").string(),
             "XDG_DATA_HOME=" + (work / "data").string()});
        const auto finish = [&](const std::string& failure) {
            m.failure = failure;
            stopProcess(window);
            stopProcess(sim);
            if (simOut >= 0)
                close(simOut);
            fs::remove_all(work);
            return m;
        };
        if (tty.empty())
            return finish("the simulator did not start");

        window = startProcess({m_config}, env.get(), nullptr);
        const std::string pid = std::to_string(window);
        bool shown = false;
        for (int i = 0; i < 100 && !shown; ++i) {
            shown = run({"xdotool", "search", "--pid", pid, "--name", "Pelimorvant"}, env.get());
            if (!shown)
                sleepMs(100);
        }
        if (!shown)
            return finish("the window did not appear");
        // The focus starts on Exit: Tab to the port list, Down chooses COM3, its only entry.
        run({"xdotool", "search", "--onlyvisible", "--pid", pid, "--name", "Pelimorvant", "windowfocus",
             "--sync"},
            env.get());
        sleepMs(300);
        run({"xdotool", "key", "--delay", "50", "Tab", "Down"}, env.get());
        bool connected = false;
        for (int i = 0; i < CONNECT_WAIT_S * 10 && !connected; ++i) {
            connected = holdsPort(window, tty);
            if (!connected)
                sleepMs(100);
        }
        if (!connected)
            return finish("the window did not open the port");
        sleepMs(warmupS * 1000);
        if (!holdsPort(window, tty))
            return finish("the window closed the port during the warm-up");

        const Sample a = sample(window);
        sleepMs(seconds * 1000);
        const Sample b = sample(window);
        if (!holdsPort(window, tty) || waitpid(window, nullptr, WNOHANG) != 0)
            return finish("the window closed the port while measured");

        const double wallS = std::chrono::duration<double>(b.at - a.at).count();
        const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
        const auto percentOfTicks = [&](long long ticks) {
            return 100.0 * static_cast<double>(ticks) / tick / wallS;
        };
        m.percent = percentOfTicks(b.process.ticks - a.process.ticks);
        if (a.process.ns >= 0 && b.process.ns >= 0)
            m.schedPercent = 100.0 * static_cast<double>(b.process.ns - a.process.ns) / 1e9 / wallS;
        std::map<std::string, long long> byName;
        for (const auto& [tid, t] : b.threads) {
            const auto before = a.threads.find(tid);
            byName[b.names.at(tid)] += t.ticks - (before != a.threads.end() ? before->second.ticks : 0);
        }
        for (const auto& [name, ticks] : byName) m.threads.push_back({name, percentOfTicks(ticks)});
        std::sort(m.threads.begin(), m.threads.end(),
                  [](const ThreadShare& x, const ThreadShare& y) { return x.percent > y.percent; });
        m.loadBefore = a.load1;
        m.loadAfter = b.load1;
        m.ok = true;
        finish("");
        return m;
    }

    std::string m_config, m_sim, m_display;
};

std::string fixed(double v, int decimals = 2) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    using namespace bench;
    std::string config, sim, markdown;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--config")
            config = argv[i + 1];
        else if (a == "--sim")
            sim = argv[i + 1];
        else if (a == "--markdown")
            markdown = argv[i + 1];
    }
    if (config.empty() || sim.empty()) {
        std::fprintf(stderr, "usage: bench_window_cpu --config PROGRAM --sim PROGRAM [--markdown FILE]\n");
        return 2;
    }
    const int seconds = envInt("BENCH_CPU_SECONDS", 25);
    const int warmupS = envInt("BENCH_CPU_WARMUP_S", 5);
    const int runs = envInt("BENCH_CPU_RUNS", 3);
    XServer x;
    if (!x.start()) {
        std::fprintf(stderr, "bench_window_cpu: no X server (Xvfb) could be started\n");
        return 1;
    }
    const Device devices[] = {{"prompt device", false, PROMPT_GOAL_PERCENT},
                              {"device fallen silent after the connection", true, SILENT_GOAL_PERCENT}};
    Bench bench(config, sim, x.display());
    std::map<std::string, std::vector<Measurement>> results;
    for (int r = 0; r < runs; ++r) {
        for (const Device& d : devices) {
            std::fprintf(stderr, "bench_window_cpu: run %d of %d, %s ...\n", r + 1, runs, d.label);
            results[d.label].push_back(bench.measure(d, warmupS, seconds));
        }
    }

    std::ostringstream out;
    out << "## The window's CPU, measured from outside\n\n"
        << "`bench_window_cpu`: `pelimorvant-config` on Xvfb (`QT_QPA_PLATFORM=xcb`), connected with the "
           "keyboard (xdotool) through `PELIMORVANT_PORTS` to `pelimorvant-sim` as COM3; its CPU time (the "
           "utime and stime of `/proc/PID/stat`) over "
        << seconds << " s of polling, from " << warmupS
        << " s after the port opened, in percent of one core; in brackets the scheduler's run time "
           "(`schedstat`). The split by thread from `/proc/PID/task/TID/stat`. The runs alternate between "
           "the devices.\n\n"
        << "| device | run | process | by thread | load average (1 min) before / after |\n"
        << "|---|---|---|---|---|\n";
    bool met = true;
    std::ostringstream summary;
    for (const Device& d : devices) {
        std::vector<double> figures;
        const auto& ms = results[d.label];
        for (std::size_t i = 0; i < ms.size(); ++i) {
            const Measurement& m = ms[i];
            out << "| " << d.label << " | " << i + 1 << " | ";
            if (!m.ok) {
                out << "failed: " << m.failure << " | | |\n";
                continue;
            }
            figures.push_back(m.percent);
            out << fixed(m.percent) << " %";
            if (m.schedPercent >= 0)
                out << " (" << fixed(m.schedPercent) << " %)";
            out << " | ";
            for (std::size_t t = 0; t < m.threads.size(); ++t)
                out << (t > 0 ? ", " : "") << m.threads[t].name << " " << fixed(m.threads[t].percent);
            out << " | " << fixed(m.loadBefore) << " / " << fixed(m.loadAfter) << " |\n";
        }
        std::sort(figures.begin(), figures.end());
        summary << "- " << d.label << ": ";
        if (figures.empty()) {
            summary << "no figure\n";
            met = false;
            continue;
        }
        const double median = figures[figures.size() / 2];
        const bool ok = median <= d.goalPercent;
        met = met && ok;
        summary << "median " << fixed(median) << " % (" << fixed(figures.front()) << " to "
                << fixed(figures.back()) << " % over " << figures.size() << " runs); goal at most "
                << fixed(d.goalPercent, 1) << " %: " << (ok ? "met" : "**missed**") << "\n";
    }
    out << "\n" << summary.str();
    const std::string text = out.str();
    std::fputs(text.c_str(), stdout);
    if (!markdown.empty())
        std::ofstream(markdown) << text;
    return met ? 0 : 3;
}
