#pragma once
// The tool's side of the simulator's line, spoken through a bare descriptor: these tests check the
// device model itself, below any serial layer of the tool.
#include <chrono>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace simtest {

class RawTty {
public:
    explicit RawTty(const std::string& path) {
        m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios tio {};
        if (m_fd >= 0 && tcgetattr(m_fd, &tio) == 0) {
            cfmakeraw(&tio);
            tcsetattr(m_fd, TCSANOW, &tio);
        }
    }
    ~RawTty() { close(); }
    RawTty(const RawTty&) = delete;
    RawTty& operator=(const RawTty&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    void close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

    bool write(const std::string& bytes) {
        return ::write(m_fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

    // Reads until `done(bytes so far)` holds or the timeout passes; returns what came.
    template <typename Done>
    std::string readUntil(Done done, int timeoutMs) {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done(got)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0) break;
            pollfd p {m_fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            char buf[256];
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0) break;  // 0 after a hang-up
            got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }
    // Up to and including the first CR.
    std::string readLine(int timeoutMs = 2000) {
        return readUntil([](const std::string& s) { return s.find('\r') != std::string::npos; }, timeoutMs);
    }
    std::string readBytes(std::size_t count, int timeoutMs = 2000) {
        return readUntil([count](const std::string& s) { return s.size() >= count; }, timeoutMs);
    }
    // Everything that arrives within the window.
    std::string readFor(int ms) {
        return readUntil([](const std::string&) { return false; }, ms);
    }
    std::string ask(const std::string& command) {
        write(command);
        return readLine();
    }

private:
    int m_fd = -1;
};

}  // namespace simtest
