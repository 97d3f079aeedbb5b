// The tables of slow and strange devices: how long a tick and a settings read hold the window against a
// silent or a trickling device, and polling against the link's latency.
#include <algorithm>
#include <numeric>
#include <sstream>

#include "bench/bench_report.h"

namespace bench {
namespace {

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
    if (f == nullptr || f->durationsUs.empty())
        return "- | - | -";
    const std::vector<double>& d = f->durationsUs;
    const std::vector<double> later(d.begin() + 1, d.end());
    return ms(d.front()) + " | " + (later.empty() ? std::string("-") : ms(percentile(later, 0.5))) + " | " +
           ms(*std::max_element(d.begin(), d.end()));
}

// The share of the polling time in which the window was held by a tick.
std::string heldShare(const OpFigures& f) {
    const double held = std::accumulate(f.durationsUs.begin(), f.durationsUs.end(), 0.0);
    return f.wallUs > 0 ? fmt("%.0f %%", 100.0 * held / f.wallUs) : "-";
}

std::string rightShare(const OpFigures& f) {
    return f.right < 0 || f.ops == 0 ? "-" : std::to_string(f.right) + " of " + std::to_string(f.ops);
}

}  // namespace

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
        for (const OpFigures& t : latencies) {
            if (t.impl != "tool" || !t.ok)
                continue;
            const OpFigures* r = find(latencies, "literal", t.op);
            o << "| " << t.op.substr(5) << " | " << ms(percentile(t.durationsUs, 0.5)) << " / "
              << ms(percentile(t.durationsUs, 0.99)) << " | " << heldShare(t) << " | " << rightShare(t) << " | "
              << (r ? ms(percentile(r->durationsUs, 0.5)) : "-") << " | " << (r ? rightShare(*r) : "-")
              << " |\n";
        }
    }
    return o.str();
}

}  // namespace bench
