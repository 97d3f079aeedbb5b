/*
 * Runs a real ser2net as a child process that offers a serial device on a loopback TCP port. The
 * constructor picks the port, writes a configuration into a temporary directory of its own and
 * calls start(), which forks the server and returns once the kernel lists the port as listening.
 * stop() ends and reaps the process but keeps port and directory, so start() can bring the server
 * back at the same address. m_pid is above 0 only while there is a child to reap.
 */
#include "tests/support/ser2net_fixture.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/sim_fixture.h"

namespace testsupport {
namespace {

// Debian installs it in /usr/sbin, which is not on every user's PATH.
std::string ser2netProgram() {
    // The first path that this user may execute wins.
    for (const char* path : {"/usr/sbin/ser2net", "/usr/bin/ser2net", "/usr/local/sbin/ser2net"}) {
        if (::access(path, X_OK) == 0)
            return path;
    }
    return "ser2net";
}

}  // namespace

// Binds to port 0 so that the kernel chooses, reads the number back and closes the socket, leaving
// the port for the server to bind. Returns 0 on failure, which start() refuses.
int freeTcpPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

// Looks in the kernel's socket table, so the check itself makes no connection to the server.
bool listening(int port, bool ipv6) {
    // Lines: "sl local_address rem_address st ...", addresses as hex "0100007F:0FA1" (::1 as four
    // 32-bit words in host order), state 0A = LISTEN.
    char wanted[64];
    std::snprintf(wanted, sizeof wanted, "%s:%04X", ipv6 ? "00000000000000000000000001000000" : "0100007F",
                  static_cast<unsigned>(port));
    std::ifstream table(ipv6 ? "/proc/net/tcp6" : "/proc/net/tcp");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        // The table's heading line needs no skipping: its fourth word is "st", not "0A".
        if (local == wanted && state == "0A")
            return true;
    }
    return false;
}

Ser2net::Ser2net(const std::string& ttyPath, Mode mode, bool ipv6, bool kickOldUser)
    : m_tcpPort(freeTcpPort()), m_mode(mode), m_ipv6(ipv6) {
    // mkdtemp() writes the final name over the X's, so this must be a modifiable array. If it
    // fails, m_dir stays empty and start() returns false.
    char pattern[] = "/tmp/peli-ser2net.XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return;
    m_dir = pattern;
    const char* telnet = mode == Mode::Rfc2217 ? "telnet(rfc2217)," : mode == Mode::Telnet ? "telnet," : "";
    const std::string accepter =
        std::string(telnet) + "tcp," + (ipv6 ? "::1," : "127.0.0.1,") + std::to_string(m_tcpPort);
    std::ofstream config(m_dir + "/ser2net.yaml");
    config << "%YAML 1.1\n---\n"
           << "connection: &device\n"
           << "    accepter: " << accepter << "\n"
           << "    enable: on\n"
           << (kickOldUser ? "    options:\n      kickolduser: true\n" : "") << "    connector: serialdev,"
           << ttyPath << ",115200n81,local\n";
    // Closing flushes the text to disk; the server started next would otherwise find an incomplete
    // file.
    config.close();
    start();
}

Ser2net::~Ser2net() {
    // The server must be gone before its files are removed, and rmdir() takes only an empty
    // directory.
    stop();
    if (!m_dir.empty()) {
        for (const char* name : {"/ser2net.yaml", "/ser2net.pid", "/ser2net.log"})
            std::remove((m_dir + name).c_str());
        ::rmdir(m_dir.c_str());
    }
}

bool Ser2net::start() {
    if (m_pid > 0)
        return true;
    if (m_dir.empty() || m_tcpPort == 0)
        return false;
    const std::string program = ser2netProgram();
    const std::string config = m_dir + "/ser2net.yaml";
    const std::string pidFile = m_dir + "/ser2net.pid";
    const std::string logFile = m_dir + "/ser2net.log";
    const pid_t pid = ::fork();
    if (pid == 0) {
        // -n: stay in the foreground, a child of the test; -d: messages to the error stream.
        std::FILE* log = std::freopen(logFile.c_str(), "a", stderr);
        (void)log;
        ::execl(program.c_str(), program.c_str(), "-n", "-d", "-c", config.c_str(), "-P", pidFile.c_str(),
                static_cast<char*>(nullptr));
        // Reached only when execl() fails. The message goes to the log, and the parent's waitpid()
        // below sees the child end.
        std::fprintf(stderr, "cannot run %s (scripts/setup installs ser2net)\n", program.c_str());
        ::_exit(127);
    }
    if (pid < 0)
        return false;
    m_pid = pid;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
    while (!listening(m_tcpPort, m_ipv6)) {
        int status = 0;
        // Without this check, a server that ends at once, on a bad configuration for instance,
        // would cost the whole WAIT_MS.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;  // it ended (its log says why): there is nothing left to stop
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            stop();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void Ser2net::stop() {
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
    // With WNOHANG, 0 means still running. A server that outlasts WAIT_MS after SIGTERM is killed,
    // and the blocking waitpid() then reaps it.
    while (::waitpid(m_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(m_pid, SIGKILL);
            (void)::waitpid(m_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Makes a second stop() do nothing and lets start() launch a new process.
    m_pid = -1;
}

std::string Ser2net::address() const {
    // Telnet mode also gets the rfc2217 scheme; only Raw is addressed as tcp.
    return std::string(m_mode == Mode::Raw ? "tcp://" : "rfc2217://") + (m_ipv6 ? "[::1]:" : "127.0.0.1:") +
           std::to_string(m_tcpPort);
}

std::string Ser2net::log() const {
    // The log is opened for appending, so this holds the messages of all starts so far; a log that
    // does not exist reads as empty.
    std::ifstream in(m_dir + "/ser2net.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace testsupport
