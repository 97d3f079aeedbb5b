// Measures the round-trip time of one query through the real link: against a bare pseudo-terminal peer
// that answers at once (the cost of the link itself), and against the simulated device, without and
// with 115200-baud pacing of its replies.
//   serial-roundtrip [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pty_peer.h"
#include "serial/commands.h"
#include "serial/exchange.h"
#include "serial/serial_port.h"
#include "sim/simulator.h"

namespace {

// Times `rounds` queries one after another on a port opened for this run alone, and prints the
// spread with the port's call counts per query. False when the open fails or a query was missed.
// `rounds` must be at least 1, as the figures index the sorted times.
bool measure(const char* label, const std::string& path, int rounds) {
    serial::SerialPort port;
    if (!port.OpenDevice(path)) {
        std::fprintf(stderr, "%s: open failed: %s\n", label, serial::describe(port.lastOpenError()));
        return false;
    }
    std::vector<double> us;
    us.reserve(static_cast<std::size_t>(rounds));
    char reply[serial::SerialPort::LINE_BUFFER_SIZE];
    int missed = 0;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!serial::query(port, serial::cmd::POS, reply))
            ++missed;
        // A missed query is recorded too, so its waiting time shows up in the upper percentiles.
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(us.begin(), us.end());
    // The index is cut down to a whole number: with 1000 rounds 0.9 gives 899.1 and picks element
    // 899; with one round every quantile is element 0.
    const auto at = [&](double q) { return us[static_cast<std::size_t>(q * (rounds - 1))]; };
    const serial::SerialPort::Stats& s = port.stats();
    std::printf("%-28s median %8.1f us  p90 %8.1f us  p99 %8.1f us  max %8.1f us  missed %d  "
                "per query: %.2f reads %.2f polls %.2f writes\n",
                label, at(0.5), at(0.9), at(0.99), us.back(), missed, double(s.readCalls) / rounds,
                double(s.pollCalls) / rounds, double(s.writeCalls) / rounds);
    return missed == 0;
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is no number, which max raises to a single round.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    bool ok = true;
    {
        peli::test::PtyPeer peer;
        peer.respond([](const std::string& line) {
            // An empty string makes the peer send nothing, so any other line would go unanswered.
            return line == "?pos" ? std::string("1.000 2.000 3.000\r") : std::string();
        });
        // measure stands before `&& ok` so that an earlier failure does not skip the later runs.
        ok = measure("pty peer, instant answer", peer.path(), rounds) && ok;
    }
    for (int baud : {0, 115200}) {
        sim::Options options;
        options.baud = baud;
        options.recordWire = false;
        options.movePositions = false;
        sim::Simulator device(options);
        if (!device.start())
            return 1;
        ok = measure(baud == 0 ? "simulator, unpaced" : "simulator, 115200 baud", device.ttyPath(), rounds) && ok;
    }
    return ok ? 0 : 1;
}
