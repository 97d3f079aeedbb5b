// A server's byte stream through the RFC 2217 Telnet codec, as the open and the link feed it: the first
// input byte picks the size of the pieces the stream arrives in (0: whole), the rest is the stream.
// Checks: decoding in pieces gives the same data, answers and state as in one piece; never more data
// than came, written in place within the piece (AddressSanitizer on an exact-size copy); answers are
// whole IAC-verb-option triples and stop at their backlog; a stream without IAC is its data, less the
// NUL after a CR (the server's BINARY never on); and any data the client sends, once encoded, decodes
// back to itself through a server whose BINARY is on.
#include <cstring>
#include <memory>
#include <string>

#include "bench/fuzz/fuzz_support.h"
#include "serial/telnet_codec.h"

namespace {

namespace telnet = serial::telnet;

struct Decoded {
    std::string data;
    std::string replies;
    telnet::Codec::Settings settings;
    telnet::Codec::ComPort comPort;
    bool flow;
    bool purge;
    bool telnetSeen;
};

Decoded decode(const std::string& stream, std::size_t piece, const std::string& input) {
    telnet::Codec codec;
    Decoded d{};
    d.replies = codec.opening();
    const std::size_t opening = d.replies.size();
    codec.lineSettings();
    codec.purgeInput();
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        const std::size_t n = std::min(piece, stream.size() - at);
        std::unique_ptr<unsigned char[]> buffer(new unsigned char[n]);
        std::memcpy(buffer.get(), stream.data() + at, n);
        const std::size_t data = codec.decode(buffer.get(), n, buffer.get(), d.replies);
        if (data > n)
            fuzz::fail("more data than came", input);
        d.data.append(reinterpret_cast<const char*>(buffer.get()), data);
    }
    if (d.replies.size() > telnet::REPLY_BACKLOG_MAX_BYTES + opening)
        fuzz::fail("answers beyond their backlog", input);
    d.replies.erase(0, opening);
    d.settings = codec.settings();
    d.comPort = codec.comPort();
    d.flow = codec.flowControlAnswered();
    d.purge = codec.purgeAnswered();
    d.telnetSeen = codec.telnetSeen();
    return d;
}

bool sameOutcome(const Decoded& a, const Decoded& b) {
    return a.data == b.data && a.replies == b.replies && a.settings == b.settings && a.comPort == b.comPort &&
           a.flow == b.flow && a.purge == b.purge && a.telnetSeen == b.telnetSeen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string stream = input.substr(1);
    const std::size_t piece = data[0] == 0 ? stream.size() + 1 : data[0];

    const Decoded whole = decode(stream, stream.size() + 1, input);
    const Decoded pieces = decode(stream, piece, input);
    if (!sameOutcome(whole, pieces))
        fuzz::fail("pieces decode otherwise than the whole", input);

    if (whole.replies.size() % 3 != 0)
        fuzz::fail("an answer cut short", input);
    for (std::size_t i = 0; i < whole.replies.size(); i += 3) {
        const auto verb = static_cast<unsigned char>(whole.replies[i + 1]);
        if (static_cast<unsigned char>(whole.replies[i]) != telnet::IAC || verb < telnet::WILL ||
            verb > telnet::DONT)
            fuzz::fail("an answer that is no option command", input);
    }

    if (stream.find(static_cast<char>(telnet::IAC)) == std::string::npos) {
        std::string expected;
        for (std::size_t i = 0; i < stream.size(); ++i) {
            if (stream[i] == '\0' && i > 0 && stream[i - 1] == '\r')
                continue;
            expected += stream[i];
        }
        if (whole.data != expected || !whole.replies.empty())
            fuzz::fail("a stream without Telnet is not its data", input);
    }

    // The client's side: whatever it sends comes back whole through a server in BINARY.
    std::string wire = std::string("\xff\xfb\x00", 3);
    telnet::Codec::encode(stream.data(), stream.size(), wire);
    telnet::Codec server;
    server.opening();
    std::string replies;
    std::string back(wire.size(), '\0');
    back.resize(server.decode(reinterpret_cast<const unsigned char*>(wire.data()), wire.size(),
                              reinterpret_cast<unsigned char*>(back.data()), replies));
    if (back != stream)
        fuzz::fail("encoded data does not decode back", input);
    return 0;
}
