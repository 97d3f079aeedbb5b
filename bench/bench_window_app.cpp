// The window program as bench_run measures it: started like pelimorvant-config (application object,
// language, dialog, OnInitDialog, shown), it prints "shown_ns" when the window is first exposed. With
// BENCH_SYNC=1 the window is the design it replaced, its session on the window's thread
// (bench_windows.h). With
// BENCH_POLL_SECONDS > 0 it then connects through its own port list to COMn (BENCH_COM) as a user would,
// lets the dialog's timer poll for that long (after BENCH_WARMUP_MS) and prints its CPU time and peak
// resident memory.
#include <sys/resource.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "ui/texts.h"

#include "bench/bench_process.h"
#include "bench/bench_windows.h"

namespace {

using bench::envInt;
using bench::statusKb;

long long monotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

long cpuMicros() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000000L + ru.ru_utime.tv_usec + ru.ru_stime.tv_usec;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ui::selectUiLanguage();
    const int comNumber = envInt("BENCH_COM", 3);
    std::unique_ptr<bench::Window> window;
    if (envInt("BENCH_SYNC", 0) != 0)
        window = std::make_unique<bench::SyncWindow>(comNumber);
    else
        window = std::make_unique<bench::WorkerWindow>(comNumber);
    if (!QTest::qWaitForWindowExposed(window->widget()))
        return 1;
    std::printf("shown_ns %lld\n", monotonicNs());
    std::fflush(stdout);

    const int pollSeconds = envInt("BENCH_POLL_SECONDS", 0);
    if (pollSeconds <= 0)
        return 0;
    window->connect();
    // The window connects in the background; it is connected once its first read has landed.
    const auto connectBy = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!window->connected() && std::chrono::steady_clock::now() < connectBy)
        app.processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!window->connected())
        return 1;

    // With BENCH_WARMUP_MS, the measurement begins that long after the connection (the start-up pause,
    // and time for the device to change as the benchmark wants it).
    if (const int warmupMs = envInt("BENCH_WARMUP_MS", 0); warmupMs > 0) {
        QTimer::singleShot(warmupMs, &app, &QApplication::quit);
        app.exec();
    }
    const long cpu0 = cpuMicros();
    const long long t0 = monotonicNs();
    QTimer::singleShot(pollSeconds * 1000, &app, &QApplication::quit);
    app.exec();
    const long cpu = cpuMicros() - cpu0;
    const long long wall = (monotonicNs() - t0) / 1000;
    std::printf("cpu_us %ld\nwall_us %lld\nrss_kb %ld\n", cpu, wall, statusKb("VmHWM:"));
    window->exit();
    return 0;
}
