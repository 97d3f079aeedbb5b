// A network port: a TCP connection to a serial device server, raw or with RFC 2217's Telnet codec,
// over the platform's sockets (net_socket.h).
#include "serial/net_port.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "serial/net_address.h"
#include "serial/net_socket.h"
#include "serial/telnet_codec.h"

namespace serial::os::net {

struct NetPort {
    sock::SocketHandle socket;
    NetProtocol protocol = NetProtocol::Raw;
    telnet::Codec codec;
    // Telnet bytes not yet taken by the socket: answers to the server's negotiation, and the second
    // half of a doubled IAC whose first half went out. Sent before any data.
    std::string pending;
    std::string encoded;  // reused for each write, so that writing allocates nothing once warm
};

void NetPortDeleter::operator()(NetPort* port) const noexcept {
    delete port;
}

namespace {

using Clock = std::chrono::steady_clock;

// The server's words when it turns a connection away are kept for the message, this long at most.
constexpr std::size_t DETAIL_MAX_CHARS = 80;
// A resolution that outlives its wait is checked for the waker this often.
constexpr int RESOLVE_SLICE_MS = 20;

int msLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The resolver may block far longer than the open may take (a name server that does not answer): it
// runs on a thread of its own, which is left to finish alone when the time runs out or the waker is
// raised. The state it fills is shared, so that it outlives whichever side ends last.
sock::Resolved resolveWithin(const std::string& host, int port, Clock::time_point deadline, Waker* waker) {
    sock::Resolved numeric = sock::resolve(host, port, true);
    if (!numeric.endpoints.empty())
        return numeric;
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        sock::Resolved result;
    };
    auto shared = std::make_shared<Shared>();
    try {
        std::thread([shared, host, port] {
            sock::Resolved r = sock::resolve(host, port, false);
            std::lock_guard lock(shared->mutex);
            shared->result = std::move(r);
            shared->finished = true;
            shared->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return sock::resolve(host, port, false);  // no thread to be had: resolve here
    }
    std::unique_lock lock(shared->mutex);
    while (!shared->finished) {
        if (waker != nullptr && sock::raised(*waker))
            return sock::Resolved{{}, failureOf(OpenError::System)};
        const int left = msLeft(deadline);
        if (left <= 0)
            return sock::Resolved{{}, failureOf(OpenError::TimedOut)};
        shared->done.wait_for(lock, std::chrono::milliseconds(std::min(left, RESOLVE_SLICE_MS)));
    }
    return std::move(shared->result);
}

// Printable ASCII of what the server said, on one line.
void keepWords(std::string& words, const unsigned char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size && words.size() < DETAIL_MAX_CHARS; ++i) {
        const unsigned char c = bytes[i];
        if (c >= 0x20 && c < 0x7F)
            words += static_cast<char>(c);
        else if ((c == '\r' || c == '\n') && !words.empty() && words.back() != ' ')
            words += ' ';
    }
}

std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Sends what is pending, as far as the socket takes it now. False when the connection is gone.
bool flushPending(NetPort& port) {
    while (!port.pending.empty()) {
        const IoResult r = sock::send(*port.socket, port.pending.data(), port.pending.size());
        if (r.state == Io::Gone)
            return false;
        if (r.state == Io::WouldBlock)
            return true;
        port.pending.erase(0, r.bytes);
    }
    return true;
}

// Sends `bytes` whole within the deadline (the socket's buffer is empty this early: at once).
bool sendWhole(NetPort& port, const std::string& bytes, Clock::time_point deadline, Waker* waker) {
    port.pending += bytes;
    while (!port.pending.empty()) {
        if (!flushPending(port))
            return false;
        if (!port.pending.empty() &&
            !sock::wait(*port.socket, Direction::Output, msLeft(deadline), waker).ready)
            return false;
    }
    return true;
}

// Reads what the server sent during the opening; its data bytes are kept as words (they are the
// server's, or input from before the open, which the link drops anyway). Gone once the server closed.
Io readOpening(NetPort& port, std::string& words) {
    unsigned char buffer[256];
    for (;;) {
        const IoResult r = sock::receive(*port.socket, buffer, sizeof buffer);
        if (r.state != Io::Ok)
            return r.state;
        std::size_t data = r.bytes;
        if (port.protocol == NetProtocol::Rfc2217)
            data = port.codec.decode(buffer, r.bytes, buffer, port.pending);
        keepWords(words, buffer, data);
        if (!flushPending(port))
            return Io::Gone;
    }
}

// Raw TCP: watches TURN_AWAY_WAIT_MS for the server closing a connection it will not serve.
OpenFailure watchForTurnAway(NetPort& port, Clock::time_point deadline, Waker* waker) {
    const auto until = std::min(deadline, Clock::now() + std::chrono::milliseconds(TURN_AWAY_WAIT_MS));
    std::string words;
    for (;;) {
        const Readiness r = sock::wait(*port.socket, Direction::Input, msLeft(until), waker);
        if (r.woken)
            return failureOf(OpenError::System);
        if (!r.ready && !r.hangUp)
            return OpenFailure{};  // still open: the server serves us
        if (readOpening(port, words) == Io::Gone || r.hangUp)
            return failureOf(OpenError::TurnedAway, 0, trimmed(words));
    }
}

// RFC 2217: offers the options, sets the line once the server takes COM-PORT-OPTION, and waits for
// every setting to be confirmed.
OpenFailure negotiate(NetPort& port, Clock::time_point deadline, Waker* waker) {
    if (!sendWhole(port, port.codec.opening(), deadline, waker))
        return failureOf(OpenError::TurnedAway);
    bool settingsSent = false;
    std::string words;
    for (;;) {
        if (port.codec.settings() == telnet::Codec::Settings::Refused)
            return failureOf(OpenError::LineSettings);
        if (port.codec.settings() == telnet::Codec::Settings::Confirmed)
            return OpenFailure{};
        if (!settingsSent && port.codec.comPort() == telnet::Codec::ComPort::Accepted) {
            settingsSent = true;
            if (!sendWhole(port, port.codec.lineSettings(), deadline, waker))
                return failureOf(OpenError::TurnedAway, 0, trimmed(words));
        }
        const Readiness r = sock::wait(*port.socket, Direction::Input, msLeft(deadline), waker);
        if (r.woken)
            return failureOf(OpenError::System);
        if (!r.ready && !r.hangUp) {
            // Connected, but the settings were never answered: no RFC 2217 server (a raw port?).
            OpenFailure f = failureOf(OpenError::LineSettings);
            f.detail = trimmed(words);
            return f;
        }
        if (readOpening(port, words) == Io::Gone)
            return failureOf(OpenError::TurnedAway, 0, trimmed(words));
    }
}

}  // namespace

NetOpen open(const std::string& text, Waker* waker) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(NET_OPEN_MS);
    NetAddress address;
    if (!parseNetAddress(text, address))
        return NetOpen{nullptr, failureOf(OpenError::NoSuchPort)};
    const sock::Resolved resolved = resolveWithin(address.host, address.port, deadline, waker);
    if (resolved.endpoints.empty())
        return NetOpen{nullptr, resolved.failure};

    // Every address of the name in the resolver's order, within the one bound.
    sock::Connected connected;
    for (const sock::Endpoint& endpoint : resolved.endpoints) {
        connected = sock::connect(endpoint, msLeft(deadline), waker);
        if (connected.socket || msLeft(deadline) <= 0 || (waker != nullptr && sock::raised(*waker)))
            break;
    }
    if (!connected.socket)
        return NetOpen{nullptr, connected.failure};

    auto port = NetPortHandle(new NetPort);
    port->socket = std::move(connected.socket);
    port->protocol = address.protocol;
    port->encoded.reserve(128);
    const OpenFailure set = address.protocol == NetProtocol::Rfc2217
                                ? negotiate(*port, deadline, waker)
                                : watchForTurnAway(*port, deadline, waker);
    if (set.cause != OpenError::None)
        return NetOpen{nullptr, set};
    return NetOpen{std::move(port), OpenFailure{}};
}

IoResult readSome(NetPort& port, unsigned char* buffer, std::size_t size) {
    for (;;) {
        const IoResult r = sock::receive(*port.socket, buffer, size);
        if (r.state != Io::Ok || port.protocol == NetProtocol::Raw)
            return r;
        const std::size_t data = port.codec.decode(buffer, r.bytes, buffer, port.pending);
        if (!flushPending(port))
            return IoResult{Io::Gone, 0};
        if (data > 0)
            return IoResult{Io::Ok, data};
        // Only Telnet commands came: look for data behind them; nothing more is WouldBlock.
    }
}

IoResult writeSome(NetPort& port, const char* data, std::size_t size) {
    if (port.protocol == NetProtocol::Raw)
        return sock::send(*port.socket, data, size);
    if (!flushPending(port))
        return IoResult{Io::Gone, 0};
    if (!port.pending.empty() || size == 0)
        return IoResult{Io::WouldBlock, 0};
    port.encoded.clear();
    telnet::Codec::encode(data, size, port.encoded);
    const IoResult r = sock::send(*port.socket, port.encoded.data(), port.encoded.size());
    if (r.state != Io::Ok)
        return r;
    // The data bytes the sent part carries; a doubled IAC cut in two counts as sent, its second half
    // going out before anything else.
    std::size_t consumed = 0;
    for (std::size_t sent = 0; sent < r.bytes; ++consumed) {
        const bool iac = static_cast<unsigned char>(data[consumed]) == telnet::IAC;
        sent += iac ? 2 : 1;
        if (sent > r.bytes)
            port.pending.assign(1, static_cast<char>(telnet::IAC));
    }
    return IoResult{Io::Ok, consumed};
}

Readiness waitFor(NetPort& port, Direction direction, int timeoutMs, Waker* waker) {
    return sock::wait(*port.socket, direction, timeoutMs, waker);
}

}  // namespace serial::os::net
