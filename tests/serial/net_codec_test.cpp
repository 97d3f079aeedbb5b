// Network ports without a network: the address forms, and the RFC 2217 Telnet codec fed what a server
// sends (negotiation split anywhere, doubled IAC, notices, answers with another value).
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
    // 115200 = 0x0001C200; 8 data bits; parity NONE (1); one stop bit (1); no flow control (1).
    EXPECT_EQ(codec.lineSettings(),
              bytes({IAC, SB, 44, 1,   0,  1,   0xC2, 0,  IAC, SE, IAC, SB, 44,  2,  8,  IAC, SE, IAC, SB,
                     44,  3,  1,  IAC, SE, IAC, SB,   44, 4,   1,  IAC, SE, IAC, SB, 44, 5,   1,  IAC, SE}));
    EXPECT_EQ(telnet::Codec::purgeOutput(), bytes({IAC, SB, 44, 12, 2, IAC, SE}));
}

TEST(TelnetCodecTest, TheServersNegotiationInAnyPiecesAnsweredOnceAndDataKept) {
    // As a server greets and answers: options offered and asked, a modem-state notice, the settings
    // confirmed, and data with a doubled IAC between them.
    const std::string greeting = bytes({IAC, WILL, 3, IAC, DO, 3,  IAC, WILL, 1,  IAC, DONT, 1,   IAC, DO, 0,
                                        IAC, WILL, 0, IAC, DO, 44, IAC, SB,   44, 107, 0,    IAC, SE}) +
                                 "a" + bytes({IAC, IAC}) + "b\r";
    const std::string confirm =
        bytes({IAC, SB,  44, 101, 0,   1, 0xC2, 0,  IAC, SE, IAC, SB,  44, 102, 8, IAC,
               SE,  IAC, SB, 44,  103, 1, IAC,  SE, IAC, SB, 44,  104, 1,  IAC, SE}) +
        "c" + bytes({IAC, SB, 44, 105, 1, IAC, SE});
    for (std::size_t piece : {1u, 2u, 3u, 7u, 1000u}) {
        telnet::Codec codec;
        codec.opening();
        std::string replies;
        EXPECT_EQ(decodeInPieces(codec, greeting, piece, replies),
                  "a\xff"
                  "b\r")
            << piece;
        // Only ECHO is refused; what was offered and is taken up is not answered again.
        EXPECT_EQ(replies, bytes({IAC, DONT, 1})) << piece;
        EXPECT_EQ(codec.comPort(), telnet::Codec::ComPort::Accepted);
        EXPECT_EQ(codec.settings(), telnet::Codec::Settings::Pending);
        codec.lineSettings();
        replies.clear();
        EXPECT_EQ(decodeInPieces(codec, confirm, piece, replies), "c") << piece;
        EXPECT_EQ(replies, "");
        EXPECT_EQ(codec.settings(), telnet::Codec::Settings::Confirmed) << piece;
    }
}

TEST(TelnetCodecTest, RefusalsAndRepeatedOffers) {
    struct Case {
        const char* what;
        std::string server;
        std::string replies;
        telnet::Codec::Settings settings;
    };
    const Case cases[] = {
        {"a baud rate other than asked", bytes({IAC, SB, 44, 101, 0, 0, 0x25, 0x80, IAC, SE}), "",
         telnet::Codec::Settings::Refused},
        {"COM-PORT-OPTION refused", bytes({IAC, DONT, 44}), bytes({IAC, WONT, 44}),
         telnet::Codec::Settings::Refused},
        {"an unknown option offered twice", bytes({IAC, WILL, 24, IAC, WILL, 24, IAC, DO, 24}),
         bytes({IAC, DONT, 24, IAC, WONT, 24}), telnet::Codec::Settings::Pending},
        {"options switched off that were never on", bytes({IAC, DONT, 1, IAC, WONT, 1}), "",
         telnet::Codec::Settings::Pending},
        {"the server's side of BINARY switched off", bytes({IAC, WONT, 0}), bytes({IAC, DONT, 0}),
         telnet::Codec::Settings::Pending},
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

TEST(TelnetCodecTest, EncodingDoublesEveryIac) {
    std::string wire;
    const std::string data = "\xff\xff?a\xff\r";
    telnet::Codec::encode(data.data(), data.size(), wire);
    EXPECT_EQ(wire, "\xff\xff\xff\xff?a\xff\xff\r");
}

}  // namespace
