// The tables of slow and strange devices: how long a tick and a settings read hold the window against a
// silent or a trickling device, and polling against the link's latency.
#include <algorithm>
#include <numeric>
#include <sstream>

#include "bench/bench_report.h"

namespace bench {
namespace {

// Turns the key that bench_run stores in op into the row's text. The last return has no test of
// its own, so every key other than the three above it is labelled as the trickling read; a new
// kind of hold needs its own branch here as well as an entry in the loop of slowDeviceMarkdown.
const char* holdName(const std::string& op) {
    if (op == "tick silent")
        return "polling tick, silent device";
    if (op == "read silent")
        return "settings read, silent device";
    if (op == "tick trickle")
        return "polling tick, a byte every 40 ms and never a CR";
    return "settings read, a byte every 40 ms and never a CR";
}

// "first / median of the others / most".
std::string holdCells(const OpFigures* f) {
    // Three dashes fill the three cells, so a missing or failed run keeps the row as wide as the
    // header. The return also guards front() and begin() + 1 below, which need at least one
    // duration.
    if (f == nullptr || f->durationsUs.empty())
        return "- | - | -";
    const std::vector<double>& d = f->durationsUs;
    // The first operation is left out so that its longer or shorter wait does not shift the
    // median. A run of one operation leaves this empty: a single 2500 ms read gives its time, a
    // dash, and the same time again, since the maximum covers the first one too.
    const std::vector<double> later(d.begin() + 1, d.end());
    return ms(d.front()) + " | " + (later.empty() ? std::string("-") : ms(percentile(later, 0.5))) + " | " +
           ms(*std::max_element(d.begin(), d.end()));
}

// The share of the polling time in which the window was held by a tick.
std::string heldShare(const OpFigures& f) {
    // Both figures are in microseconds: 30 ticks of 60 ms sum to 1,800,000, and over a wall time
    // of 3,000,000 that gives 60 %.
    const double held = std::accumulate(f.durationsUs.begin(), f.durationsUs.end(), 0.0);
    // A wall time of 0, the default of a run that failed, gives a dash instead of a division by
    // zero.
    return f.wallUs > 0 ? fmt("%.0f %%", 100.0 * held / f.wallUs) : "-";
}

// A negative count means that right was not measured, which is different from 0 of 30, where no
// tick was right.
std::string rightShare(const OpFigures& f) {
    return f.right < 0 || f.ops == 0 ? "-" : std::to_string(f.right) + " of " + std::to_string(f.ops);
}

}  // namespace

// Each table appears only if its vector has entries, and with both empty the result is an empty
// string.
std::string Report::slowDeviceMarkdown() const {
    std::ostringstream o;
    if (!holds.empty()) {
        o << "\n## Window hold against a silent or a trickling device\n\n"
          << "Each operation on a link just opened, nothing read before: the first one meets the device "
             "as it is from its first exchange (for the tool, the identification's wait or the extended "
             "wait of a device that answered until now), the others show the steady state. *Reference* "
             "is the original design: its wait is 32,000 queue checks (a few milliseconds, spinning), and "
             "it bounds a line that has begun only from byte to byte.\n\n"
          << "| operation | tool first | tool later (median) | tool most | reference first | reference later "
             "(median) | reference most |\n|---|---|---|---|---|---|---|\n";
        // These keys must match what measureHolds writes into op, letter for letter; a key without
        // a match shows as dashes.
        for (const char* op : {"tick silent", "read silent", "tick trickle", "read trickle"}) {
            o << "| " << holdName(op) << " | " << holdCells(find(holds, "tool", op)) << " | "
              << holdCells(find(holds, "literal", op)) << " |\n";
        }
    }
    if (!latencies.empty()) {
        o << "\n## Polling behind a slow link\n\n"
          << "Ticks at 10 Hz (" << m_cfg.latencyTicks
          << " each, every amplitude asked for) with every reply held back by the latency; *held* is the "
             "share of the time in which a tick held the window, *right* the ticks that showed every value "
             "as the device holds it.\n\n"
          << "| latency | tool tick median / p99 | tool held | tool right | reference tick median | "
             "reference right |\n|---|---|---|---|---|---|\n";
        // The tool's runs decide the rows, in the order measured. A latency whose tool run failed
        // gets no row, even if the reference has figures for it.
        for (const OpFigures& t : latencies) {
            if (t.impl != "tool" || !t.ok)
                continue;
            const OpFigures* r = find(latencies, "literal", t.op);
            // Drops the five characters of "poll ", so "poll 16 ms" becomes "16 ms"; an op shorter
            // than that would make substr throw.
            o << "| " << t.op.substr(5) << " | " << ms(percentile(t.durationsUs, 0.5)) << " / "
              << ms(percentile(t.durationsUs, 0.99)) << " | " << heldShare(t) << " | " << rightShare(t)
              << " | " << (r ? ms(percentile(r->durationsUs, 0.5)) : "-") << " | "
              << (r ? rightShare(*r) : "-") << " |\n";
        }
    }
    // The figures in these notes are fixed text, not computed from the run, so they need changing
    // by hand when the waits or the trickle interval change.
    if (!holds.empty() || !latencies.empty()) {
        o << "\nOn these tables:\n\n"
          << "- A device that falls silent costs the tool one query the extended second (on a new link, the "
             "identification's first wait) and every later query the 50 ms a prompt device always had; so "
             "the first tick takes 1.2 s and the later ones 250 ms. The reference looks quicker only because "
             "its wait is too short: behind a slow link it takes replies for the wrong queries (its *right* "
             "column; how many it still gets right depends on how slow its queue checks run on the machine "
             "at the time).\n"
          << "- Against a device that trickles bytes without a CR the tool's reads end at the line bound, "
             "counted from the line's first byte: 800 ms for the first line of a connection, 50 ms after "
             "that. The reference bounds a line only from byte to byte, so a byte every 40 ms carries each "
             "read on to its 63rd character, 2.5 s.\n"
          << "- Behind a slow link a tick waits for five round trips; from about 20 ms of latency on it "
             "outlasts the 100 ms period, ticks follow each other and the window is held most of the time. "
             "Between two ticks the window handles what the user did (timer events do not pile up), and "
             "every tick shows each value from its own reply.\n";
    }
    return o.str();
}

}  // namespace bench
