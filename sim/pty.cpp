/*
 * Creates and closes the pseudo-terminal pair; openPty works on local descriptors and fills the
 * caller's struct only once every step has succeeded, so a failure leaves it at its defaults.
 */
#include "sim/pty.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace sim {
namespace {

bool makeRaw(int fd) {
    termios tio {};
    if (tcgetattr(fd, &tio) != 0) return false;
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, B115200);
    cfsetospeed(&tio, B115200);
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

}  // namespace

bool openPty(PtyPair& pty) {
    pty = PtyPair {};
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return false;
    char name[128];
    int tty = -1;
    // The tty side can be opened only after unlockpt, and the chain stops at the first failure, so
    // errno still belongs to that step.
    const bool ok = grantpt(master) == 0 && unlockpt(master) == 0 && ptsname_r(master, name, sizeof name) == 0 &&
                    (tty = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)) >= 0 && makeRaw(tty) &&
                    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK) == 0;
    if (!ok) {
        // The close() calls below may overwrite errno.
        const int saved = errno;
        if (tty >= 0) ::close(tty);
        ::close(master);
        errno = saved;
        return false;
    }
    pty.master = master;
    pty.keptTty = tty;
    pty.ttyPath = name;
    return true;
}

void closePty(PtyPair& pty) {
    if (pty.keptTty >= 0) ::close(pty.keptTty);
    if (pty.master >= 0) ::close(pty.master);
    // With -1 stored, a second call closes nothing; ttyPath keeps its old value.
    pty.keptTty = -1;
    pty.master = -1;
}

}  // namespace sim
