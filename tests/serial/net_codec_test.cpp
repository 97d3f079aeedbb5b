// Network ports without a network: the address forms, and the RFC 2217 Telnet codec fed what a server
// sends (negotiation split anywhere, doubled IAC, notices, answers padded, missing or with another value,
// repeated requests, CR NUL, broken sub-negotiations).
#include <gtest/gtest.h>

#include <string>

#include "serial/net_address.h"
#include "serial/telnet_codec.h"

namespace {

using serial::NetAddress;
using serial::NetProtocol;
namespace telnet = serial::telnet;

struct AddressCase {
    const char* text;
    bool valid;
    NetProtocol protocol;
    const char* host;
    int port;
};

TEST(NetAddressTest, FormsAndTheirFaults) {
    const AddressCase cases[] = {
        {"tcp://192.168.0.7:4001", true, NetProtocol::Raw, "192.168.0.7", 4001},
        {"rfc2217://cabinet-3.example:2217", true, NetProtocol::Rfc2217, "cabinet-3.example", 2217},
        {"TCP://host:1", true, NetProtocol::Raw, "host", 1},
        {"tcp://[::1]:4001", true, NetProtocol::Raw, "::1", 4001},
        {"rfc2217://[fe80::1:2]:65535", true, NetProtocol::Rfc2217, "fe80::1:2", 65535},
        {"tcp://[fe80::1%eth0]:4001", true, NetProtocol::Raw, "fe80::1%eth0", 4001},
        {"tcp://[fe80::1%3]:4001", true, NetProtocol::Raw, "fe80::1%3", 4001},
        {"tcp://[fe80::1%]:4001", false, NetProtocol::Raw, "", 0},
        {"tcp://[fe80::1%e/0]:4001", false, NetProtocol::Raw, "", 0},
        {"tcp://[%eth0]:4001", false, NetProtocol::Raw, "", 0},
        {"tcp://host", false, NetProtocol::Raw, "", 0},
        {"tcp://host:", false, NetProtocol::Raw, "", 0},
        {"tcp://:4001", false, NetProtocol::Raw, "", 0},
        {"tcp://host:0", false, NetProtocol::Raw, "", 0},
        {"tcp://host:65536", false, NetProtocol::Raw, "", 0},
        {"tcp://host:40x1", false, NetProtocol::Raw, "", 0},
        {"tcp://::1:4001", false, NetProtocol::Raw, "", 0},
        {"tcp://[::1:4001", false, NetProtocol::Raw, "", 0},
        {"tcp://[::1]4001", false, NetProtocol::Raw, "", 0},
        {"tcp://ho st:4001", false, NetProtocol::Raw, "", 0},
        {"tcp://user@host:4001", false, NetProtocol::Raw, "", 0},
        {"udp://host:4001", false, NetProtocol::Raw, "", 0},
    };
    for (const AddressCase& c : cases) {
        NetAddress address;
        std::string error;
        EXPECT_EQ(serial::parseNetAddress(c.text, address, &error), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(address.protocol, c.protocol) << c.text;
            EXPECT_EQ(address.host, c.host) << c.text;
            EXPECT_EQ(address.port, c.port) << c.text;
        } else {
            EXPECT_FALSE(error.empty()) << c.text;
        }
    }
    EXPECT_TRUE(serial::isNetworkAddress("rfc2217://"));
    EXPECT_FALSE(serial::isNetworkAddress("/dev/ttyUSB0"));
    EXPECT_EQ(serial::serverText({NetProtocol::Raw, "::1", 4001}), "[::1]:4001");
    EXPECT_EQ(serial::serverText({NetProtocol::Raw, "host", 4001}), "host:4001");
    EXPECT_EQ(serial::addressText({NetProtocol::Rfc2217, "fe80::1%eth0", 4001}),
              "rfc2217://[fe80::1%eth0]:4001");
}

std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (const int v : values) s += static_cast<char>(v);
    return s;
}

// Decodes `wire` split into pieces of `piece` bytes; the data bytes come back, the replies collect.
std::string decodeInPieces(telnet::Codec& codec, const std::string& wire, std::size_t piece,
                           std::string& replies) {
    std::string data;
    for (std::size_t at = 0; at < wire.size(); at += piece) {
        std::string chunk = wire.substr(at, piece);
        auto* in = reinterpret_cast<unsigned char*>(chunk.data());
        const std::size_t n = codec.decode(in, chunk.size(), in, replies);
        data.append(chunk.data(), n);
    }
    return data;
}

constexpr int IAC = 255, WILL = 251, WONT = 252, DO = 253, DONT = 254, SB = 250, SE = 240;

TEST(TelnetCodecTest, OffersAndSetsTheLineAsTheDeviceNeedsIt) {
    telnet::Codec codec;
    EXPECT_EQ(codec.opening(), bytes({IAC, WILL, 0, IAC, DO, 0, IAC, WILL, 3, IAC, DO, 3, IAC, WILL, 44}));
    // 115200 = 0x0001C200; 8 data bits; parity NONE (1); one stop bit (1); no flow control (1); DTR on
    // (8); RTS off (12).
    EXPECT_EQ(codec.lineSettings(),
              bytes({IAC, SB, 44,  1,  0,   1,  0xC2, 0,   IAC, SE,  IAC, SB,  44, 2,   8,   IAC, SE, IAC,
                     SB,  44, 3,   1,  IAC, SE, IAC,  SB,  44,  4,   1,   IAC, SE, IAC, SB,  44,  5,  1,
                     IAC, SE, IAC, SB, 44,  5,  8,    IAC, SE,  IAC, SB,  44,  5,  12,  IAC, SE}));
    EXPECT_EQ(codec.purgeInput(), bytes({IAC, SB, 44, 12, 1, IAC, SE}));
}

TEST(TelnetCodecTest, TheServersNegotiationInAnyPiecesAnsweredAndDataKept) {
    // As a server greets and answers: options offered and asked, a modem-state notice, the settings
    // confirmed, and data with a doubled IAC between them.
    const std::string greeting = bytes({IAC, WILL, 3, IAC, DO, 3,  IAC, WILL, 1,  IAC, DONT, 1,   IAC, DO, 0,
                                        IAC, WILL, 0, IAC, DO, 44, IAC, SB,   44, 107, 0,    IAC, SE}) +
                                 "a" + bytes({IAC, IAC}) + "b\r";
    const std::string confirm =
        bytes({IAC, SB,  44, 101, 0,   1, 0xC2, 0,  IAC, SE, IAC, SB,  44, 102, 8, IAC,
               SE,  IAC, SB, 44,  103, 1, IAC,  SE, IAC, SB, 44,  104, 1,  IAC, SE}) +
        "c" + bytes({IAC, SB, 44, 105, 1, IAC, SE, IAC, SB, 44, 112, 1, IAC, SE});
    for (std::size_t piece : {1u, 2u, 3u, 7u, 1000u}) {
        telnet::Codec codec;
        codec.opening();
        std::string replies;
        EXPECT_EQ(decodeInPieces(codec, greeting, piece, replies),
                  "a\xff"
                  "b\r")
            << piece;
        // Only ECHO is refused; what was offered and is taken up is not answered again, and ECHO
        // switched off while off is not answered.
        EXPECT_EQ(replies, bytes({IAC, DONT, 1})) << piece;
        EXPECT_EQ(codec.comPort(), telnet::Codec::ComPort::Accepted);
        EXPECT_EQ(codec.settings(), telnet::Codec::Settings::Pending);
        codec.lineSettings();
        codec.purgeInput();
        replies.clear();
        EXPECT_EQ(decodeInPieces(codec, confirm, piece, replies), "c") << piece;
        EXPECT_EQ(replies, "");
        EXPECT_EQ(codec.settings(), telnet::Codec::Settings::Confirmed) << piece;
        EXPECT_TRUE(codec.flowControlAnswered());
        EXPECT_TRUE(codec.purgeAnswered());
    }
}

// Each answer is read by its field's width (four bytes for the baud rate, one for the others) and
// what follows is ignored; the flow control's answer may be missing, but not wrong; the modem lines'
// answers are taken as they come.
TEST(TelnetCodecTest, AnswersAreReadByTheirFieldsWidth) {
    const auto answer = [](int command, std::initializer_list<int> value) {
        std::string wire = bytes({IAC, SB, 44, command});
        wire += bytes(value);
        return wire + bytes({IAC, SE});
    };
    const std::string four =
        answer(101, {0, 1, 0xC2, 0}) + answer(102, {8}) + answer(103, {1}) + answer(104, {1});
    const std::string padded = answer(101, {0, 1, 0xC2, 0, 0, 0}) + answer(102, {8, 0, 0}) +
                               answer(103, {1, 0}) + answer(104, {1, 0, 0, 0}) + answer(105, {1, 0});
    struct Case {
        const char* what;
        std::string server;
        telnet::Codec::Settings settings;
        bool flowAnswered;
    };
    const Case cases[] = {
        {"padded with NUL bytes", padded, telnet::Codec::Settings::Confirmed, true},
        {"no SET-CONTROL answer", four, telnet::Codec::Settings::Confirmed, false},
        {"modem lines answered, flow control not", four + answer(105, {8}) + answer(105, {12}),
         telnet::Codec::Settings::Confirmed, false},
        {"modem lines answered otherwise", four + answer(105, {9}) + answer(105, {11}) + answer(105, {1}),
         telnet::Codec::Settings::Confirmed, true},
        {"hardware flow control", four + answer(105, {3}), telnet::Codec::Settings::Refused, true},
        {"a baud rate other than asked", answer(101, {0, 0, 0x25, 0x80}), telnet::Codec::Settings::Refused,
         false},
        {"a baud rate cut short", answer(101, {0, 1}), telnet::Codec::Settings::Refused, false},
        {"a data size without its value", answer(102, {}), telnet::Codec::Settings::Refused, false},
        {"three of four", answer(101, {0, 1, 0xC2, 0}) + answer(102, {8}) + answer(104, {1}),
         telnet::Codec::Settings::Pending, false},
        {"a second answer with another value", four + answer(102, {7}), telnet::Codec::Settings::Confirmed,
         false},
    };
    for (const Case& c : cases) {
        telnet::Codec codec;
        codec.opening();
        std::string replies;
        const std::string accept = bytes({IAC, DO, 44});
        decodeInPieces(codec, accept, 1, replies);
        codec.lineSettings();
        EXPECT_EQ(decodeInPieces(codec, c.server, 3, replies), "") << c.what;
        EXPECT_EQ(codec.settings(), c.settings) << c.what;
        EXPECT_EQ(codec.flowControlAnswered(), c.flowAnswered) << c.what;
    }
}

// RFC 1143: no answer to a request for the state an option is in, a refusal of an option that stays off
// every time it is asked for, and the server's answer to this side's own request taken without a word.
TEST(TelnetCodecTest, RefusalsAndRepeatedRequests) {
    struct Case {
        const char* what;
        std::string server;
        std::string replies;
        telnet::Codec::Settings settings;
    };
    const Case cases[] = {
        {"COM-PORT-OPTION refused", bytes({IAC, DONT, 44}), "", telnet::Codec::Settings::Refused},
        {"COM-PORT-OPTION taken, then switched off", bytes({IAC, DO, 44, IAC, DONT, 44}),
         bytes({IAC, WONT, 44}), telnet::Codec::Settings::Refused},
        {"an unknown option offered and asked for, twice each",
         bytes({IAC, WILL, 24, IAC, WILL, 24, IAC, DO, 24, IAC, DO, 24}),
         bytes({IAC, DONT, 24, IAC, DONT, 24, IAC, WONT, 24, IAC, WONT, 24}),
         telnet::Codec::Settings::Pending},
        // A server that checks that the client lives waits for an answer to every DO TIMING-MARK.
        {"DO TIMING-MARK three times", bytes({IAC, DO, 6, IAC, DO, 6, IAC, DO, 6}),
         bytes({IAC, WONT, 6, IAC, WONT, 6, IAC, WONT, 6}), telnet::Codec::Settings::Pending},
        {"options switched off that were never on", bytes({IAC, DONT, 1, IAC, WONT, 1}), "",
         telnet::Codec::Settings::Pending},
        {"the server's side of BINARY taken, then switched off",
         bytes({IAC, WILL, 0, IAC, WILL, 0, IAC, WONT, 0}), bytes({IAC, DONT, 0}),
         telnet::Codec::Settings::Pending},
        {"the server's side of BINARY refused", bytes({IAC, WONT, 0}), "", telnet::Codec::Settings::Pending},
        {"BINARY asked for again after it was refused", bytes({IAC, DONT, 0, IAC, DO, 0}),
         bytes({IAC, WILL, 0}), telnet::Codec::Settings::Pending},
        {"the other two-byte commands", bytes({IAC, 241, IAC, 249}), "", telnet::Codec::Settings::Pending},
    };
    for (const Case& c : cases) {
        telnet::Codec codec;
        codec.opening();
        codec.lineSettings();
        std::string replies;
        EXPECT_EQ(decodeInPieces(codec, c.server, 1, replies), "") << c.what;
        EXPECT_EQ(replies, c.replies) << c.what;
        EXPECT_EQ(codec.settings(), c.settings) << c.what;
    }
}

// RFC 854: outside BINARY a lone CR travels as CR NUL, and the NUL goes; inside, every byte is data.
TEST(TelnetCodecTest, TheNulAfterCrGoesOnlyOutsideBinary) {
    const std::string data("a\r\0b\0\r\r\0", 8);
    for (std::size_t piece : {1u, 2u, 1000u}) {
        telnet::Codec outside;
        outside.opening();
        std::string replies;
        EXPECT_EQ(decodeInPieces(outside, bytes({IAC, WONT, 0}) + data, piece, replies),
                  std::string("a\rb\0\r\r", 6))
            << piece;
        telnet::Codec inside;
        inside.opening();
        EXPECT_EQ(decodeInPieces(inside, bytes({IAC, WILL, 0}) + data, piece, replies), data) << piece;
    }
}

// A server's stream is outside input: a sub-negotiation cut short by another command ends there and the
// command counts; one never ended swallows only what is inside it; answers stop at their backlog.
TEST(TelnetCodecTest, BrokenSubNegotiationsAndFloodsHaveBounds) {
    telnet::Codec codec;
    codec.opening();
    std::string replies;
    // SB without SE, then WILL ECHO: refused; then data.
    EXPECT_EQ(decodeInPieces(codec, bytes({IAC, SB, 44, 101, 0, IAC, WILL, 1}) + "ok", 2, replies), "ok");
    EXPECT_EQ(replies, bytes({IAC, DONT, 1}));
    // A sub-negotiation far longer than any answer, with IAC IAC inside, ended properly: no data, no
    // answer, and the data after it kept.
    std::string longSub = bytes({IAC, SB, 44, 107});
    for (int i = 0; i < 500; ++i) longSub += bytes({IAC, IAC, 'x'});
    EXPECT_EQ(decodeInPieces(codec, longSub + bytes({IAC, SE}) + "z", 7, replies), "z");
    // A flood of requests while nothing is sent: the answers stop at the backlog.
    replies.clear();
    std::string flood;
    for (int i = 0; i < 2000; ++i) flood += bytes({IAC, DO, 6});
    decodeInPieces(codec, flood, 1000, replies);
    EXPECT_LE(replies.size(), telnet::REPLY_BACKLOG_MAX_BYTES);
    EXPECT_GT(replies.size(), telnet::REPLY_BACKLOG_MAX_BYTES - 3);
}

TEST(TelnetCodecTest, EncodingDoublesEveryIac) {
    std::string wire;
    const std::string data = "\xff\xff?a\xff\r";
    telnet::Codec::encode(data.data(), data.size(), wire);
    EXPECT_EQ(wire, "\xff\xff\xff\xff?a\xff\xff\r");
}

}  // namespace
