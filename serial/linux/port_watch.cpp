// inotify on the folders where serial devices appear. /dev itself gains and loses ttyUSB*/ttyACM*
// nodes; /dev/serial/by-id gains its links a moment later (and may itself come and go with the first
// and last adapter, so its watch is renewed when /dev reports "serial"). The file of remembered numbers
// is watched too: `ports --add` and `--forget` of another program change the ports as a plug does (its
// folder is watched, since the file is replaced whole; a folder not made yet is waited for in its
// parent). In the PELIMORVANT_PORTS mode that folder alone is watched. An eventfd wakes the thread for
// the end.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

#include "serial/os_files.h"
#include "serial/port_watch.h"
#include "serial/ports.h"

namespace serial {
namespace {

constexpr char DEV_DIR[] = "/dev";
constexpr char BY_ID_DIR[] = "/dev/serial/by-id";
constexpr char SERIAL_DIR[] = "/dev/serial";
constexpr uint32_t DIR_EVENTS =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF;
// The numbers file is written under another name and renamed into place; an editor may write it as it is.
constexpr uint32_t FILE_EVENTS = IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF;

// "dir/name" split at its last '/'.
std::pair<std::string, std::string> splitPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

using Clock = std::chrono::steady_clock;

}  // namespace

struct PortWatcher::Impl {
    std::function<void()> onChange;
    int inotifyFd = -1;
    int wakeFd = -1;
    int serialWatch = -1;
    int byIdWatch = -1;
    int memoryWatch = -1;        // the folder of the numbers file
    int memoryParentWatch = -1;  // its parent, while the folder does not exist
    std::string memoryDir;       // the folder of the numbers file, and the file's name in it
    std::string memoryName;
    std::string portsDir;
    std::thread thread;

    ~Impl() {
        if (thread.joinable()) {
            const uint64_t one = 1;
            [[maybe_unused]] const auto n = ::write(wakeFd, &one, sizeof one);
            thread.join();
        }
        if (inotifyFd >= 0)
            ::close(inotifyFd);
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

    // /dev/serial and /dev/serial/by-id exist only while an adapter with udev links is plugged in.
    void renewByIdWatch() {
        if (serialWatch < 0)
            serialWatch = inotify_add_watch(inotifyFd, SERIAL_DIR, DIR_EVENTS);
        byIdWatch = inotify_add_watch(inotifyFd, BY_ID_DIR, DIR_EVENTS);
    }

    void watchMemoryFile() {
        memoryWatch = inotify_add_watch(inotifyFd, memoryDir.c_str(), FILE_EVENTS);
        if (memoryWatch < 0 && memoryParentWatch < 0)
            memoryParentWatch =
                inotify_add_watch(inotifyFd, splitPath(memoryDir).first.c_str(), IN_CREATE | IN_MOVED_TO);
    }

    // The numbers file's folder or its parent reported `e`; true when the numbers may have changed.
    bool memoryEvent(const inotify_event& e, const std::string& name) {
        if (e.wd == memoryWatch) {
            if (e.mask & IN_IGNORED) {  // the folder went
                memoryWatch = -1;
                watchMemoryFile();
                return true;
            }
            return name == memoryName;
        }
        if (name == splitPath(memoryDir).second && memoryWatch < 0) {
            watchMemoryFile();
            return true;
        }
        return false;
    }

    // Reads what is pending; true when any of it may concern a port.
    bool drain() {
        alignas(inotify_event) char buffer[4096];
        bool relevant = false;
        for (;;) {
            const ssize_t n = ::read(inotifyFd, buffer, sizeof buffer);
            if (n <= 0)
                return relevant;  // EAGAIN: all read
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                const std::string name = e->len > 0 ? e->name : "";
                if (e->mask & IN_Q_OVERFLOW)
                    relevant = true;
                if (!portsDir.empty()) {
                    relevant = true;
                    continue;
                }
                if (!memoryDir.empty() && (e->wd == memoryWatch || e->wd == memoryParentWatch)) {
                    relevant = memoryEvent(*e, name) || relevant;
                    continue;
                }
                if (e->wd == byIdWatch || e->wd == serialWatch) {
                    relevant = true;
                    if (e->mask & (IN_CREATE | IN_MOVED_TO))
                        renewByIdWatch();
                } else if (name == "serial") {
                    serialWatch = -1;
                    renewByIdWatch();
                } else if (name.rfind("tty", 0) == 0) {
                    relevant = true;
                }
            }
        }
    }

    // Waits on both descriptors; false when the end was asked for.
    bool waitFor(int timeoutMs, bool& changed) {
        pollfd fds[2] = {{inotifyFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        int ready = -1;
        do {
            ready = ::poll(fds, 2, timeoutMs);
        } while (ready < 0 && errno == EINTR);
        if (ready < 0 || (fds[1].revents & POLLIN))
            return false;
        changed = (fds[0].revents & POLLIN) && drain();
        return true;
    }

    void run() {
        os::nameThisThread("port watch");
        for (;;) {
            bool changed = false;
            if (!waitFor(-1, changed))
                return;
            if (!changed)
                continue;
            // Let the burst settle, within the bound.
            const auto deadline = Clock::now() + std::chrono::milliseconds(PORT_CHANGE_MAX_DELAY_MS);
            for (;;) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                if (left.count() <= 0)
                    break;
                bool more = false;
                if (!waitFor(static_cast<int>(std::min<long>(left.count(), PORT_CHANGE_SETTLE_MS)), more))
                    return;
                if (!more)
                    break;
            }
            onChange();
        }
    }
};

PortWatcher::PortWatcher(std::function<void()> onChange) : m_impl(std::make_unique<Impl>()) {
    m_impl->onChange = std::move(onChange);
}

PortWatcher::~PortWatcher() = default;

bool PortWatcher::start() {
    Impl& m = *m_impl;
    if (m.thread.joinable())
        return true;
    m.inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    m.wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m.inotifyFd < 0 || m.wakeFd < 0)
        return false;
    m.portsDir = portsDirectory();
    if (!m.portsDir.empty()) {
        if (inotify_add_watch(m.inotifyFd, m.portsDir.c_str(), DIR_EVENTS) < 0)
            return false;
    } else {
        if (inotify_add_watch(m.inotifyFd, DEV_DIR, IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO) < 0)
            return false;
        m.renewByIdWatch();
        if (const std::string file = portMemoryFile(); !file.empty()) {
            std::tie(m.memoryDir, m.memoryName) = splitPath(file);
            m.watchMemoryFile();
        }
    }
    m.thread = std::thread([&m] { m.run(); });
    return true;
}

}  // namespace serial
