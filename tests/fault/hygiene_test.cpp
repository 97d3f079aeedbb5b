// Resource hygiene: no descriptor is left behind by a thousand connect/disconnect cycles (successful,
// refused and hung-up ones), and memory does not grow while the tool polls a device that keeps
// misbehaving, hangs up and comes back.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/poll.h"
#include "device/session.h"
#include "fault_support.h"
#include "serial/serial_port.h"
#include "sim/simulator.h"
#include "tests/support/sim_fixture.h"

namespace {

// COM_NUMBER + 1 must stay without a device: the first test expects opening it to fail.
constexpr int COM_NUMBER = 5;
constexpr int CYCLES = 1000;

// Counts the entries of /proc/self/fd, skipping "." and "..". The simulator runs in this process,
// so its descriptors are included, and counts compare only when it is running at both readings.
int openDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n - 1;  // the directory stream's own
}

// The second field of statm is resident pages; with 4096-byte pages, 2500 of them make 10000 kB.
// Gives 0 when the file cannot be read.
long residentKb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Settled at compile time. The soak still runs under the sanitizer; only its memory bound is
// skipped.
bool underAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

class Hygiene : public ::testing::Test {
  protected:
    void SetUp() override {
        m_ports = std::make_unique<testsupport::PortsDir>();
        startDevice();
    }
    void TearDown() override {
        if (m_sim)
            m_sim->stop();
    }
    // Replaces the simulator with a fresh one on the same port. The old one is stopped first
    // because the new one is built before the assignment destroys it. The assertion only leaves
    // this function, so test bodies wrap the call in ASSERT_NO_FATAL_FAILURE.
    void startDevice() {
        if (m_sim)
            m_sim->stop();
        sim::Options options;
        options.portsDir = m_ports->path();
        options.comNumber = COM_NUMBER;
        options.movePositions = false;
        options.recordWire = false;  // a long run: the byte log would be the growth
        m_sim = std::make_unique<sim::Simulator>(options);
        ASSERT_TRUE(m_sim->start());
        m_sim->update(faulttest::liveValues);
    }

    // Declared before m_sim so that it is destroyed after it: the simulator is given this
    // directory's path.
    std::unique_ptr<testsupport::PortsDir> m_ports;
    std::unique_ptr<sim::Simulator> m_sim;
};

TEST_F(Hygiene, NoDescriptorLeaksAcrossAThousandConnectDisconnectCycles) {
    serial::SerialPort port;
    // The link's first use may set things up once (the port mapping); count from after it.
    ASSERT_TRUE(port.Open(COM_NUMBER));
    port.Close();
    const int before = openDescriptors();

    for (int i = 0; i < CYCLES; ++i) {
        ASSERT_TRUE(port.Open(COM_NUMBER)) << "cycle " << i << ": " << serial::describe(port.lastOpenError());
        // Every tenth cycle, 100 in all, also talks to the device, showing that reopening still
        // yields a working line.
        if (i % 10 == 0) {
            ASSERT_TRUE(device::IdentifyDevice(port).isPelimorvant) << "cycle " << i;
        }
        // A second opener is refused, and a port without a device fails, every time without a trace.
        serial::SerialPort other;
        // Both refusals happen while `port` is open. One descriptor lost per refusal would add
        // 1000 to the final count.
        ASSERT_FALSE(other.Open(COM_NUMBER));
        ASSERT_FALSE(other.Open(COM_NUMBER + 1));
        port.Close();
    }
    EXPECT_EQ(openDescriptors(), before) << "after " << CYCLES << " connect/disconnect cycles";

    // Lines that hang up under the link, each closed afterwards.
    constexpr int HANG_UPS = 50;
    // Each round needs a new simulator, since the previous one has hung up. The hang-up comes
    // before the tick, and hungUp is checked after it, once the link has used the dead line.
    for (int i = 0; i < HANG_UPS; ++i) {
        ASSERT_NO_FATAL_FAILURE(startDevice());
        ASSERT_TRUE(port.Open(COM_NUMBER));
        m_sim->hangUp();
        device::DeviceState state;
        state.pollPauseTicks = 0;
        device::TickResult result;
        device::pollTick(port, state, 0, result);
        ASSERT_TRUE(port.hungUp());
        port.Close();
    }
    // The baseline was taken with a live simulator and the port closed; this restores that state
    // before counting again.
    ASSERT_NO_FATAL_FAILURE(startDevice());
    EXPECT_EQ(openDescriptors(), before) << "after " << HANG_UPS << " hang-ups";
}

TEST_F(Hygiene, MemoryDoesNotGrowOverASoakOfPollingWithFaults) {
    using Clock = std::chrono::steady_clock;
    // Growth is measured only after this time, so buffers and caches filled by the first ticks do
    // not count.
    constexpr auto WARM_UP = std::chrono::milliseconds(1500);
    constexpr auto SOAK = std::chrono::seconds(8);
    constexpr long GROWTH_BOUND_KB = 2048;
    constexpr int TICKS_PER_FAULT = 5;
    constexpr int HANG_UP_EVERY = 60;  // ticks

    // Each entry gets a default Faults and changes at most one field. Eight entries of five ticks
    // make a round of 40 ticks.
    const std::vector<std::function<void(sim::Faults&)>> faults = {
        faulttest::noFaults,
        [](sim::Faults& f) { f.garbage = true; },
        [](sim::Faults& f) { f.overlong = true; },
        [](sim::Faults& f) { f.commaDecimals = true; },
        [](sim::Faults& f) { f.splitBytes = true; },
        [](sim::Faults& f) { f.unasked = "1 2 3"; },
        [](sim::Faults& f) { f.noCr = true; },
        [](sim::Faults& f) { f.latencyMs = 2 * serial::SerialPort::REPLY_WAIT_MS; },
    };

    serial::SerialPort port;
    ASSERT_TRUE(port.Open(COM_NUMBER));
    // Kept across reconnects, unlike the TickResult, so anything piling up in it shows as growth.
    device::DeviceState state;
    const auto start = Clock::now();
    long warmKb = 0;
    int fdsWarm = 0;
    int ticks = 0;
    while (Clock::now() - start < WARM_UP + SOAK) {
        // Zero stands for not yet measured, so the baseline is taken once, with the port open and
        // a simulator running, as at the end.
        if (warmKb == 0 && Clock::now() - start >= WARM_UP) {
            warmKb = residentKb();
            fdsWarm = openDescriptors();
        }
        sim::Faults f;
        // Tick 12 gives 12 / 5 = 2, the overlong entry; tick 40 starts again at the first.
        faults[static_cast<std::size_t>(ticks / TICKS_PER_FAULT) % faults.size()](f);
        m_sim->setFaults(f);
        // Ticks 3, 10, 17 and so on. As 7 shares no factor with the 40-tick round, the unasked
        // line drifts across all the faults.
        if (ticks % 7 == 3)
            m_sim->inject("9.9 9.9 9.9\r");
        // First at tick 59, then 119. These fall alternately on the comma and latency entries, so
        // hang-ups meet both.
        if (ticks % HANG_UP_EVERY == HANG_UP_EVERY - 1)
            m_sim->hangUp();

        state.pollPauseTicks = 0;
        device::TickResult result;
        device::pollTick(port, state, 0b111, result);
        ++ticks;
        // Close the dead link, replace the device, then open again. The new simulator gets its
        // faults at the top of the next pass.
        if (port.hungUp()) {
            port.Close();
            ASSERT_NO_FATAL_FAILURE(startDevice());
            ASSERT_TRUE(port.Open(COM_NUMBER));
        }
    }
    const long endKb = residentKb();
    std::printf("soak: %d ticks, resident %ld kB after warm-up, %ld kB at the end\n", ticks, warmKb, endKb);
    EXPECT_EQ(openDescriptors(), fdsWarm);
    // Placed after the descriptor check, so that check holds under the sanitizer too.
    if (underAddressSanitizer()) {
        GTEST_SKIP()
            << "AddressSanitizer keeps freed memory in quarantine; LeakSanitizer checks leaks instead";
    }
    EXPECT_LT(endKb - warmKb, GROWTH_BOUND_KB);
}

}  // namespace
