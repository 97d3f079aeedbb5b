// ui_window_screenshot PATH: saves a picture of the main window connected to the simulated device
// (the one in docs/main-window.png). Offscreen unless QT_QPA_PLATFORM says otherwise.
#include <QApplication>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "serial/ports.h"
#include "serial/serial_port.h"
#include "sim/simulator.h"
#include "ui/control_ids.h"
#include "ui/qt/main_window.h"
#include "ui/texts.h"

namespace {

// Passed to each waitIdle call in settle. The loop there repeats until nothing is in flight, so
// this does not bound the whole wait.
constexpr int SETTLE_STEP_MS = 100;
constexpr int COM_NUMBER = 3;
constexpr int PAUSED_TICKS = device::PAUSE_TICKS_AT_START;

// A device in the middle of work: two encoders referenced, amplitudes in each colour band.
void demoModel(sim::DeviceModel& model) {
    const double positions[3] = {152.375, -48.2, 7.05};
    const int amplitudes[3] = {62, 34, 91};
    for (int axis = 0; axis < 3; ++axis) {
        model.axis[axis].position = positions[axis];
        model.axis[axis].amplitude = amplitudes[axis];
    }
    model.axis[0].encRefStatus = 1;
    model.axis[1].swRefStatus = 1;
    model.axis[2].encType = 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before the QApplication is built, since Qt chooses its platform plugin there.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc != 2) {
        std::fprintf(stderr, "usage: ui_window_screenshot PATH.png\n");
        return 2;
    }
    QApplication app(argc, argv);
    ui::selectUiLanguage();

    // mkdtemp writes the real name over the six X characters, so this must be a writable array and
    // not a pointer to a literal.
    char dirTemplate[] = "/tmp/peli-shot-XXXXXX";
    if (mkdtemp(dirTemplate) == nullptr)
        return 1;
    const std::string portsDir = dirTemplate;
    // The program's port lookup and the simulator's options get the same directory, so both work
    // on the same COM entry.
    setenv(serial::PORTS_DIR_ENV, portsDir.c_str(), 1);

    sim::Options options;
    options.portsDir = portsDir;
    options.comNumber = COM_NUMBER;
    options.movePositions = false;
    sim::Simulator device(options);
    if (!device.start())
        return 1;
    device.update(demoModel);

    // Stays 1 until the picture is written, so a failed save still runs the whole cleanup and then
    // reports failure.
    int status = 1;
    {
        serial::SerialPort link;
        device::DeviceState state;
        ui::MainWindow dialog(link, state);
        dialog.OnInitDialog();
        dialog.show();
        // The window's device work runs on its worker; its results are taken here as they come.
        auto settle = [&dialog] {
            // Both flags are tested again after each drain, so work started by a drained result is
            // waited for too.
            while (dialog.operationInFlight() || dialog.tickInFlight()) {
                dialog.sessionWorker().waitIdle(SETTLE_STEP_MS);
                dialog.drainSessionResults();
            }
        };
        const std::string name = "COM" + std::to_string(COM_NUMBER);
        for (int i = 0; i < dialog.controls().comboCount(ui::id::PORT_LIST); ++i) {
            if (dialog.controls().comboItem(ui::id::PORT_LIST, i) == name)
                dialog.controls().comboSelect(ui::id::PORT_LIST, i);
        }
        dialog.OnSelectComPort();
        settle();
        for (device::AxisIndex axis : {device::AXIS_X, device::AXIS_Y}) {
            dialog.controls().setChecked(ui::id::AMP_CHECK[axis], true);
            dialog.OnAmplitude(axis);
        }
        // Runs one tick more than the pause: with 12 quiet ticks this makes 13, and the last one
        // polls the values to be shown.
        for (int tick = 0; tick <= PAUSED_TICKS; ++tick) {
            dialog.OnTimer(ui::id::POLL_TIMER_ID);
            settle();
        }
        QApplication::processEvents();
        if (dialog.grab().save(QString::fromLocal8Bit(argv[1])))
            status = 0;
        dialog.OnExit();
    }
    device.stop();
    std::error_code ignored;
    // The overload with an error code does not throw for a file system error, so a failed cleanup
    // leaves the exit status alone.
    std::filesystem::remove_all(portsDir, ignored);
    return status;
}
