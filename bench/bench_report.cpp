/*
 * Turns the figures of a finished benchmark run into one Markdown text and decides whether the
 * targets were met. The caller fills the report's vectors and structs first; `markdown` then goes
 * through them section by section, looks runs up by implementation and operation with `find`, and
 * reduces their raw durations with `percentile`. A run that is absent or not ok costs its row or
 * shows as a dash, so a partial benchmark still gives a readable report. `targetsMet` repeats the
 * main comparisons on the same data for the closing verdict, and is stricter: without the tool's
 * key runs it answers false.
 */
#include "bench/bench_report.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

namespace bench {
namespace {

// Shared by the tables and `targetsMet`. The target cells of the tick ratio and call rows spell
// 1.2 and 20 out as text, so a changed constant needs those cells changed too; the CPU rows print
// theirs from the constants.
constexpr double TICK_RATIO_TARGET = 1.2;
constexpr double CALLS_PER_TICK_TARGET = 20;
constexpr double CPU_RESPONSIVE_TARGET_PERCENT = 1.0;
constexpr double CPU_SILENT_TARGET_PERCENT = 0.5;

// Only the first field is read, the average over one minute. A file that cannot be opened leaves
// the string empty, which becomes "unknown".
std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one;
    in >> one;
    return one.empty() ? "unknown" : one;
}

std::string cpuModel() {
    std::ifstream in("/proc/cpuinfo");
    for (std::string line; std::getline(in, line);) {
        // /proc/cpuinfo repeats this line for each logical processor; the first one is enough. The
        // + 2 steps over the colon and the space after it. Some architectures have no such line,
        // hence the fallback below.
        if (line.rfind("model name", 0) == 0)
            return line.substr(line.find(':') + 2);
    }
    return "unknown CPU";
}

// Anything that is not tick, read or send is labelled as a Save, so a new operation needs its own
// case here as well as a place in the table's loop.
const char* opName(const std::string& op) {
    if (op == "tick")
        return "polling tick (6 queries)";
    if (op == "read")
        return "settings read (11 exchanges)";
    if (op == "send")
        return "Send (12 commands)";
    return "Save (13 commands, 1 reply)";
}

const char* yes(bool b) {
    return b ? "yes" : "**no**";
}

}  // namespace

// `f` must hold exactly one conversion, for a double; a literal percent sign is written %%.
// Results longer than 63 characters are cut by snprintf, so this is for single cells, not
// sentences.
std::string fmt(const char* f, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

// Takes microseconds and drops decimals as the value grows: 2500 gives "2.50 ms", 12345 gives
// "12.3 ms", 250000 gives "250 ms".
std::string ms(double us) {
    return fmt(us >= 100000 ? "%.0f ms" : us >= 10000 ? "%.1f ms" : "%.2f ms", us / 1000.0);
}

// Nearest-rank percentile: the result is a measured value, never an interpolation. With 50 values,
// p = 0.5 gives rank 25 and so v[24]; p = 0.99 gives ceil(49.5) = 50, the largest. The vector is
// taken by value because sorting must not reorder the caller's durations.
double percentile(std::vector<double> v, double p) {
    // NAN makes each later `<` or `<=` against a target false, so a run without durations counts
    // as not met.
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size())));
    // Ranks count from 1 and indexes from 0; p = 0 gives rank 0, which must not wrap around to a
    // huge index.
    return v[rank == 0 ? 0 : rank - 1];
}

// A failed run is treated like one that was not made: nullptr, which callers must check. The
// pointer refers into `v` and holds only while that vector is not changed.
const OpFigures* Report::find(const std::vector<OpFigures>& v, const std::string& impl,
                              const std::string& op) const {
    for (const auto& f : v) {
        if (f.impl == impl && f.op == op && f.ok)
            return &f;
    }
    return nullptr;
}

std::string Report::markdown() const {
    std::ostringstream o;
    const std::time_t now = std::time(nullptr);
    char date[32];
    // The date is in UTC, so near midnight it can differ from the local one.
    std::strftime(date, sizeof date, "%Y-%m-%d", std::gmtime(&now));
    // Zeroed first, so that a failing uname leaves an empty release rather than garbage.
    utsname u{};
    uname(&u);
    o << "# Measured figures\n\n"
      << "Produced with `scripts/bench` (Release build in `build-bench`) on " << date << ", " << cpuModel()
      << ", Linux " << u.release << ", " << std::thread::hardware_concurrency() << " cores, load average "
      << loadAverage()
      << " when the tables were written (other work on the machine inflates durations and CPU times). The "
         "device is the simulator on a pseudo-terminal, paced at 115200 baud 8N1 (86.8 us per "
      << "byte, both directions) with a think time of " << m_cfg.thinkMs
      << " ms before each reply. Medians and 99th "
      << "percentiles over " << m_cfg.ticks << " ticks and " << m_cfg.ops
      << " reads, Sends and Saves. *Reference* is "
      << "the original design (one system call per byte, 32,000 input-queue checks per awaited reply, no "
         "sleeping), "
      << "measured in the same run against the same device.\n\n";

    o << "## Duration against wire time\n\n"
      << "Wire time = (bytes written + bytes read) x 86.8 us + think time per reply; in brackets the ratio "
      << "duration / wire time (target for the tick: at most " << TICK_RATIO_TARGET
      << "). A Send reads no reply: it "
      << "returns once the kernel holds its bytes, which the device then takes at the line's pace.\n\n"
      << "| operation | bytes out / in | replies | wire time | tool median | tool p99 | reference median | "
         "reference p99 |\n"
      << "|---|---|---|---|---|---|---|---|\n";
    for (const char* op : {"tick", "read", "send", "save"}) {
        const OpFigures* t = find(ops, "tool", op);
        const OpFigures* r = find(ops, "literal", op);
        // The tool's run supplies the byte, reply and wire time columns, so without it there is no
        // row; a reference run that is absent only puts dashes in its own two cells.
        if (!t)
            continue;
        auto cell = [](const OpFigures* f, double p) {
            if (!f)
                return std::string("-");
            const double d = percentile(f->durationsUs, p);
            // Each run is divided by its own wire time. A Send returns long before its bytes are
            // on the wire, so its ratio can be tiny: 40 us against 10,000 us is 0.004, which two
            // decimals would show as 0.00.
            return ms(d) + " (" + fmt(d / f->wireUs < 0.1 ? "%.3f" : "%.2f", d / f->wireUs) + ")";
        };
        o << "| " << opName(op) << " | " << fmt("%.0f", t->hostBytes) << " / " << fmt("%.0f", t->deviceBytes)
          << " | " << fmt("%.0f", t->replies) << " | " << ms(t->wireUs) << " | " << cell(t, 0.5) << " | "
          << cell(t, 0.99) << " | " << cell(r, 0.5) << " | " << cell(r, 0.99) << " |\n";
    }

    o << "\n## Cost of polling\n\n"
      << "*Paced*: the device's bytes arrive one by one, 86.8 us apart, as from a UART without FIFO; every "
         "byte "
      << "wakes the reader. *Whole*: the same device unpaced, each reply arriving in one piece after the "
         "think "
      << "time, as a USB adapter hands over a packet.\n\n"
      << "| figure | tool | reference | target | met |\n|---|---|---|---|---|\n";
    const OpFigures* tt = find(ops, "tool", "tick");
    const OpFigures* rt = find(ops, "literal", "tick");
    if (tt) {
        // The median alone decides the "met" column; the p99 beside it is there to show the spread
        // and has no target.
        const double med = percentile(tt->durationsUs, 0.5) / tt->wireUs;
        const double p99 = percentile(tt->durationsUs, 0.99) / tt->wireUs;
        o << "| tick / wire time, median / p99 | " << fmt("%.2f", med) << " / " << fmt("%.2f", p99) << " | "
          << (rt ? fmt("%.2f", percentile(rt->durationsUs, 0.5) / rt->wireUs) + " / " +
                       fmt("%.2f", percentile(rt->durationsUs, 0.99) / rt->wireUs)
                 : "-")
          << " | <= 1.2 | " << yes(med <= TICK_RATIO_TARGET) << " |\n";
        o << "| system calls per tick, paced (link counters) | " << fmt("%.1f", tt->callsPerOp) << " | "
          << (rt ? fmt("%.0f", rt->callsPerOp) : "-") << " | <= 20 | "
          << yes(tt->callsPerOp <= CALLS_PER_TICK_TARGET) << " |\n";
    }
    // Whole replies are measured only in the 10 Hz polling runs, so this row comes from `polls`,
    // while the paced one above comes from the back-to-back ticks in `ops`.
    const OpFigures* tw = find(polls, "tool", "poll whole");
    const OpFigures* rw = find(polls, "literal", "poll whole");
    if (tw) {
        o << "| system calls per tick, whole (link counters) | " << fmt("%.1f", tw->callsPerOp) << " | "
          << (rw ? fmt("%.0f", rw->callsPerOp) : "-") << " | <= 20 | "
          << yes(tw->callsPerOp <= CALLS_PER_TICK_TARGET) << " |\n";
    }
    // The outer loop fixes the row order, paced before whole, whatever order the traces were
    // stored in. Reference traces match neither name and serve only as the comparison value.
    for (const char* which : {"tool", "tool whole"}) {
        for (const auto& s : straces) {
            if (!s.ok || s.impl != which)
                continue;
            const bool whole = s.impl == "tool whole";
            o << "| system calls per tick, " << (whole ? "whole" : "paced") << " (`strace -c -f`, " << s.ticks
              << " ticks) | " << fmt("%.1f", s.perTick) << " (";
            // At most four calls are named to keep the cell short, in the order `byName` holds
            // them; the figure before the bracket is the total per tick.
            for (std::size_t i = 0; i < s.byName.size() && i < 4; ++i)
                o << (i ? ", " : "") << s.byName[i].first << " " << fmt("%.1f", s.byName[i].second);
            o << ") | ";
            // With several good reference traces the last one is used. It is shown in the paced
            // row only, and its tick count is printed because it can differ from the tool's.
            const StraceFigures* lit = nullptr;
            for (const auto& r : straces) {
                if (r.ok && r.impl == "literal")
                    lit = &r;
            }
            if (lit && !whole)
                o << fmt("%.0f", lit->perTick) << " (" << lit->ticks << " ticks; tracing slows its checks)";
            else
                o << "-";
            o << " | <= 20 | " << yes(s.perTick <= CALLS_PER_TICK_TARGET) << " |\n";
        }
    }
    if (tt) {
        // The test is for exactly zero, stricter than the printed figure: 0.001 allocations per
        // tick reads as 0.00 and still gets a "no".
        o << "| allocations per tick (operator new) | " << fmt("%.2f", tt->allocsPerOp) << " | "
          << (rt ? fmt("%.2f", rt->allocsPerOp) : "-") << " | 0 | " << yes(tt->allocsPerOp == 0) << " |\n";
    }
    for (const char* mode : {"poll responsive", "poll whole", "poll silent"}) {
        const OpFigures* t = find(polls, "tool", mode);
        const OpFigures* r = find(polls, "literal", mode);
        if (!t)
            continue;
        // A std::string, so that == compares the text and not the pointers.
        const std::string m = mode;
        const bool silent = m == "poll silent";
        const double target = silent ? CPU_SILENT_TARGET_PERCENT : CPU_RESPONSIVE_TARGET_PERCENT;
        const char* what = silent              ? "silent device"
                           : m == "poll whole" ? "responsive device, whole"
                                               : "responsive device, paced";
        o << "| CPU time per second polling at 10 Hz, " << what << " | " << fmt("%.2f %%", t->cpuPercent)
          << " | " << (r ? fmt("%.1f %%", r->cpuPercent) : "-") << " | < " << fmt("%.1f %%", target) << " | "
          << yes(t->cpuPercent < target) << " |\n";
        // Continues the row above for the same mode; its target and met cells stay empty because
        // tick durations at 10 Hz have no target here.
        o << "| ... tick duration median / p99 | " << ms(percentile(t->durationsUs, 0.5)) << " / "
          << ms(percentile(t->durationsUs, 0.99)) << " | "
          << (r ? ms(percentile(r->durationsUs, 0.5)) + " / " + ms(percentile(r->durationsUs, 0.99)) : "-")
          << " | | |\n";
        // The other two modes have their system calls in the rows further up; the silent device
        // appears only here.
        if (silent) {
            o << "| ... system calls per tick | " << fmt("%.1f", t->callsPerOp) << " | "
              << (r ? fmt("%.0f", r->callsPerOp) : "-") << " | | |\n";
        }
    }

    if (window.ok) {
        o << "\n## Window program\n\n"
          << window.how << "\n\n"
          << "| figure | value |\n|---|---|\n"
          << "| start to window shown, median / p99 of " << window.shownMs.size() << " starts | "
          << fmt("%.0f ms", percentile(window.shownMs, 0.5)) << " / "
          << fmt("%.0f ms", percentile(window.shownMs, 0.99)) << " |\n"
          << "| peak resident memory (VmHWM) after " << fmt("%.0f", window.pollSeconds) << " s of polling | "
          << fmt("%.1f MiB", window.peakRssKb / 1024.0) << " |\n"
          ;
        // The leading newline leaves a blank line that ends the two-column table; without it these
        // five columns would be read as more rows of that one.
        o << "\n| CPU of the window process while polling | window | synchronous | goal | met |\n"
          << "|---|---|---|---|---|\n";
        // A negative percentage stands for "not measured" and prints as a dash. A goal of zero or
        // less means none was set, which leaves the last two cells empty; with a goal set, an
        // unmeasured worker figure counts as not met.
        for (const WindowFigures::Cpu& c : window.cpu) {
            o << "| " << c.label << " | " << (c.worker < 0 ? "-" : fmt("%.2f %%", c.worker)) << " | "
              << (c.sync < 0 ? "-" : fmt("%.2f %%", c.sync)) << " | "
              << (c.goalPercent > 0 ? fmt("< %.1f %%", c.goalPercent) : "") << " | "
              << (c.goalPercent > 0 ? (c.worker >= 0 && c.worker < c.goalPercent ? "yes" : "**no**") : "")
              << " |\n";
        }
    }
    o << slowDeviceMarkdown();
    if (signal.ok) {
        // The signal figures are kept as text. A key that is absent gives "-", which prints as it
        // is, but turns into 0 wherever the value goes through atof for a change of unit.
        const auto v = [this](const char* key) { return signal.value(key); };
        // Ten ticks make a second, so 36000 ticks are reported as 3600 s.
        const double ticks = std::atof(v("ticks").c_str());
        o << "\n## Signal check\n\n"
          << "`bench_signal_app`: " << fmt("%.0f", ticks / 10.0) << " s of synthetic ticks at 10 Hz for two axes "
          << "(X over 500 mm with a weak region and two reference marks, Y over 300 mm), fed to the recorder "
             "and to the window's live plot (900 x 600 pixels, offscreen); the plot is brought up to date at "
             "every tick and painted every 50th.\n\n"
          << "| figure | value |\n|---|---|\n"
          << "| recorder memory (samples, profile, lamp runs) | "
          << fmt("%.2f MiB", std::atof(v("recorder_bytes").c_str()) / 1048576.0) << " |\n"
          << "| resident memory growth over the run / peak (VmHWM) | "
          << fmt("%.1f MiB", std::atof(v("rss_growth_kb").c_str()) / 1024.0) << " / "
          << fmt("%.1f MiB", std::atof(v("hwm_kb").c_str()) / 1024.0) << " |\n"
          << "| recording one tick, median / p99 | " << v("add_us_median") << " us / " << v("add_us_p99")
          << " us |\n"
          << "| plot update at a tick (series from the profile), median / p99 | " << v("refresh_us_median")
          << " us / " << v("refresh_us_p99") << " us |\n"
          << "| ticks whose update changed a chart | " << v("refresh_changed_percent") << " % |\n"
          << "| painting the plot, median / p99 | " << v("paint_ms_median") << " ms / " << v("paint_ms_p99")
          << " ms |\n"
          << "| report: summary / CSV / PNG | " << v("summary_ms") << " ms / " << v("csv_ms") << " ms ("
          << fmt("%.1f MiB", std::atof(v("csv_bytes").c_str()) / 1048576.0) << ") / " << v("png_ms") << " ms ("
          << fmt("%.0f KiB", std::atof(v("png_bytes").c_str()) / 1024.0) << ") |\n";
    }
    o << "\nTargets " << (targetsMet() ? "met." : "**not all met**.") << "\n";
    // Fixed prose, not computed from the run. Its floor of six writes, five waits and six reads
    // makes 17 calls, three below the target of 20; a change to the tick's exchanges must be
    // carried over here and into `opName`.
    o << "\n## Reading the figures\n\n"
      << "- A tick writes six commands and waits for five replies, so six writes, five waits and six reads "
         "(one drops what is stale) are its floor. With *paced* bytes every byte of a reply wakes the link "
         "on its own (a wait and a "
         "read per byte), which is where a tick's system calls and most of its CPU time go; with *whole* "
         "replies the same tick costs what its exchanges need.\n"
      << "- The reference burns a core while it waits: its CPU time grows with the device's think time and "
         "silence, and its 32,000 checks last only a few milliseconds here, so on a loaded machine or behind "
         "a USB adapter's latency a reply can miss its wait and be taken for the next query's.\n"
      << "- Durations and CPU times are from a shared machine; the load average above says how shared.\n";
    if (signal.ok) {
        // The hourly figure is 24 bytes x 10 ticks x 3600 s = 864,000 bytes. Like the bin count
        // and the ten hours it is plain text, to be kept in step with the recorder and the plot.
        o << "- The signal check keeps every tick as a 24-byte sample (0.86 MB per hour at 10 Hz, held in a vector\n"
             "  that grows by doubling) for the CSV, and refuses samples beyond ten hours. The plot never walks\n"
             "  the samples: it draws the lowest and highest amplitude of 512 position bins, rebinned pairwise\n"
             "  when the travel grows, so an update costs at most 2 x 512 points per axis, and nothing when no\n"
             "  bin's extremes, the travel and the marks changed (most ticks once the axes have been over their\n"
             "  travel).\n";
    }
    return o.str();
}

// A linear search in which the first match wins; the dash is the tables' usual sign for no figure.
std::string SignalFigures::value(const std::string& key) const {
    for (const auto& [k, v] : values) {
        if (k == key)
            return v;
    }
    return "-";
}

// The whole-reply, strace and signal-check figures take no part in this verdict.
bool Report::targetsMet() const {
    const OpFigures* t = find(ops, "tool", "tick");
    const OpFigures* pr = find(polls, "tool", "poll responsive");
    const OpFigures* ps = find(polls, "tool", "poll silent");
    // Without these three runs nothing has been shown to meet its target, so the answer is false
    // rather than a pass on what remains.
    if (!t || !pr || !ps)
        return false;
    for (const WindowFigures::Cpu& c : window.cpu) {
        // Same rule as the window table: rows without a goal are passed over, and an unmeasured
        // worker figure fails its goal.
        if (c.goalPercent > 0 && !(c.worker >= 0 && c.worker < c.goalPercent))
            return false;
    }
    // Ratio and calls may equal their targets, while CPU time must stay below: exactly 1.0 % on
    // the responsive device is not met. These comparisons must agree with those in the tables, or
    // the closing line would contradict the rows.
    return percentile(t->durationsUs, 0.5) / t->wireUs <= TICK_RATIO_TARGET &&
           t->callsPerOp <= CALLS_PER_TICK_TARGET && t->allocsPerOp == 0 &&
           pr->cpuPercent < CPU_RESPONSIVE_TARGET_PERCENT && ps->cpuPercent < CPU_SILENT_TARGET_PERCENT;
}

}  // namespace bench
