// A second program for the exclusive-access tests, run as a separate process (and as an unprivileged
// user under setpriv):
//   fault_port_holder open PATH   opens PATH through the serial link; prints and exits with the
//                                 OpenError value (0: opened)
//   fault_port_holder hold PATH   opens PATH, prints "held" and keeps it until killed
// A third argument names the folder of lock files to use (the test's own) instead of /run/lock.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "serial/linux/lock_files.h"
#include "serial/serial_port.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4 || (std::strcmp(argv[1], "open") != 0 && std::strcmp(argv[1], "hold") != 0)) {
        std::fprintf(stderr, "usage: fault_port_holder open|hold PATH [LOCKDIR]\n");
        return 100;
    }
    if (argc == 4)
        serial::os::setLockDirectory(argv[3]);
    serial::SerialPort port;
    const bool opened = port.OpenDevice(argv[2]);
    std::printf("%s\n",
                opened ? (argv[1][0] == 'h' ? "held" : "opened") : serial::describe(port.lastOpenError()));
    std::fflush(stdout);
    if (!opened)
        return static_cast<int>(port.lastOpenError());
    if (argv[1][0] == 'h') {
        for (;;) pause();
    }
    return 0;
}
