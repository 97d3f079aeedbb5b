#include "serial/tty_linux.h"

#include <cerrno>
#include <chrono>

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace serial::tty {
namespace {

OpenError classifyOpenErrno(int err) {
    switch (err) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOTDIR:
        return OpenError::NoSuchPort;
    case EACCES:
    case EPERM:
        return OpenError::PermissionDenied;
    case EBUSY:  // TIOCEXCL set by another holder (does not stop root)
        return OpenError::Busy;
    case EISDIR:
        return OpenError::NotSerial;
    default:
        return OpenError::System;
    }
}

// Raw 8N1 at 115200: no echo, no line editing, no CR/LF translation, no flow control in either form,
// receiver on, modem-control lines ignored. Everything else stays as the port reported it.
void makeRaw(termios& t) {
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                                        IXOFF | IXANY | INPCK);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    // VMIN 1 / VTIME 0: with O_NONBLOCK an empty queue reads as EAGAIN. With VMIN 0 it would read as 0,
    // which could not be told apart from the end of file that marks a hang-up.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, B115200);
    cfsetospeed(&t, B115200);
}

bool settingsTookEffect(const termios& t) {
    const tcflag_t frame = CSIZE | PARENB | CSTOPB | CRTSCTS;
    return cfgetispeed(&t) == B115200 && cfgetospeed(&t) == B115200 && (t.c_cflag & frame) == CS8 &&
           (t.c_lflag & (ICANON | ECHO)) == 0 && (t.c_iflag & (IXON | IXOFF | ICRNL | IGNCR)) == 0;
}

// USB adapters with a latency timer (FTDI) otherwise hold short replies back for up to 16 ms. Drivers
// without the flag, and pseudo-terminals, refuse the call; that is fine.
void requestLowLatency(int fd) {
    serial_struct ss{};
    if (ioctl(fd, TIOCGSERIAL, &ss) == 0 && (ss.flags & ASYNC_LOW_LATENCY) == 0) {
        ss.flags |= ASYNC_LOW_LATENCY;
        (void)ioctl(fd, TIOCSSERIAL, &ss);
    }
}

OpenResult fail(int fd, bool exclusiveSet, OpenError error, int err) {
    if (fd >= 0) {
        if (exclusiveSet)
            (void)ioctl(fd, TIOCNXCL);
        (void)close(fd);  // also drops the flock
    }
    return OpenResult{-1, error, err};
}

}  // namespace

OpenResult openRaw(const char* path) {
    const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        return fail(-1, false, classifyOpenErrno(err), err);
    }

    termios t{};
    if (tcgetattr(fd, &t) != 0) {
        const int err = errno;
        return fail(fd, false, err == ENOTTY || err == EINVAL ? OpenError::NotSerial : OpenError::System, err);
    }

    // TIOCEXCL alone does not stop root; the flock does (also a second open in this same process, since
    // the lock belongs to the open file description). Take the lock first, so that TIOCEXCL is only
    // ever set (and cleared again) by the holder of the lock.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        return fail(fd, false, err == EWOULDBLOCK ? OpenError::Busy : OpenError::System, err);
    }
    const bool exclusiveSet = ioctl(fd, TIOCEXCL) == 0;

    makeRaw(t);
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        const int err = errno;
        return fail(fd, exclusiveSet, OpenError::LineSettings, err);
    }
    // tcsetattr succeeds when any part of the change took; check the parts we rely on.
    termios back{};
    if (tcgetattr(fd, &back) != 0 || !settingsTookEffect(back))
        return fail(fd, exclusiveSet, OpenError::LineSettings, EINVAL);

    const int rts = TIOCM_RTS;
    (void)ioctl(fd, TIOCMBIC, &rts);  // RTS inactive; ENOTTY on a pseudo-terminal
    requestLowLatency(fd);

    // Whatever arrived before the line settings took effect was read with the wrong settings.
    (void)tcflush(fd, TCIFLUSH);
    return OpenResult{fd, OpenError::None, 0};
}

void closeRaw(int fd) {
    if (fd < 0)
        return;
    // The exclusive flag belongs to the tty, not to this descriptor: it stays set while another
    // descriptor (a simulator's own end of a pseudo-terminal) keeps the tty open, and would then refuse
    // our own next open as an unprivileged user.
    (void)ioctl(fd, TIOCNXCL);
    (void)close(fd);
}

IoResult readSome(int fd, unsigned char* buf, std::size_t size) {
    for (;;) {
        const ssize_t n = read(fd, buf, size);
        if (n > 0)
            return IoResult{Io::Ok, static_cast<std::size_t>(n)};
        if (n == 0)
            return IoResult{Io::Gone, 0};  // end of file: the tty was hung up
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return IoResult{Io::WouldBlock, 0};
        return IoResult{Io::Gone, 0};  // EIO after a hang-up; any other read error is as final
    }
}

IoResult writeSome(int fd, const char* data, std::size_t size) {
    for (;;) {
        const ssize_t n = write(fd, data, size);
        if (n >= 0)
            return IoResult{n > 0 ? Io::Ok : Io::WouldBlock, static_cast<std::size_t>(n)};
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return IoResult{Io::WouldBlock, 0};
        return IoResult{Io::Gone, 0};
    }
}

short waitFor(int fd, short events, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    pollfd p{fd, events, 0};
    int wait = timeoutMs < 0 ? 0 : timeoutMs;
    for (;;) {
        const int r = poll(&p, 1, wait);
        if (r > 0)
            return p.revents;
        if (r == 0)
            return 0;
        if (errno != EINTR)
            return POLLERR;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return 0;
        wait = static_cast<int>(left);
    }
}

bool isHangUpEvent(short revents) {
    return (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace serial::tty
