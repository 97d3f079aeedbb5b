// pelimorvant-config: the main window on the process's serial link, run modally until Exit, Esc or the
// close box. The command line carries nothing of ours; Qt takes its own options from it.
#include <QApplication>

#include "device/settings.h"
#include "serial/serial_port.h"
#include "ui/qt/dialog_layer.h"
#include "ui/qt/main_window.h"
#include "ui/texts.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
#ifdef NDEBUG
    // A control operation of the wrong kind stops debug builds and the tests; a user's window goes on.
    ui::setControlMisuseFatal(false);
#endif
    // The QApplication constructor has switched the process to the user's locale; choose the language
    // and put numbers back to the period before anything is formatted or parsed.
    ui::selectUiLanguage();
    static device::DeviceState deviceState;  // lives as long as the process, like the link
    ui::MainWindow dialog(serial::link(), deviceState);
    dialog.OnInitDialog();
    dialog.exec();
    // The dialog's result is not looked at; the link's teardown closes a port still open.
    return 0;
}
