// pelimorvant-config on Windows: the main window on the process's serial link, run modally until Exit,
// Esc or the close box.
#include <windows.h>

#include "device/settings.h"
#include "serial/serial_port.h"
#include "ui/control_layer.h"
#include "ui/texts.h"
#include "ui/win32/win32_window.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
#ifdef NDEBUG
    // A control operation of the wrong kind stops debug builds and the tests; a user's window goes on.
    ui::setControlMisuseFatal(false);
#endif
    // The language from the user's locale, and numbers with a period whatever it says.
    ui::selectUiLanguage();
    static device::DeviceState deviceState;  // lives as long as the process, like the link
    ui::win32::MainWindow window(instance, serial::link(), deviceState);
    window.run();
    // The dialog's result is not looked at; the link's teardown closes a port still open.
    return 0;
}
