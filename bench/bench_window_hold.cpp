// How long the window's thread is held, as a caller outside the window sees it: a probe thread asks the
// window's thread for an answer every 10 ms (a posted event, the way an accessibility client's request
// reaches it) and records how long each answer took. The window runs offscreen against the simulated
// device (in this process, on threads of its own, paced at 115200 baud) behind a latency or a fault,
// and goes through connect, polling, a settings read, Send, Save and Exit; then Exit while connecting.
//
// Each case runs twice: with the window as it is (the session on its worker thread) and with the design
// it replaced, "synchronous": the same device::Session operations called on the window's thread from
// the same handlers' places (SyncWindow below), which is what the window did before.
//
//   bench_window_hold [--markdown FILE]      BENCH_HOLD_POLL_SECONDS (5)
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "bench/bench_process.h"
#include "device/session.h"
#include "device/settings_io.h"
#include "serial/ports.h"
#include "serial/serial_port.h"
#include "sim/simulator.h"
#include "ui/control_ids.h"
#include "ui/main_dialog.h"
#include "ui/texts.h"

#include "bench/bench_windows.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace id = ui::id;

using bench::SyncWindow;
using bench::Window;
using bench::WorkerWindow;

constexpr int PROBE_PERIOD_MS = 10;
constexpr int COM_NUMBER = 3;
constexpr int BAUD = 115200;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// --- The probe ----------------------------------------------------------------------------------------

class ProbeEvent : public QEvent {
  public:
    static QEvent::Type kind() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    explicit ProbeEvent(Clock::time_point sent) : QEvent(kind()), sentAt(sent) {}
    Clock::time_point sentAt;
};

// Answers the probes on the window's thread; each answer's delay goes to the phase under way.
class Prober : public QObject {
  public:
    Prober() {
        m_thread = std::thread([this] {
            auto next = Clock::now();
            while (!m_stop) {
                QCoreApplication::postEvent(this, new ProbeEvent(Clock::now()));
                next += std::chrono::milliseconds(PROBE_PERIOD_MS);
                std::this_thread::sleep_until(next);
            }
        });
    }
    ~Prober() override {
        m_stop = true;
        m_thread.join();
        QCoreApplication::removePostedEvents(this);
    }
    // Phases are set on the window's thread, where the probes are answered.
    void phase(const std::string& name) { m_phase = name; }
    const std::map<std::string, std::vector<double>>& delays() const { return m_delays; }

  protected:
    bool event(QEvent* e) override {
        if (e->type() != ProbeEvent::kind())
            return QObject::event(e);
        if (!m_phase.empty())
            m_delays[m_phase].push_back(msSince(static_cast<ProbeEvent*>(e)->sentAt));
        return true;
    }

  private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::string m_phase;
    std::map<std::string, std::vector<double>> m_delays;
};

// Runs the event loop for `ms`, or until `done` (looked at every 5 ms).
void runFor(int ms, const std::function<bool()>& done = {}) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    if (Clock::now() >= until || (done && done()))
        return;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (Clock::now() >= until || (done && done()))
            loop.quit();
    });
    check.start(5);
    loop.exec();
}

// --- The two windows ----------------------------------------------------------------------------------

// --- Cases ----------------------------------------------------------------------------------------------

struct Case {
    const char* name = "";
    sim::Faults atConnect;              // the device as the connection meets it
    bool changeAfterConnect = false;    // then it becomes `later`
    sim::Faults later;
    bool sendEverySecond = false;       // the user presses Send every second while it polls
};

sim::Faults latency(int ms) {
    sim::Faults f;
    f.latencyMs = ms;
    return f;
}

// Each case is built field by field: GCC 12 at -O3 takes the braced form's string member for
// uninitialised (-Wmaybe-uninitialized), a false alarm that warnings-as-errors would turn into a failed build.
Case makeCase(const char* name, const sim::Faults& atConnect, const sim::Faults* later = nullptr,
              bool sendEverySecond = false) {
    Case c;
    c.name = name;
    c.atConnect = atConnect;
    c.changeAfterConnect = later != nullptr;
    if (later)
        c.later = *later;
    c.sendEverySecond = sendEverySecond;
    return c;
}

std::vector<Case> cases() {
    const sim::Faults prompt;
    sim::Faults silent;
    silent.silent = true;
    sim::Faults trickle;
    trickle.trickleMs = 40;
    std::vector<Case> all;
    all.push_back(makeCase("prompt device", prompt));
    all.push_back(makeCase("16 ms latency", latency(16)));
    all.push_back(makeCase("60 ms latency", latency(60)));
    all.push_back(makeCase("150 ms latency", latency(150)));
    all.push_back(makeCase("falls silent mid-session", prompt, &silent));
    all.push_back(makeCase("trickles a byte every 40 ms mid-session", prompt, &trickle));
    all.push_back(makeCase("Send every second, 60 ms latency", latency(60), nullptr, true));
    return all;
}

struct Figures {
    std::map<std::string, std::vector<double>> delays;  // per phase
    double exitMs = -1;                                 // Exit to a closed port
    double exitWhileConnectingMs = -1;
    bool ok = false;
};

std::unique_ptr<Window> makeWindow(bool worker) {
    if (worker)
        return std::make_unique<WorkerWindow>(COM_NUMBER);
    return std::make_unique<SyncWindow>(COM_NUMBER);
}

std::unique_ptr<sim::Simulator> startDevice(const std::string& portsDir, const sim::Faults& faults) {
    sim::Options options;
    options.baud = BAUD;
    options.portsDir = portsDir;
    options.comNumber = COM_NUMBER;
    options.recordWire = false;
    auto device = std::make_unique<sim::Simulator>(options);
    if (!device->start())
        return nullptr;
    device->setFaults(faults);
    return device;
}

Figures runCase(const Case& c, bool worker, const std::string& portsDir, int pollSeconds) {
    Figures f;
    auto device = startDevice(portsDir, c.atConnect);
    if (!device)
        return f;
    Prober probe;
    {
        std::unique_ptr<Window> window = makeWindow(worker);
        runFor(200);  // the window settles before the probes count
        const bool fails = c.changeAfterConnect;  // silent and trickling devices are met after the connection
        probe.phase(fails ? "" : "connect");
        window->connect();
        runFor(30000, [&] { return window->connected(); });
        if (!window->connected())
            return f;
        runFor(1500);  // the start-up pause
        window->askAmplitudes();
        if (c.changeAfterConnect)
            device->setFaults(c.later);

        probe.phase("poll");
        if (c.sendEverySecond) {
            for (int s = 0; s < pollSeconds; ++s) {
                window->send(false);
                runFor(1000);
            }
        } else {
            runFor(pollSeconds * 1000);
        }
        for (const char* op : {"read", "send", "save"}) {
            probe.phase(op);
            const std::string name = op;
            if (name == "read")
                window->read();
            else
                window->send(name == "save");
            runFor(30000, [&] { return !window->busy(); });
            runFor(1200);  // the pause after it, polling
        }
        probe.phase("exit");
        const auto exitAt = Clock::now();
        window->exit();
        runFor(10000, [&] { return window->ended(); });
        window.reset();  // the worker's thread has closed the port and ended
        f.exitMs = msSince(exitAt);
        runFor(100);
        probe.phase("");
    }
    // Exit pressed 300 ms into a connection.
    {
        device.reset();  // gives up its COMn entry first
        device = startDevice(portsDir, c.changeAfterConnect ? c.later : c.atConnect);
        if (!device)
            return f;
        std::unique_ptr<Window> window = makeWindow(worker);
        runFor(200);
        Clock::time_point pressedAt{};
        QTimer::singleShot(300, [&] {
            pressedAt = Clock::now();
            window->exit();
        });
        const auto start = Clock::now();
        window->connect();
        // The synchronous design sees the press only once its connection has returned.
        runFor(30000, [&] { return pressedAt != Clock::time_point{} && window->ended(); });
        window.reset();
        f.exitWhileConnectingMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count() - 300;
    }
    f.delays = probe.delays();
    f.ok = true;
    return f;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const auto rank = static_cast<std::size_t>(std::max(0.0, std::ceil(p * static_cast<double>(v.size())) - 1));
    return v[std::min(rank, v.size() - 1)];
}

std::string cell(const std::vector<double>& v) {
    if (v.empty())
        return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.0f / %.0f", percentile(v, 0.99), *std::max_element(v.begin(), v.end()));
    return text;
}

std::string msCell(double ms) {
    if (ms < 0)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.0f ms", ms);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ui::selectUiLanguage();
    std::string markdown;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--markdown")
            markdown = argv[i + 1];
    const int pollSeconds = bench::envInt("BENCH_HOLD_POLL_SECONDS", 5);

    const std::filesystem::path portsDir =
        std::filesystem::temp_directory_path() / ("bench-hold-" + std::to_string(getpid()));
    std::filesystem::create_directories(portsDir);
    setenv("PELIMORVANT_PORTS", portsDir.c_str(), 1);
    serial::resetPortMapping();

    std::ostringstream out;
    out << "## The window's thread, held\n\n"
        << "`bench_window_hold`: the window offscreen against the simulator (paced at 115200 baud, in the same "
           "process), asked by a probe thread every "
        << PROBE_PERIOD_MS
        << " ms for an answer (a posted event, as an accessibility client's request arrives); each cell is how "
           "long the answers waited, 99th percentile / longest, in ms, while the window connects, polls ("
        << pollSeconds
        << " s at 10 Hz, every amplitude asked for), reads the settings, sends, saves (each followed by its "
           "pause) and exits. *Worker* is the window as built, *synchronous* the design it replaced: the same "
           "session operations run on the window's thread. *Exit* is the time from Exit to a closed port, "
           "*Exit connecting* from an Exit pressed 300 ms into a connection.\n\n"
        << "| device or link | window | connect | polling | read | Send | Save | Exit | Exit connecting |\n"
        << "|---|---|---|---|---|---|---|---|---|\n";
    bool met = true;
    for (const Case& c : cases()) {
        for (const bool worker : {true, false}) {
            std::fprintf(stderr, "bench: window hold, %s, %s ...\n", c.name, worker ? "worker" : "synchronous");
            const Figures f = runCase(c, worker, portsDir.string(), pollSeconds);
            auto d = [&](const char* phase) {
                const auto it = f.delays.find(phase);
                return it == f.delays.end() ? std::vector<double>{} : it->second;
            };
            out << "| " << c.name << " | " << (worker ? "worker" : "synchronous") << " | ";
            if (!f.ok) {
                out << "failed | | | | | | |\n";
                met = met && !worker;
                continue;
            }
            out << cell(d("connect")) << " | " << cell(d("poll")) << " | " << cell(d("read")) << " | "
                << cell(d("send")) << " | " << cell(d("save")) << " | " << msCell(f.exitMs) << " | "
                << msCell(f.exitWhileConnectingMs) << " |\n";
            if (worker) {
                for (const auto& [phase, delays] : f.delays) {
                    if (percentile(delays, 0.99) > 20 || *std::max_element(delays.begin(), delays.end()) > 100)
                        met = false;
                }
                if (f.exitWhileConnectingMs > 500)
                    met = false;
            }
        }
    }
    out << "\nGoal for the worker: at most 20 ms at the 99th percentile and never over 100 ms in every case, "
           "and Exit while connecting within 500 ms: "
        << (met ? "met" : "**missed**") << ".\n";
    std::filesystem::remove_all(portsDir);
    std::printf("%s", out.str().c_str());
    if (!markdown.empty())
        std::ofstream(markdown) << out.str();
    return met ? 0 : 3;
}
