// Measures the round-trip time of one query through the real link against a pseudo-terminal peer that
// answers at once: the cost of the link itself, without wire time or device latency.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "pty_peer.h"
#include "serial/commands.h"
#include "serial/exchange.h"
#include "serial/serial_port.h"

int main() {
    constexpr int ROUNDS = 1000;
    peli::test::PtyPeer peer;
    serial::SerialPort port;
    if (!port.OpenDevice(peer.path())) {
        std::fprintf(stderr, "open failed: %s\n", serial::describe(port.lastOpenError()));
        return 1;
    }
    peer.respond([](const std::string& line) { return line == "?pos" ? std::string("1.000 2.000 3.000\r") : std::string(); });

    std::vector<double> us;
    us.reserve(ROUNDS);
    char reply[serial::SerialPort::LINE_BUFFER_SIZE];
    int missed = 0;
    for (int i = 0; i < ROUNDS; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!serial::query(port, serial::cmd::POS, reply))
            ++missed;
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(us.begin(), us.end());
    const serial::SerialPort::Stats& s = port.stats();
    std::printf("query round trip over %d rounds: median %.1f us, p90 %.1f us, p99 %.1f us, max %.1f us, missed %d\n",
                ROUNDS, us[ROUNDS / 2], us[ROUNDS * 9 / 10], us[ROUNDS * 99 / 100], us.back(), missed);
    std::printf("system calls per query: %.2f reads, %.2f polls, %.2f writes\n", double(s.readCalls) / ROUNDS,
                double(s.pollCalls) / ROUNDS, double(s.writeCalls) / ROUNDS);
    return missed == 0 ? 0 : 1;
}
