/*
 * One thread polls the pseudo-terminal's master end and an eventfd. Bytes it reads are first
 * logged under the mutex, which lets received() wake, then cut at CRs into lines for answer(). The
 * script is looked up before the interpreter, so a scripted command never changes the model. The
 * destructor signals the eventfd and joins the thread before any descriptor is closed.
 */
#include "scripted_device.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace testsupport {

ScriptedDevice::ScriptedDevice(const sim::DeviceModel& model, Script script)
    : m_model(model), m_script(std::move(script)) {
    if (!sim::openPty(m_pty))
        return;
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0) {
        sim::closePty(m_pty);
        return;
    }
    // Stays false on both early returns, so the destructor neither joins a thread nor closes the
    // pair again.
    m_started = true;
    m_thread = std::thread([this] { serve(); });
}

ScriptedDevice::~ScriptedDevice() {
    if (m_started) {
        const std::uint64_t one = 1;
        (void)::write(m_wakeFd, &one, sizeof one);
        m_thread.join();
        sim::closePty(m_pty);
    }
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

std::string ScriptedDevice::received(std::size_t bytes, int timeoutMs) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                       [&] { return m_received.size() >= bytes; });
    return m_received;
}

void ScriptedDevice::serve() {
    // Lives across reads, because one read may end in the middle of a command.
    std::string line;
    for (;;) {
        pollfd fds[2] = {{m_pty.master, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents & POLLIN)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        char buf[256];
        const ssize_t n = ::read(m_pty.master, buf, sizeof buf);
        if (n <= 0)
            continue;
        {
            std::lock_guard lock(m_mutex);
            m_received.append(buf, static_cast<std::size_t>(n));
        }
        m_changed.notify_all();
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] != '\r') {
                line.push_back(buf[i]);
                continue;
            }
            answer(line);
            line.clear();
        }
    }
}

void ScriptedDevice::answer(const std::string& line) {
    std::string reply;
    const auto scripted = m_script.find(line);
    // An entry holding nullopt means silence; a command without an entry goes to the interpreter.
    if (scripted != m_script.end()) {
        if (!scripted->second)
            return;
        reply = *scripted->second;
    } else {
        bool save = false;
        if (!sim::handleCommand(m_model, line, reply, save))
            return;
    }
    reply += '\r';
    (void)::write(m_pty.master, reply.data(), reply.size());
}

}  // namespace testsupport
