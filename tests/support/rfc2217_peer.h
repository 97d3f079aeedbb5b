#pragma once
// A small scripted server of the tests' own on the loopback address, for what ser2net cannot show: the
// IAC byte in both directions (the simulator never sends it), the exact negotiation the tool sends, and
// the quirks of other servers: answers padded with NUL bytes, no answer to SET-CONTROL, a Telnet server
// without RFC 2217, silence, a serial device that fails to open, a port in use, repeated DO TIMING-MARK.
// It can stand for the device too, answering each command line with a reply of the test's.
//
// One client at a time; a new connection replaces the one before (and is counted). Runs on a thread of
// its own.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class Rfc2217Peer {
  public:
    enum class Behaviour {
        Serve,            // takes COM-PORT-OPTION and confirms each setting with its value
        PadWithNul,       // as Serve, but every answer's value is followed by two NUL bytes
        NoControlAnswer,  // as Serve, but SET-CONTROL is never answered
        RefuseComPort,    // a plain Telnet server: BINARY and SGA taken, COM-PORT-OPTION refused (DONT)
        Silent,           // accepts the connection and never says a word
        DeviceMissing,    // says its serial device failed to open, and closes (as ser2net does)
        InUse,            // says its port is in use, and closes (as ser2net does)
        TimingMarks,      // as Serve, and asks DO TIMING-MARK at once and again after each answer
    };
    // The DO TIMING-MARK a TimingMarks server asks, answers included.
    static constexpr int TIMING_MARKS = 5;

    explicit Rfc2217Peer(Behaviour behaviour = Behaviour::Serve);
    ~Rfc2217Peer();
    Rfc2217Peer(const Rfc2217Peer&) = delete;
    Rfc2217Peer& operator=(const Rfc2217Peer&) = delete;

    std::string address() const;     // "rfc2217://127.0.0.1:PORT"
    std::string rawAddress() const;  // "tcp://127.0.0.1:PORT"
    // Every byte the clients sent, as it came over the wire.
    std::string wire() const;
    // The clients' data bytes: Telnet commands taken out, doubled IAC undoubled.
    std::string data() const;
    // Connections accepted so far.
    int connections() const { return m_connections.load(); }
    // When each of them was accepted, in order.
    std::vector<std::chrono::steady_clock::time_point> acceptTimes() const;
    // Answers (WONT) to DO TIMING-MARK so far.
    int timingMarkAnswers() const;
    // Sends `bytes` to the client as they are (a test writes its own Telnet commands and doubling).
    void send(const std::string& bytes);
    // From now on answers every data line of the client (up to its CR) with `reply`, as a device would.
    void answerLines(const std::string& reply);
    // Closes the client's connection, as a server that is stopped or kicks its client does.
    void dropClient();
    // How the server behaves from the next connection on.
    void setBehaviour(Behaviour behaviour);
    // Waits until the clients' data holds `count` bytes; false after WAIT_MS.
    bool waitForData(std::size_t count) const;

  private:
    void run();
    void accepted();
    void take(unsigned char c);
    void option(unsigned char verb, unsigned char opt);
    void subnegotiation();
    void sendLocked(const std::string& bytes);

    std::atomic<Behaviour> m_behaviour;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<int> m_client{-1};
    std::atomic<int> m_connections{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_drop{false};
    mutable std::mutex m_mutex;
    std::string m_wire;
    std::string m_data;
    std::string m_reply;
    int m_timingMarkAnswers = 0;
    std::vector<std::chrono::steady_clock::time_point> m_acceptTimes;
    // Parser of the client's stream.
    int m_state = 0;
    unsigned char m_verb = 0;
    std::string m_sub;
    std::thread m_thread;
};

}  // namespace testsupport
