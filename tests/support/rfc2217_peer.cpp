/*
 * Plays a Telnet server with RFC 2217 on a loopback port and records what its client sends. One
 * thread runs run(), which accepts clients, stores the raw bytes and feeds them one by one to
 * take(); that parser separates data from commands and passes the commands to option() and
 * subnegotiation(), whose answers depend on m_behaviour. The test's thread calls the public
 * methods, so the texts, the counts and the sending are guarded by m_mutex, while flags and the
 * client's descriptor are atomic. Only the server's thread closes a client while it runs.
 */
#include "tests/support/rfc2217_peer.h"

#include <chrono>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {
namespace {

constexpr unsigned char IAC = 255, SB = 250, SE = 240, WILL = 251, WONT = 252, DO = 253, DONT = 254;
constexpr unsigned char BINARY = 0, SGA = 3, TIMING_MARK = 6, COM_PORT = 44;
// A confirmation carries the client's command plus SERVER_OFFSET: SET_CONTROL 5 is answered as
// 105, PURGE_DATA 12 as 112.
constexpr unsigned char SET_CONTROL = 5, PURGE_DATA = 12, SERVER_OFFSET = 100;
constexpr int WAIT_MS = 2000;

std::string command(unsigned char verb, unsigned char opt) {
    // Built from a list of chars, so a zero option byte (BINARY) stays in the string.
    return {static_cast<char>(IAC), static_cast<char>(verb), static_cast<char>(opt)};
}

}  // namespace

Rfc2217Peer::Rfc2217Peer(Behaviour behaviour) : m_behaviour(behaviour) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The address has port 0, so the kernel picks a free one, which getsockname() reads back.
    // m_port stays 0 if a step fails.
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(m_listen, 4) == 0 &&
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        m_port = ntohs(address.sin_port);
    // Listening has begun by now, so a client that connects before the first accept waits in the
    // backlog.
    m_thread = std::thread([this] { run(); });
}

Rfc2217Peer::~Rfc2217Peer() {
    // The thread polls the descriptors, so it must be over before they are closed; it sees m_stop
    // after a poll of 10 ms at most.
    m_stop = true;
    m_thread.join();
    if (m_client >= 0)
        ::close(m_client);
    ::close(m_listen);
}

std::string Rfc2217Peer::address() const {
    return "rfc2217://127.0.0.1:" + std::to_string(m_port);
}

std::string Rfc2217Peer::rawAddress() const {
    return "tcp://127.0.0.1:" + std::to_string(m_port);
}

std::string Rfc2217Peer::wire() const {
    std::lock_guard lock(m_mutex);
    return m_wire;
}

std::string Rfc2217Peer::data() const {
    std::lock_guard lock(m_mutex);
    return m_data;
}

int Rfc2217Peer::timingMarkAnswers() const {
    std::lock_guard lock(m_mutex);
    return m_timingMarkAnswers;
}

void Rfc2217Peer::send(const std::string& bytes) {
    // The lock keeps these bytes from mixing with a reply that the server's thread is sending.
    std::lock_guard lock(m_mutex);
    sendLocked(bytes);
}

void Rfc2217Peer::answerLines(const std::string& reply) {
    std::lock_guard lock(m_mutex);
    // An empty reply turns the answers off.
    m_reply = reply;
}

void Rfc2217Peer::dropClient() {
    // The server's thread closes it: it may be waiting on that descriptor now.
    m_drop = true;
    while (m_drop) ::usleep(1000);
}

void Rfc2217Peer::setBehaviour(Behaviour behaviour) {
    m_behaviour = behaviour;
}

bool Rfc2217Peer::waitForData(std::size_t count) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
    // data() takes and releases the lock on each pass, so the server's thread can append in
    // between. The count spans all connections, since m_data is not cleared for a new client.
    while (data().size() < count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        ::usleep(1000);
    }
    return true;
}

void Rfc2217Peer::sendLocked(const std::string& bytes) {
    if (m_client >= 0)
        (void)!::send(m_client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

void Rfc2217Peer::run() {
    while (!m_stop) {
        if (m_drop) {
            std::lock_guard lock(m_mutex);
            if (m_client >= 0)
                ::close(m_client);
            m_client = -1;
            m_drop = false;
        }
        // The short timeout lets the loop notice m_stop and m_drop while no bytes arrive.
        pollfd p[2] = {{m_listen, POLLIN, 0}, {m_client.load(), POLLIN, 0}};
        if (::poll(p, m_client >= 0 ? 2 : 1, 10) <= 0)
            continue;
        if (p[0].revents & POLLIN) {
            const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            std::lock_guard lock(m_mutex);
            if (m_client >= 0)
                ::close(m_client);
            m_client = client;
            m_acceptTimes.push_back(std::chrono::steady_clock::now());
            ++m_connections;
            // A command cut off with the previous connection must not swallow this client's first
            // bytes.
            m_state = 0;
            accepted();
            // p[1] was polled for the client before this one, so its events say nothing about the
            // new connection.
            continue;
        }
        // A hang-up or an error goes on to recv() too, whose result of 0 or less closes the
        // client.
        if (m_client < 0 || (p[1].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            continue;
        unsigned char buffer[256];
        const ssize_t n = ::recv(m_client, buffer, sizeof buffer, 0);
        std::lock_guard lock(m_mutex);
        if (n <= 0) {
            ::close(m_client);
            m_client = -1;
            continue;
        }
        m_wire.append(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(n));
        for (ssize_t i = 0; i < n; ++i) take(buffer[i]);
    }
}

// A new client, under the lock.
std::vector<std::chrono::steady_clock::time_point> Rfc2217Peer::acceptTimes() const {
    std::lock_guard lock(m_mutex);
    return m_acceptTimes;
}

void Rfc2217Peer::accepted() {
    const char* closingWords = nullptr;
    switch (m_behaviour) {
        case Behaviour::DeviceMissing:
            closingWords = "Device open failure: Value or file not found\r\n";
            break;
        case Behaviour::InUse:
            closingWords = "Port already in use\r\n";
            break;
        case Behaviour::TimingMarks:
            // The first of the TIMING_MARKS requests; option() sends the others as the answers
            // come in.
            sendLocked(command(DO, TIMING_MARK));
            return;
        default:
            return;
    }
    sendLocked(closingWords);
    ::close(m_client);
    m_client = -1;
}

// States: 0 data, 1 after IAC, 2 option byte, 3 in SB, 4 IAC in SB. Called under the lock.
void Rfc2217Peer::take(unsigned char c) {
    switch (m_state) {
        case 0:
            // A 255 in the data arrives doubled: 'A' 255 255 'B' passes through states 0, 1 and 0
            // and leaves 'A' 255 'B' in m_data.
            if (c == IAC) {
                m_state = 1;
                return;
            }
            m_data += static_cast<char>(c);
            // Each CR draws a reply, even on an empty line: "\r?pos\r" gets two.
            if (c == '\r' && !m_reply.empty())
                sendLocked(m_reply);
            return;
        case 1:
            if (c == IAC) {
                m_data += static_cast<char>(c);
                m_state = 0;
            } else if (c == SB) {
                m_sub.clear();
                m_state = 3;
            } else if (c >= WILL) {
                // One of 251 to 254, as 255 was handled above; the option byte follows.
                m_verb = c;
                m_state = 2;
            } else {
                // Other commands are taken as two bytes long, with no option byte.
                m_state = 0;
            }
            return;
        case 2:
            m_state = 0;
            option(m_verb, c);
            return;
        case 3:
            if (c == IAC)
                m_state = 4;
            else
                m_sub += static_cast<char>(c);
            return;
        default:
            // A doubled IAC is one value byte; any other byte, SE in a well-formed stream,
            // completes the subnegotiation.
            if (c == IAC) {
                m_sub += static_cast<char>(c);
                m_state = 3;
                return;
            }
            m_state = 0;
            subnegotiation();
            return;
    }
}

void Rfc2217Peer::option(unsigned char verb, unsigned char opt) {
    if (m_behaviour == Behaviour::Silent)
        return;
    if (verb == WONT && opt == TIMING_MARK) {
        ++m_timingMarkAnswers;
        // Answers 1 to 4 each draw another request, which with the one from accepted() makes 5;
        // the fifth draws none. The count is not reset for a new client.
        if (m_behaviour == Behaviour::TimingMarks && m_timingMarkAnswers < TIMING_MARKS)
            sendLocked(command(DO, TIMING_MARK));
        return;
    }
    // The client's offers of BINARY and SGA are taken both ways; COM-PORT-OPTION by an RFC 2217 server.
    if (opt == BINARY || opt == SGA) {
        if (verb == WILL)
            sendLocked(command(DO, opt));
        else if (verb == DO)
            sendLocked(command(WILL, opt));
    } else if (opt == COM_PORT && verb == WILL) {
        sendLocked(command(m_behaviour == Behaviour::RefuseComPort ? DONT : DO, COM_PORT));
    }
}

// m_sub: the option, the command, its value; each setting is confirmed with the command plus 100 and the
// same value (PURGE-DATA too), as the behaviour has it.
void Rfc2217Peer::subnegotiation() {
    if (m_sub.size() < 2 || static_cast<unsigned char>(m_sub[0]) != COM_PORT ||
        m_behaviour == Behaviour::Silent || m_behaviour == Behaviour::RefuseComPort)
        return;
    const auto cmd = static_cast<unsigned char>(m_sub[1]);
    if (cmd == SET_CONTROL && m_behaviour == Behaviour::NoControlAnswer)
        return;
    if (cmd > PURGE_DATA)
        return;
    // Setting 9600 baud, command 1 with the value 00 00 25 80 in hex, is confirmed as IAC SB 44
    // 101, the same four bytes, IAC SE.
    std::string reply{static_cast<char>(IAC), static_cast<char>(SB), static_cast<char>(COM_PORT),
                      static_cast<char>(cmd + SERVER_OFFSET)};
    std::string value = m_sub.substr(2);
    if (m_behaviour == Behaviour::PadWithNul)
        value += std::string(2, '\0');
    for (const char v : value) {
        reply += v;
        // m_sub holds the value undoubled, so a 255 is doubled again here; alone it would read as
        // the start of a command.
        if (static_cast<unsigned char>(v) == IAC)
            reply += v;
    }
    reply += static_cast<char>(IAC);
    reply += static_cast<char>(SE);
    sendLocked(reply);
}

}  // namespace testsupport
