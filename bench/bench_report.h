#pragma once
// The figures of one benchmark run and their tables (Markdown), with the targets.
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct Config {
    int ticks = 200;
    int ops = 30;
    int pollSeconds = 10;
    int thinkMs = 1;
    int windowRuns = 5;
};

// One operation run COUNT times by one implementation.
struct OpFigures {
    std::string impl;  // "tool" or "literal"
    std::string op;    // tick, read, send, save, poll responsive, poll silent; "whole" variants
    bool ok = false;
    int ops = 0;
    std::vector<double> durationsUs;
    double hostBytes = 0, deviceBytes = 0, replies = 0;  // per operation, from the device's wire log
    double wireUs = 0;  // (bytes written + read) x 86.8 us + think time per reply
    double callsPerOp = 0;
    double allocsPerOp = 0;
    double cpuPercent = 0;  // CPU time over wall time, in percent of one core
};

struct StraceFigures {
    std::string impl;
    bool ok = false;
    int ticks = 0;
    double perTick = 0;
    std::vector<std::pair<std::string, double>> byName;
};

struct WindowFigures {
    bool ok = false;
    std::string how;              // what was started
    std::vector<double> shownMs;  // process start to window shown, one per start
    double peakRssKb = 0;         // VmHWM after polling
    double pollCpuPercent = 0;    // CPU of the window process while polling
    double pollSeconds = 0;
};

// The signal check over a long synthetic run (bench_signal_app): its "key value" lines as printed.
struct SignalFigures {
    bool ok = false;
    std::vector<std::pair<std::string, std::string>> values;
    std::string value(const std::string& key) const;
};

double percentile(std::vector<double> v, double p);  // nearest rank; p in 0..1

class Report {
  public:
    explicit Report(const Config& cfg) : m_cfg(cfg) {}
    std::vector<OpFigures> ops;
    std::vector<OpFigures> polls;
    std::vector<StraceFigures> straces;
    WindowFigures window;
    SignalFigures signal;

    std::string markdown() const;
    bool targetsMet() const;

  private:
    const OpFigures* find(const std::vector<OpFigures>& v, const std::string& impl,
                          const std::string& op) const;
    Config m_cfg;
};

}  // namespace bench
