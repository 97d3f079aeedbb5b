#pragma once
// A small RFC 2217 server of the tests' own on the loopback address, for what ser2net cannot show: the
// IAC byte in both directions (the simulator never sends it), the exact negotiation the tool sends, and
// servers that refuse the option or stay silent. One client; runs on a thread of its own.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace peli::test {

class Rfc2217Peer {
  public:
    enum class Behaviour {
        Serve,          // takes COM-PORT-OPTION and confirms each setting with its value
        RefuseComPort,  // answers WILL COM-PORT-OPTION with DONT
        Silent,         // accepts the connection and never says a word
    };
    explicit Rfc2217Peer(Behaviour behaviour = Behaviour::Serve);
    ~Rfc2217Peer();
    Rfc2217Peer(const Rfc2217Peer&) = delete;
    Rfc2217Peer& operator=(const Rfc2217Peer&) = delete;

    std::string address() const;  // "rfc2217://127.0.0.1:PORT"
    // Every byte the client sent, as it came over the wire.
    std::string wire() const;
    // The client's data bytes: Telnet commands taken out, doubled IAC undoubled.
    std::string data() const;
    // Sends `bytes` to the client as they are (a test writes its own Telnet commands and doubling).
    void send(const std::string& bytes);
    // Waits until the client's data holds `count` bytes; false after WAIT_MS.
    bool waitForData(std::size_t count) const;

  private:
    void run();
    void take(unsigned char c);

    Behaviour m_behaviour;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<int> m_client{-1};
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::string m_wire;
    std::string m_data;
    // Parser of the client's stream.
    int m_state = 0;
    std::string m_sub;
    std::thread m_thread;
};

}  // namespace peli::test
