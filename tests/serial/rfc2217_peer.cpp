/*
 * Accepts a client on a loopback port and runs what it sends through a byte-wise Telnet parser on
 * a background thread. The parser splits the stream into plain data and commands, and answers the
 * COM port option according to the chosen behaviour. Raw and decoded bytes are recorded under one
 * mutex, from which the test's thread takes copies. The client descriptor is atomic because send
 * uses it from the test's side while the background thread sets it.
 */
#include "rfc2217_peer.h"

#include <chrono>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace peli::test {
namespace {

constexpr unsigned char IAC = 255, SB = 250, SE = 240, WILL = 251, DO = 253, DONT = 254;
constexpr unsigned char COM_PORT = 44;
constexpr int WAIT_MS = 2000;

}  // namespace

// The port is left at 0, so the system picks a free one and getsockname reads it back. Listening
// starts before the thread does, so a client can connect as soon as the constructor returns.
Rfc2217Peer::Rfc2217Peer(Behaviour behaviour) : m_behaviour(behaviour) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(m_listen, 1) == 0 &&
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
}

Rfc2217Peer::~Rfc2217Peer() {
    m_stop = true;
    // The thread looks at m_stop at least every 10 ms while idle. Joining first keeps it from
    // using a descriptor that is already closed.
    m_thread.join();
    if (m_client >= 0)
        ::close(m_client);
    ::close(m_listen);
}

std::string Rfc2217Peer::address() const {
    return "rfc2217://127.0.0.1:" + std::to_string(m_port);
}

std::string Rfc2217Peer::wire() const {
    std::lock_guard lock(m_mutex);
    return m_wire;
}

std::string Rfc2217Peer::data() const {
    std::lock_guard lock(m_mutex);
    return m_data;
}

void Rfc2217Peer::send(const std::string& bytes) {
    // Without a client the bytes are dropped. MSG_NOSIGNAL turns a write to a departed client into
    // an error instead of a SIGPIPE that would end the test program.
    if (m_client >= 0)
        (void)!::send(m_client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

bool Rfc2217Peer::waitForData(std::size_t count) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
    // Each look takes the lock only inside data(), so the thread can add bytes between looks.
    // Decoded bytes count here, not Telnet commands.
    while (data().size() < count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        ::usleep(1000);
    }
    return true;
}

void Rfc2217Peer::run() {
    while (!m_stop) {
        // Once a client is there the listener is no longer polled, so a second connection is never
        // accepted.
        const int fd = m_client >= 0 ? m_client.load() : m_listen;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0)
            continue;
        if (m_client < 0) {
            m_client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            continue;
        }
        unsigned char buffer[256];
        const ssize_t n = ::recv(m_client, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        // Covers the whole chunk, so a reader never finds bytes in the wire record that the parser
        // has not yet been through.
        std::lock_guard lock(m_mutex);
        m_wire.append(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(n));
        for (ssize_t i = 0; i < n; ++i) take(buffer[i]);
    }
}

// States: 0 data, 1 after IAC, 2 option byte, 3 in SB, 4 IAC in SB. Called under the lock.
void Rfc2217Peer::take(unsigned char c) {
    // The state is kept between calls, so a command may be split across two reads.
    switch (m_state) {
        case 0:
            if (c == IAC)
                m_state = 1;
            else
                m_data += static_cast<char>(c);
            return;
        case 1:
            // The order of the tests matters: IAC is also >= WILL, so it is taken out first as a
            // doubled data byte. What then reaches state 2 is 251 to 254, the verbs followed by an
            // option byte; other commands end here.
            m_state = c == IAC ? 0 : c == SB ? 3 : c >= WILL ? 2 : 0;
            if (c == IAC)
                m_data += static_cast<char>(c);
            m_sub.clear();
            m_sub += static_cast<char>(c);  // the verb, for state 2
            return;
        case 2: {
            m_state = 0;
            // Only an offer of the COM port option gets an answer: 255 251 44 brings back 255 253
            // 44 when serving and 255 254 44 when refusing.
            if (c != COM_PORT || static_cast<unsigned char>(m_sub[0]) != WILL ||
                m_behaviour == Behaviour::Silent)
                return;
            const unsigned char answer = m_behaviour == Behaviour::Serve ? DO : DONT;
            const std::string reply{static_cast<char>(IAC), static_cast<char>(answer),
                                    static_cast<char>(COM_PORT)};
            (void)!::send(m_client, reply.data(), reply.size(), MSG_NOSIGNAL);
            return;
        }
        case 3:
            if (c == IAC)
                m_state = 4;
            else
                m_sub += static_cast<char>(c);
            return;
        default:
            // A doubled IAC inside the subnegotiation is one value byte; any other byte after IAC
            // ends it.
            if (c == IAC) {
                m_sub += static_cast<char>(c);
                m_state = 3;
                return;
            }
            m_state = 0;
            // m_sub: SB, option, command, value: confirmed with the command plus 100 and the same value.
            if (m_behaviour == Behaviour::Serve && m_sub.size() >= 3 &&
                static_cast<unsigned char>(m_sub[1]) == COM_PORT) {
                // For example 255 250 44 1 0 1 194 0 255 240 is answered with 255 250 44 101 0 1
                // 194 0 255 240.
                std::string reply{static_cast<char>(IAC), static_cast<char>(SB), static_cast<char>(COM_PORT),
                                  static_cast<char>(m_sub[2] + 100)};
                for (std::size_t i = 3; i < m_sub.size(); ++i) {
                    reply += m_sub[i];
                    // m_sub holds a 255 of the value once, so it is doubled again; the client
                    // would otherwise read it as the start of a command.
                    if (static_cast<unsigned char>(m_sub[i]) == IAC)
                        reply += m_sub[i];
                }
                reply += static_cast<char>(IAC);
                reply += static_cast<char>(SE);
                (void)!::send(m_client, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
            return;
    }
}

}  // namespace peli::test
