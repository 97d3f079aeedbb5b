// The window program as bench_run measures it: started like pelimorvant-config (application object,
// language, dialog, OnInitDialog, shown), it prints "shown_ns" when the window is first exposed. With
// BENCH_POLL_SECONDS > 0 it then connects through its own port list to COMn (BENCH_COM) as a user would,
// lets the dialog's timer poll for that long and prints its CPU time and peak resident memory.
#include <sys/resource.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "device/settings.h"
#include "serial/serial_port.h"
#include "ui/control_ids.h"
#include "ui/main_dialog.h"
#include "ui/texts.h"

#include "bench/bench_process.h"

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
    static device::DeviceState deviceState;
    ui::CPelimorvantConfigurationDlg dialog(serial::link(), deviceState);
    dialog.OnInitDialog();
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog))
        return 1;
    std::printf("shown_ns %lld\n", monotonicNs());
    std::fflush(stdout);

    const int pollSeconds = envInt("BENCH_POLL_SECONDS", 0);
    if (pollSeconds <= 0)
        return 0;
    const QString port = QStringLiteral("COM%1").arg(envInt("BENCH_COM", 3));
    namespace id = ui::id;
    for (int i = 0; i < dialog.controls().comboCount(id::PORT_LIST); ++i) {
        if (dialog.controls().comboItem(id::PORT_LIST, i) == port)
            dialog.controls().comboSelect(id::PORT_LIST, i);
    }
    dialog.OnSelectComPort();
    if (!dialog.pollTimerRunning())
        return 1;

    const long cpu0 = cpuMicros();
    const long long t0 = monotonicNs();
    QTimer::singleShot(pollSeconds * 1000, &app, &QApplication::quit);
    app.exec();
    const long cpu = cpuMicros() - cpu0;
    const long long wall = (monotonicNs() - t0) / 1000;
    std::printf("cpu_us %ld\nwall_us %lld\nrss_kb %ld\n", cpu, wall, statusKb("VmHWM:"));
    dialog.OnExit();
    return 0;
}
