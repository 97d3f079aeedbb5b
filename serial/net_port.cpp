// A network port: a TCP connection to a serial device server, raw or with RFC 2217's Telnet codec,
// over the platform's sockets (net_socket.h).
#include "serial/net_port.h"

#include <algorithm>
#include <cctype>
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
    if (port != nullptr && port->socket)
        sock::finish(*port->socket, CLOSE_DRAIN_MS);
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

int msBetween(Clock::time_point from, Clock::time_point to) {
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(to - from).count());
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
            return sock::Resolved{{}, failureOf(OpenError::NameLookupTimedOut)};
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

bool containsNoCase(const std::string& text, const char* part) {
    const std::string wanted = part;
    const auto lower = [](unsigned char c) { return static_cast<char>(std::tolower(c)); };
    return std::search(text.begin(), text.end(), wanted.begin(), wanted.end(), [&](char a, char b) {
               return lower(static_cast<unsigned char>(a)) == b;
           }) != text.end();
}

// A server that closed the connection at once: in use (ser2net: "Port already in use"), silent, or its
// own serial port failed (ser2net: "Device open failure: ...").
OpenFailure closedAtOnce(const std::string& said) {
    std::string words = trimmed(said);
    if (words.empty() || containsNoCase(words, "in use") || containsNoCase(words, "busy"))
        return failureOf(OpenError::TurnedAway, 0, std::move(words));
    return failureOf(OpenError::ServerPortFailed, 0, std::move(words));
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

// What came from the server while the port was being opened: its data bytes are kept as words (they
// are the server's, or input from before the open, which the link drops anyway).
struct Opening {
    std::string words;
    bool anything = false;  // any byte came
};

// Reads what the server has sent. Gone once the server closed (its last bytes read first).
Io readOpening(NetPort& port, Opening& opening) {
    unsigned char buffer[256];
    for (;;) {
        const IoResult r = sock::receive(*port.socket, buffer, sizeof buffer);
        if (r.state != Io::Ok)
            return r.state;
        opening.anything = true;
        std::size_t data = r.bytes;
        if (port.protocol == NetProtocol::Rfc2217)
            data = port.codec.decode(buffer, r.bytes, buffer, port.pending);
        keepWords(opening.words, buffer, data);
        if (!flushPending(port))
            return Io::Gone;
    }
}

// The server closed the connection (or a send found it closed): what it said before is read to the end
// and decides the cause.
OpenFailure closedDuringOpen(NetPort& port, Opening& opening) {
    (void)readOpening(port, opening);
    return closedAtOnce(opening.words);
}

// Raw TCP: watches `watchMs` for the server closing a connection it will not serve.
OpenFailure watchForTurnAway(NetPort& port, int watchMs, Waker* waker) {
    const auto until = Clock::now() + std::chrono::milliseconds(watchMs);
    Opening opening;
    for (;;) {
        const Readiness r = sock::wait(*port.socket, Direction::Input, msLeft(until), waker);
        if (r.woken)
            return failureOf(OpenError::System);
        if (!r.ready && !r.hangUp)
            return OpenFailure{};  // still open: the server serves us
        if (readOpening(port, opening) == Io::Gone || r.hangUp)
            return closedDuringOpen(port, opening);
    }
}

// RFC 2217 that ran out of time: what the server did say tells what it is.
OpenFailure unanswered(const NetPort& port, const Opening& opening) {
    if (port.codec.comPort() == telnet::Codec::ComPort::Accepted)
        return failureOf(OpenError::LineSettings);
    if (port.codec.telnetSeen())
        return failureOf(OpenError::ComPortRefused);
    if (opening.anything)
        return failureOf(OpenError::NoTelnet, 0, trimmed(opening.words));
    return failureOf(OpenError::SilentServer);
}

// RFC 2217: offers the options, sets the line once the server takes COM-PORT-OPTION, waits for the
// settings to be confirmed, then asks the server to drop what it held from before and gives that and
// the flow control's answer their grace.
OpenFailure negotiate(NetPort& port, Clock::time_point deadline, Waker* waker) {
    Opening opening;
    if (!sendWhole(port, port.codec.opening(), deadline, waker))
        return closedDuringOpen(port, opening);
    Clock::time_point settingsSentAt;
    bool settingsSent = false;
    bool purgeSent = false;
    Clock::time_point graceEnds;
    for (;;) {
        const telnet::Codec::Settings settings = port.codec.settings();
        if (settings == telnet::Codec::Settings::Refused) {
            return failureOf(port.codec.comPort() == telnet::Codec::ComPort::Refused
                                 ? OpenError::ComPortRefused
                                 : OpenError::LineSettings);
        }
        if (settings == telnet::Codec::Settings::Confirmed && !purgeSent) {
            purgeSent = true;
            const auto confirmedAt = Clock::now();
            graceEnds = std::min(
                deadline, confirmedAt + std::chrono::milliseconds(std::max(
                                            ANSWER_GRACE_MS, 2 * msBetween(settingsSentAt, confirmedAt))));
            if (!sendWhole(port, port.codec.purgeInput(), deadline, waker))
                return closedDuringOpen(port, opening);
        }
        if (purgeSent && port.codec.flowControlAnswered() && port.codec.purgeAnswered())
            return OpenFailure{};
        if (!settingsSent && port.codec.comPort() == telnet::Codec::ComPort::Accepted) {
            settingsSent = true;
            settingsSentAt = Clock::now();
            if (!sendWhole(port, port.codec.lineSettings(), deadline, waker))
                return closedDuringOpen(port, opening);
        }
        const Readiness r =
            sock::wait(*port.socket, Direction::Input, msLeft(purgeSent ? graceEnds : deadline), waker);
        if (r.woken)
            return failureOf(OpenError::System);
        if (!r.ready && !r.hangUp)
            return purgeSent ? OpenFailure{} : unanswered(port, opening);
        if (readOpening(port, opening) == Io::Gone)
            return closedDuringOpen(port, opening);
    }
}

}  // namespace

Reached connectAny(const std::vector<sock::Endpoint>& endpoints, int timeoutMs, Waker* waker) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    Reached reached;
    const std::size_t count = endpoints.size();
    for (std::size_t i = 0; i < count; ++i) {
        const auto start = Clock::now();
        const int share = msLeft(deadline) / static_cast<int>(count - i);
        reached.connected = sock::connect(endpoints[i], share, waker);
        if (reached.connected.socket) {
            reached.connectMs = msBetween(start, Clock::now());
            break;
        }
        if (msLeft(deadline) <= 0 || (waker != nullptr && sock::raised(*waker)))
            break;
    }
    return reached;
}

NetOpen open(const std::string& text, Waker* waker) {
    const auto reachBy = Clock::now() + std::chrono::milliseconds(NET_OPEN_MS);
    NetAddress address;
    if (!parseNetAddress(text, address))
        return NetOpen{nullptr, failureOf(OpenError::NoSuchPort)};
    const sock::Resolved resolved = resolveWithin(address.host, address.port, reachBy, waker);
    if (resolved.endpoints.empty())
        return NetOpen{nullptr, resolved.failure};

    Reached reached = connectAny(resolved.endpoints, msLeft(reachBy), waker);
    if (!reached.connected.socket)
        return NetOpen{nullptr, reached.connected.failure};
    const int connectMs = reached.connectMs;

    auto port = NetPortHandle(new NetPort);
    port->socket = std::move(reached.connected.socket);
    port->protocol = address.protocol;
    port->encoded.reserve(128);
    const auto answerBy = Clock::now() + std::chrono::milliseconds(NET_OPEN_MS);
    const OpenFailure set =
        address.protocol == NetProtocol::Rfc2217
            ? negotiate(*port, answerBy, waker)
            : watchForTurnAway(*port, std::clamp(2 * connectMs, TURN_AWAY_WAIT_MS, NET_OPEN_MS), waker);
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
