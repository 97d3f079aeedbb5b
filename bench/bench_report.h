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
    int latencyTicks = 30;  // ticks at 10 Hz per latency of the slow-link table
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
    double wallUs = 0;      // of all COUNT operations, with the pauses between polled ticks
    long right = -1;        // ticks that delivered every value right; -1 for other operations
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
    double pollSeconds = 0;
    // CPU of the window process while polling a device, in percent of one core (-1: the run failed).
    struct Cpu {
        std::string label;
        double worker = -1;  // the window as built
        double sync = -1;    // the design it replaced
        double goalPercent = 0;
    };
    std::vector<Cpu> cpu;
};

// The signal check over a long synthetic run (bench_signal_app): its "key value" lines as printed.
struct SignalFigures {
    bool ok = false;
    std::vector<std::pair<std::string, std::string>> values;
    std::string value(const std::string& key) const;
};

double percentile(std::vector<double> v, double p);  // nearest rank; p in 0..1
std::string fmt(const char* format, double value);   // one number, printf-style
std::string ms(double us);                           // a duration in ms, with 0 to 2 decimals

class Report {
  public:
    explicit Report(const Config& cfg) : m_cfg(cfg) {}
    std::vector<OpFigures> ops;
    std::vector<OpFigures> polls;
    std::vector<StraceFigures> straces;
    WindowFigures window;
    // Slow and strange devices (bench_report_slow.cpp): ticks and reads on a link just opened to a
    // silent or a trickling device ("tick silent", "read trickle", ...), and polling at 10 Hz against
    // the link's latency ("poll <label>", in the order measured).
    std::vector<OpFigures> holds;
    std::vector<OpFigures> latencies;
    SignalFigures signal;

    std::string markdown() const;
    std::string slowDeviceMarkdown() const;
    bool targetsMet() const;

  private:
    const OpFigures* find(const std::vector<OpFigures>& v, const std::string& impl,
                          const std::string& op) const;
    Config m_cfg;
};

}  // namespace bench
