// The Linux side of the serial link (os_port.h): a tty taken for exclusive raw use with termios, flock,
// TIOCEXCL and a lock file, and the few calls on its descriptor that the link logic needs; or a network
// port (net_port.h), to which every call is handed.
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <system_error>

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "serial/linux/lock_files.h"
#include "serial/linux/open_errno.h"
#include "serial/linux/waits.h"
#include "serial/net_address.h"
#include "serial/net_port.h"
#include "serial/os_port.h"

namespace serial::os {

struct Port {
    int fd = -1;
    net::NetPortHandle net;  // set for a network port, whose calls go there; fd is then -1
    // What the open changed on the port and took from it, so that the close leaves the port as found.
    bool settingsSaved = false;
    termios settings{};
    bool lowLatencySwitchedOn = false;
    bool exclusiveSet = false;
    HeldLock lock;
};

namespace {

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
// without the flag, and pseudo-terminals, refuse the call; that is fine. True when the flag was off and
// is on now, so that the close can switch it off again.
bool requestLowLatency(int fd) {
    serial_struct ss{};
    if (ioctl(fd, TIOCGSERIAL, &ss) != 0 || (ss.flags & ASYNC_LOW_LATENCY) != 0)
        return false;
    ss.flags |= ASYNC_LOW_LATENCY;
    return ioctl(fd, TIOCSSERIAL, &ss) == 0;
}

void restoreLowLatency(int fd) {
    serial_struct ss{};
    if (ioctl(fd, TIOCGSERIAL, &ss) == 0 && (ss.flags & ASYNC_LOW_LATENCY) != 0) {
        ss.flags &= ~ASYNC_LOW_LATENCY;
        (void)ioctl(fd, TIOCSSERIAL, &ss);
    }
}

// Waits (sleeping) until the driver has sent what is queued, or CLOSE_DRAIN_MS have passed. tcdrain
// would wait without bound on a line whose output is stalled.
void drainOutput(int fd) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(CLOSE_DRAIN_MS);
    int queued = 0;
    while (ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0 && Clock::now() < deadline) {
        (void)poll(nullptr, 0, 1);
    }
}

// Gives back everything the open took, in the reverse order, and closes (which also drops the flock).
void giveBack(Port& port) {
    if (port.lowLatencySwitchedOn)
        restoreLowLatency(port.fd);
    if (port.settingsSaved)
        (void)tcsetattr(port.fd, TCSANOW, &port.settings);
    releaseLock(port.lock);
    if (port.exclusiveSet)
        (void)ioctl(port.fd, TIOCNXCL);
    (void)::close(port.fd);
    port.fd = -1;
}

OpenResult fail(std::unique_ptr<Port> port, OpenError error, int err, int lockOwner = 0) {
    if (port && port->fd >= 0)
        giveBack(*port);
    return OpenResult{nullptr, OpenFailure{error, err, lockOwner, {}}};
}

}  // namespace

void PortCloser::operator()(Port* port) const noexcept {
    if (port == nullptr)
        return;
    if (port->fd >= 0) {
        drainOutput(port->fd);
        // The exclusive flag belongs to the tty, not to this descriptor: it stays set while another
        // descriptor (a simulator's own end of a pseudo-terminal) keeps the tty open, and would then
        // refuse our own next open as an unprivileged user.
        port->exclusiveSet = true;
        giveBack(*port);
    }
    delete port;
}

OpenResult openExclusive(const std::string& path, Waker* waker) {
    auto port = std::make_unique<Port>();
    if (isNetworkAddress(path)) {
        net::NetOpen opened = net::open(path, waker);
        if (!opened.port)
            return OpenResult{nullptr, opened.failure};
        port->net = std::move(opened.port);
        return OpenResult{PortHandle(port.release()), OpenFailure{}};
    }
    port->fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (port->fd < 0) {
        const int err = errno;
        return fail(nullptr, detail::causeOfOpenErrno(err), err);
    }
    const int fd = port->fd;

    termios t{};
    if (tcgetattr(fd, &t) != 0) {
        const int err = errno;
        return fail(std::move(port), detail::causeOfAttributeErrno(err), err);
    }

    // TIOCEXCL alone does not stop root; the flock does (also a second open in this same process, since
    // the lock belongs to the open file description). Take the lock first, so that TIOCEXCL is only
    // ever set (and cleared again) by the holder of the lock.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        return fail(std::move(port), err == EWOULDBLOCK ? OpenError::Busy : OpenError::System, err);
    }
    // Terminal and modem programs do not flock; they leave a lock file.
    int owner = 0;
    if (takeLock(path.c_str(), port->lock, owner) == LockOutcome::HeldByOther)
        return fail(std::move(port), OpenError::Busy, EBUSY, owner);
    port->exclusiveSet = ioctl(fd, TIOCEXCL) == 0;

    port->settings = t;
    port->settingsSaved = true;
    makeRaw(t);
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        const int err = errno;
        return fail(std::move(port), OpenError::LineSettings, err);
    }
    // tcsetattr succeeds when any part of the change took; check the parts we rely on.
    termios back{};
    if (tcgetattr(fd, &back) != 0 || !settingsTookEffect(back))
        return fail(std::move(port), OpenError::LineSettings, EINVAL);

    const int rts = TIOCM_RTS;
    (void)ioctl(fd, TIOCMBIC, &rts);  // RTS inactive; ENOTTY on a pseudo-terminal
    port->lowLatencySwitchedOn = requestLowLatency(fd);

    // Whatever arrived before the line settings took effect was read with the wrong settings.
    (void)tcflush(fd, TCIFLUSH);
    return OpenResult{PortHandle(port.release()), OpenFailure{}};
}

void close(PortHandle& port) {
    port.reset();
}

void releaseLockFile(Port& port) {
    releaseLock(port.lock);
}

IoResult readSome(Port& port, unsigned char* buf, std::size_t size) {
    if (port.net)
        return net::readSome(*port.net, buf, size);
    const int fd = port.fd;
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

IoResult writeSome(Port& port, const char* data, std::size_t size) {
    if (port.net)
        return net::writeSome(*port.net, data, size);
    const int fd = port.fd;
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

struct Waker {
    int fd = -1;
};

void WakerDeleter::operator()(Waker* waker) const noexcept {
    if (waker != nullptr && waker->fd >= 0)
        (void)::close(waker->fd);
    delete waker;
}

WakerHandle makeWaker() {
    const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return WakerHandle(new Waker{fd});
}

void raise(Waker& waker) {
    const std::uint64_t one = 1;
    // A counter already at its maximum is raised anyway; nothing else can fail on an eventfd.
    (void)!::write(waker.fd, &one, sizeof one);
}

void lower(Waker& waker) {
    std::uint64_t count = 0;
    (void)!::read(waker.fd, &count, sizeof count);
}

namespace detail {

int pollWithWaker(int fd, short events, int timeoutMs, Waker* waker, short& revents, bool& woken) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    pollfd p[2] = {{fd, events, 0}, {waker != nullptr ? waker->fd : -1, POLLIN, 0}};
    const nfds_t count = waker != nullptr ? 2 : 1;
    int wait = timeoutMs < 0 ? 0 : timeoutMs;
    for (;;) {
        const int r = poll(p, count, wait);
        if (r >= 0 || errno != EINTR) {
            revents = r > 0 ? p[0].revents : 0;
            woken = r > 0 && count == 2 && p[1].revents != 0;
            return r;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return 0;
        wait = static_cast<int>(left);
    }
}

int wakerDescriptor(Waker& waker) {
    return waker.fd;
}

}  // namespace detail

Readiness waitFor(Port& port, Direction direction, int timeoutMs, Waker* waker) {
    if (port.net)
        return net::waitFor(*port.net, direction, timeoutMs, waker);
    const short wanted = direction == Direction::Input ? POLLIN : POLLOUT;
    short revents = 0;
    bool woken = false;
    const int r = detail::pollWithWaker(port.fd, wanted, timeoutMs, waker, revents, woken);
    if (r < 0)
        return Readiness{false, true, false};
    return Readiness{(revents & wanted) != 0, (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0, woken};
}

std::string systemErrorText(int systemError) {
    return std::system_category().message(systemError);
}

}  // namespace serial::os
