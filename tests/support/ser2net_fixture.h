#pragma once
// A real serial device server in front of a simulated device: ser2net (Debian's package) on the
// loopback address, at a TCP port that was free, serving the simulator's pseudo-terminal raw, with
// RFC 2217, or with plain Telnet (no RFC 2217: a server set up for the wrong kind of client); the old
// client kicked off by a new one where asked (kickolduser). A device path that does not exist gives a
// server whose serial device fails to open. The test owns the process: it is started here, stopped
// (SIGTERM) by stop() or at the end, and can be started again on the same TCP port (a server that comes
// back).
#include <sys/types.h>

#include <string>

namespace testsupport {

class Ser2net {
  public:
    enum class Mode { Raw, Rfc2217, Telnet };

    // Starts the server in front of `ttyPath`, on 127.0.0.1 or (ipv6) on ::1; started() tells whether
    // it listens. `kickOldUser`: a new client takes the port from the one that has it.
    Ser2net(const std::string& ttyPath, Mode mode, bool ipv6 = false, bool kickOldUser = false);
    ~Ser2net();
    Ser2net(const Ser2net&) = delete;
    Ser2net& operator=(const Ser2net&) = delete;

    // Starts it (again) and waits until it listens. False when it does not within WAIT_MS.
    bool start();
    // Ends it (SIGTERM) and waits for the end: its connections close as a server's do when it stops.
    void stop();
    bool started() const { return m_pid > 0; }

    int tcpPort() const { return m_tcpPort; }
    // "tcp://127.0.0.1:PORT", "rfc2217://127.0.0.1:PORT", "tcp://[::1]:PORT"; a Telnet server's as the
    // user would try it: "rfc2217://...".
    std::string address() const;
    // What the server wrote on its error stream so far (for failure messages).
    std::string log() const;

  private:
    std::string m_dir;  // configuration, pid file, log
    int m_tcpPort = 0;
    Mode m_mode;
    bool m_ipv6 = false;
    pid_t m_pid = -1;
};

// A TCP port of the loopback address that nothing listens on now.
int freeTcpPort();

// Whether something listens on 127.0.0.1:`port` (ipv6: on [::1]:`port`), read from /proc/net/tcp(6)
// without connecting: a connection would make the server open its serial port.
bool listening(int port, bool ipv6 = false);

}  // namespace testsupport
