// The tool's side of one benchmark, in a process of its own so that strace and getrusage see only it:
//
//   bench_client IMPL OP TTY COUNT
//     IMPL  tool (the real link and device operations) or literal (the original design, reference/)
//     OP    tick | read | send | save   COUNT operations back to back, each timed
//           poll                        COUNT ticks on a 100 ms schedule (10 Hz), CPU time measured
//           tickhold | readhold         COUNT ticks or reads on a link just opened, without warming up
//                                       or reading the settings first: what a device that went quiet
//                                       or strange costs from its first exchange on
//     TTY   the simulator's line
//
// Ticks also count how many delivered every value as the benchmark's device holds it ("right").
// Prints one "key value..." line per figure; bench_run reads them. Every operator new of the process
// is counted, so that "no allocation in a tick" is measured, not assumed.
#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "bench/reference/literal_ops.h"
#include "device/poll.h"
#include "device/settings_io.h"
#include "serial/serial_port.h"

namespace {
std::atomic<unsigned long> g_allocations{0};
}

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept {
    return operator new(size, t);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr unsigned AMPLITUDES_ALL = 0x7;  // every amplitude box ticked: the longest tick
constexpr int WARM_UP = 3;
constexpr auto SEND_SPACING = std::chrono::milliseconds(60);  // 3 x the wire time of a Send
// The live values bench_run gives the device: positions, statuses 0, amplitudes 60, error code 0.
constexpr float POSITION[3] = {-123.4567f, 45.25f, 1000.0f};
constexpr int AMPLITUDE = 60;

long cpuMicros() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000000L + ru.ru_utime.tv_usec + ru.ru_stime.tv_usec;
}

struct Calls {
    unsigned long read, write, poll, queueChecks;
};

// One operation on either implementation; each keeps its own state between calls.
class Subject {
  public:
    virtual ~Subject() = default;
    // With readSettings, the settings are read once before anything is measured.
    virtual bool open(const char* path, bool readSettings) = 0;
    // True when the tick delivered every value right.
    virtual bool tick() = 0;
    virtual void read() = 0;
    virtual void send(bool save) = 0;
    // System calls made by the link so far: read, write, poll, and the original design's queue checks.
    virtual Calls calls() const = 0;
};

class Tool : public Subject {
  public:
    bool open(const char* path, bool readSettings) override {
        if (!m_port.OpenDevice(path))
            return false;
        if (!readSettings)
            return true;
        // The device's settings as a first read would have left them, so that a Send changes no type.
        device::ReadResult r;
        device::ReadSettingsFromDevice(m_port, m_state, true, r);
        for (int a = 0; a < device::AXIS_COUNT; ++a) {
            m_input.periodText[a] = device::fieldText(m_state.settings.encPeriod[a]);
            m_input.offsetText[a] = device::fieldText(m_state.settings.originOffset[a]);
        }
        return true;
    }
    bool tick() override {
        m_state.pollPauseTicks = 0;
        m_state.deviceErrorCode = -1;
        device::pollTick(m_port, m_state, AMPLITUDES_ALL, m_tick);
        bool right = m_tick.positionsReplied && m_tick.errorReplied && m_state.deviceErrorCode == 0;
        for (int a = 0; a < 3; ++a)
            right = right && m_tick.sample.position[a] == POSITION[a] &&
                    m_tick.sample.amplitude[a] == AMPLITUDE && !m_tick.lampOn[a];
        return right;
    }
    void read() override {
        device::ReadResult r;
        device::ReadSettingsFromDevice(m_port, m_state, true, r);
    }
    void send(bool save) override {
        device::SendResult r;
        device::SendSettingsToDevice(m_port, m_state, m_input, save, r);
    }
    Calls calls() const override {
        const auto& s = m_port.stats();
        return {s.readCalls, s.writeCalls, s.pollCalls, 0};
    }

  private:
    serial::SerialPort m_port;
    device::DeviceState m_state;
    device::TickResult m_tick;
    device::SendInput m_input;
};

class Literal : public Subject {
  public:
    bool open(const char* path, bool readSettings) override {
        if (!m_link.Open(path))
            return false;
        if (readSettings)
            bench::literalReadSettings(m_link, m_settings);
        return true;
    }
    bool tick() override {
        bench::literalTick(m_link, true, m_sample);
        bool right = m_sample.replies == 5 && m_sample.errorCode == 0;
        for (int a = 0; a < 3; ++a)
            right = right && m_sample.position[a] == POSITION[a] && m_sample.amplitude[a] == AMPLITUDE &&
                    m_sample.encRefStatus[a] == 0 && m_sample.swRefStatus[a] == 0;
        return right;
    }
    void read() override { bench::literalReadSettings(m_link, m_settings); }
    void send(bool save) override { bench::literalSend(m_link, m_settings, save); }
    Calls calls() const override {
        const auto& s = m_link.stats();
        return {s.readCalls, s.writeCalls, s.pollCalls, s.queueChecks};
    }

  private:
    bench::LiteralLink m_link;
    bench::LiteralSettings m_settings{};
    bench::LiteralSample m_sample{};
};

void sleepUntil(Clock::time_point t) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(
            stderr,
            "usage: bench_client tool|literal tick|read|send|save|poll|tickhold|readhold TTY COUNT\n");
        return 2;
    }
    const std::string impl = argv[1], op = argv[2];
    const int count = std::atoi(argv[4]);
    Tool tool;
    Literal literal;
    Subject* s = impl == "literal" ? static_cast<Subject*>(&literal) : &tool;
    const bool hold = op == "tickhold" || op == "readhold";
    if (!s->open(argv[3], !hold)) {
        std::fprintf(stderr, "bench_client: cannot open %s\n", argv[3]);
        return 1;
    }
    long right = 0;
    auto run = [&] {
        if (op == "tick" || op == "poll" || op == "tickhold")
            right += s->tick() ? 1 : 0;
        else if (op == "read" || op == "readhold")
            s->read();
        else
            s->send(op == "save");
    };
    if (!hold) {
        for (int i = 0; i < WARM_UP; ++i) run();  // also with COUNT 0: the baseline of a strace run
    }
    right = 0;

    std::vector<long> durations;
    durations.reserve(static_cast<std::size_t>(count) + 1);
    const Calls callsBefore = s->calls();
    const unsigned long allocBefore = g_allocations.load();
    const long cpuBefore = cpuMicros();
    const auto start = Clock::now();
    auto next = start;
    for (int i = 0; i < count; ++i) {
        if (op == "poll") {
            sleepUntil(next);
            next += std::chrono::milliseconds(device::POLL_PERIOD_MS);
        }
        const auto t0 = Clock::now();
        run();
        const auto t1 = Clock::now();
        durations.push_back(std::chrono::duration_cast<std::chrono::microseconds>(t1 - t0).count());
        // A tick that overran its period is followed at once by the next one, never by a backlog.
        if (op == "poll" && t1 > next)
            next = t1;
        // A Send returns once the kernel holds its bytes; let the device take them before the next one,
        // so that each Send is timed on an idle line and not behind the queue of the one before.
        if (op == "send")
            sleepUntil(t1 + SEND_SPACING);
    }
    const long wall = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    const long cpu = cpuMicros() - cpuBefore;
    const unsigned long allocs = g_allocations.load() - allocBefore;

    std::printf("ops %d\nwall_us %ld\ncpu_us %ld\nallocs %lu\nright %ld\n", count, wall, cpu, allocs, right);
    std::printf("durations_us");
    for (long d : durations) std::printf(" %ld", d);
    std::printf("\n");
    const Calls c = s->calls();
    std::printf("calls read=%lu write=%lu poll=%lu queue_checks=%lu\n", c.read - callsBefore.read,
                c.write - callsBefore.write, c.poll - callsBefore.poll,
                c.queueChecks - callsBefore.queueChecks);
    return 0;
}
