// The link to a network port: through ser2net (raw and RFC 2217) in front of the simulated device with
// the exact bytes it receives, the server stopped under it, a second client turned away; the IAC byte
// both ways and the negotiation against the tests' own scripted server, and each quirk of other servers
// it plays; each way an open fails, within its bounds; a COM number bound to a server opened once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "device/session.h"
#include "serial/exchange.h"
#include "serial/net_port.h"
#include "serial/net_socket.h"
#include "serial/serial_port.h"
#include "sim/simulator.h"
#include "tests/support/rfc2217_peer.h"
#include "tests/support/ser2net_fixture.h"
#include "tests/support/sim_fixture.h"

using serial::OpenError;
using serial::SerialPort;
using testsupport::Rfc2217Peer;
using testsupport::Ser2net;

namespace {

using Clock = std::chrono::steady_clock;

long msSince(Clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

std::string readLine(SerialPort& port) {
    char buf[SerialPort::LINE_BUFFER_SIZE];
    const int n = port.ReadLine(buf);
    return std::string(buf, static_cast<std::size_t>(n < 0 ? 0 : n));
}

class NetLinkTest : public testsupport::SimLinkTest, public ::testing::WithParamInterface<Ser2net::Mode> {
  protected:
    bool openPortAtSetUp() const override { return false; }
    void SetUp() override {
        SimLinkTest::SetUp();
        m_server = std::make_unique<Ser2net>(sim().ttyPath(), GetParam());
        ASSERT_TRUE(m_server->started()) << m_server->log();
        ASSERT_TRUE(port().OpenDevice(m_server->address())) << serial::describe(port().lastOpenError());
    }
    void TearDown() override {
        port().Close();
        m_server.reset();
        SimLinkTest::TearDown();
    }
    std::unique_ptr<Ser2net> m_server;
};

TEST_P(NetLinkTest, TheDeviceGetsExactlyTheQueriesAndTheRepliesComeBack) {
    const device::IdentifyResult id = device::IdentifyDevice(port());
    EXPECT_TRUE(id.isPelimorvant) << id.text;
    EXPECT_TRUE(wireIs("?version\r"));
    clearWire();
    char reply[SerialPort::LINE_BUFFER_SIZE] = {};
    ASSERT_TRUE(serial::query(port(), "\r?err\r", reply));
    EXPECT_TRUE(wireIs("\r?err\r"));
    // The round trip through the server was measured and sets the waits.
    EXPECT_GT(port().timing().roundTripMs(), 0.0);
}

TEST_P(NetLinkTest, AServerStoppedMidSessionIsAHangUp) {
    ASSERT_TRUE(device::IdentifyDevice(port()).isPelimorvant);
    m_server->stop();
    const auto start = Clock::now();
    while (!port().hungUp() && msSince(start) < testsupport::WAIT_MS) port().WaitForInput(100);
    EXPECT_TRUE(port().hungUp());
    // Writes after the hang-up write nothing and do not end the program (no SIGPIPE).
    EXPECT_EQ(port().SendData("?version\r", 9), 9);
}

TEST_P(NetLinkTest, ASecondClientIsTurnedAwayInTheServersWords) {
    SerialPort second;
    EXPECT_FALSE(second.OpenDevice(m_server->address()));
    EXPECT_EQ(second.lastOpenError(), OpenError::TurnedAway);
    EXPECT_EQ(second.lastOpenFailure().detail, "Port already in use");
    // The first client still has the port.
    EXPECT_TRUE(device::IdentifyDevice(port()).isPelimorvant);
}

INSTANTIATE_TEST_SUITE_P(Modes, NetLinkTest, ::testing::Values(Ser2net::Mode::Raw, Ser2net::Mode::Rfc2217),
                         [](const auto& mode) {
                             return mode.param == Ser2net::Mode::Raw ? "Raw" : "Rfc2217";
                         });

// IPv6: the server on ::1, the address in brackets.
TEST(NetLinkIpv6Test, TheDeviceAnswersOverIpv6) {
    sim::Simulator device;
    ASSERT_TRUE(device.start());
    Ser2net server(device.ttyPath(), Ser2net::Mode::Rfc2217, true);
    ASSERT_TRUE(server.started()) << server.log();
    ASSERT_EQ(server.address().rfind("rfc2217://[::1]:", 0), 0u);
    SerialPort port;
    ASSERT_TRUE(port.OpenDevice(server.address())) << serial::describe(port.lastOpenError());
    EXPECT_TRUE(device::IdentifyDevice(port).isPelimorvant);
}

std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (const int v : values) s += static_cast<char>(v);
    return s;
}

constexpr int IAC = 255, SB = 250, SE = 240, WILL = 251, WONT = 252, DO = 253;

TEST(Rfc2217LinkTest, NegotiatesTheLineAndCarriesIacBothWays) {
    Rfc2217Peer peer;
    SerialPort port;
    ASSERT_TRUE(port.OpenDevice(peer.address())) << serial::describe(port.lastOpenError());
    // The offers; 115200 baud, 8 data bits, no parity, one stop bit, no flow control, DTR on, RTS off;
    // once those are confirmed, the purge of what the server held from its serial port.
    EXPECT_EQ(
        testsupport::escapeBytes(peer.wire()),
        testsupport::escapeBytes(bytes(
            {IAC, WILL, 0,    IAC, DO,  0,  IAC, WILL, 3,   IAC, DO,  3,   IAC, WILL, 44, IAC, SB, 44, 1,
             0,   1,    0xC2, 0,   IAC, SE, IAC, SB,   44,  2,   8,   IAC, SE,  IAC,  SB, 44,  3,  1,  IAC,
             SE,  IAC,  SB,   44,  4,   1,  IAC, SE,   IAC, SB,  44,  5,   1,   IAC,  SE, IAC, SB, 44, 5,
             8,   IAC,  SE,   IAC, SB,  44, 5,   12,   IAC, SE,  IAC, SB,  44,  12,   1,  IAC, SE})));
    const std::size_t opening = peer.wire().size();

    const std::string command =
        "?a\xff"
        "b\r";
    port.SendData(command.data(), static_cast<int>(command.size()));
    ASSERT_TRUE(peer.waitForData(command.size()));
    EXPECT_EQ(peer.wire().substr(opening),
              "?a\xff\xff"
              "b\r");
    EXPECT_EQ(peer.data(), command);

    // A doubled IAC is one byte 255; a notice in the middle of a line is no part of it.
    peer.send(
        "x\xff\xff"
        "y" +
        bytes({IAC, SB, 44, 107, 0x30, IAC, SE}) + "z\r");
    ASSERT_TRUE(port.WaitForInput(testsupport::WAIT_MS));
    EXPECT_EQ(readLine(port), "x\xffyz");
    EXPECT_EQ(port.lastLineEnd(), serial::LineEnd::Cr);
    port.Close();
    EXPECT_EQ(peer.connections(), 1);
}

// The quirks of other servers, each played by the scripted server, through the link and the session as
// `identify` uses them: the servers that work open (and the device behind them answers), the others
// fail with their cause and, where the server said something, its words.
TEST(Rfc2217LinkTest, QuirkyServersOpenOrFailWithTheirCause) {
    using B = Rfc2217Peer::Behaviour;
    struct Case {
        const char* what;
        B behaviour;
        bool raw;
        OpenError cause;  // None: it opens, and the device answers
        const char* detail;
    };
    const Case cases[] = {
        {"answers padded with NUL bytes", B::PadWithNul, false, OpenError::None, ""},
        {"no answer to SET-CONTROL", B::NoControlAnswer, false, OpenError::None, ""},
        {"repeated DO TIMING-MARK", B::TimingMarks, false, OpenError::None, ""},
        {"a Telnet server without RFC 2217 (DONT COM-PORT)", B::RefuseComPort, false,
         OpenError::ComPortRefused, ""},
        {"a server that accepts and never answers", B::Silent, false, OpenError::SilentServer, ""},
        {"its serial device missing", B::DeviceMissing, false, OpenError::ServerPortFailed,
         "Device open failure: Value or file not found"},
        {"its serial device missing, raw", B::DeviceMissing, true, OpenError::ServerPortFailed,
         "Device open failure: Value or file not found"},
        {"its port in use", B::InUse, false, OpenError::TurnedAway, "Port already in use"},
        {"its port in use, raw", B::InUse, true, OpenError::TurnedAway, "Port already in use"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rfc2217Peer server(c.behaviour);
        server.answerLines("Pelimorvant 3D V1.00\r");
        device::Session session;
        const auto start = Clock::now();
        const device::ConnectResult connected =
            session.connect(c.raw ? server.rawAddress() : server.address());
        EXPECT_EQ(connected.openFailure.cause, c.cause) << serial::describe(connected.openFailure.cause);
        EXPECT_EQ(connected.openFailure.detail, c.detail);
        EXPECT_EQ(connected.connected(), c.cause == OpenError::None) << connected.identity.text;
        // Within the open's bounds (the connection is at once), plus what a loaded machine may add.
        EXPECT_LE(msSince(start), serial::os::net::NET_OPEN_MS + 1000);
        if (c.behaviour == B::TimingMarks) {
            // Every DO TIMING-MARK is answered, also those that come after the open.
            const auto asked = Clock::now();
            device::SessionTick tick;
            while (server.timingMarkAnswers() < Rfc2217Peer::TIMING_MARKS &&
                   msSince(asked) < testsupport::WAIT_MS)
                session.tick(0, tick);
            EXPECT_EQ(server.timingMarkAnswers(), Rfc2217Peer::TIMING_MARKS);
        }
        session.disconnect();
        EXPECT_EQ(server.connections(), 1);
    }
}

// A COM number bound to a server is opened once, whatever the server does: not five times, each taking
// its bounds again and sending the negotiation into a device behind a raw port.
TEST(Rfc2217LinkTest, ABoundComNumberIsOpenedOnce) {
    testsupport::PortsDir ports;
    for (const auto behaviour : {Rfc2217Peer::Behaviour::Silent, Rfc2217Peer::Behaviour::RefuseComPort}) {
        Rfc2217Peer server(behaviour);
        ASSERT_TRUE(ports.link(24, server.address()));
        SerialPort port;
        const auto start = Clock::now();
        EXPECT_FALSE(device::openWithRetries(port, 24));
        EXPECT_LE(msSince(start), serial::os::net::NET_OPEN_MS + 1000);
        EXPECT_EQ(server.connections(), 1);
        ::unlink(ports.entry(24).c_str());
    }
}

// RFC 854 and 1143 on what a server sends: outside BINARY the NUL after CR goes; an option switched off
// that this side never had is not answered.
TEST(Rfc2217LinkTest, TheServersDataOutsideBinaryLosesTheNulAfterCr) {
    Rfc2217Peer peer;
    SerialPort port;
    ASSERT_TRUE(port.OpenDevice(peer.address()));
    peer.send(bytes({IAC, WONT, 0}) + std::string("a\r\0b\r", 5));
    ASSERT_TRUE(port.WaitForInput(testsupport::WAIT_MS));
    EXPECT_EQ(readLine(port), "a");
    ASSERT_TRUE(port.WaitForInput(testsupport::WAIT_MS));
    EXPECT_EQ(readLine(port), "b");
}

// The open's time for a name is split over its addresses: an IPv6 address that silently drops gets its
// part, and the IPv4 address after it is still reached in time.
TEST(NetOpenTest, AnAddressThatDropsLeavesTimeForTheNext) {
    Rfc2217Peer server;
    // [::1] at the same TCP port: a listener whose queue is full, so that its SYNs are dropped.
    const int full = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    const std::string v4 = server.rawAddress();
    const int tcpPort = std::stoi(v4.substr(v4.rfind(':') + 1));
    address.sin6_port = htons(static_cast<uint16_t>(tcpPort));
    if (full < 0 || ::bind(full, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(full, 0) != 0)
        GTEST_SKIP() << "no IPv6 loopback here";
    std::vector<int> queued;
    for (int i = 0; i < 4; ++i) {
        const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        (void)::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        queued.push_back(fd);
    }
    std::vector<serial::os::sock::Endpoint> endpoints =
        serial::os::sock::resolve("::1", tcpPort, true).endpoints;
    for (const auto& e : serial::os::sock::resolve("127.0.0.1", tcpPort, true).endpoints)
        endpoints.push_back(e);
    ASSERT_EQ(endpoints.size(), 2u);
    const auto start = Clock::now();
    const serial::os::net::Reached reached =
        serial::os::net::connectAny(endpoints, serial::os::net::NET_OPEN_MS, nullptr);
    EXPECT_TRUE(reached.connected.socket) << serial::describe(reached.connected.failure.cause);
    // Half of the time went to [::1], the rest was left for 127.0.0.1, which answers at once.
    EXPECT_GE(msSince(start), serial::os::net::NET_OPEN_MS / 2 - 100);
    EXPECT_LT(msSince(start), serial::os::net::NET_OPEN_MS);
    for (const int fd : queued) ::close(fd);
    ::close(full);
}

TEST(NetOpenTest, EachFailureHasItsCauseWithinTheBound) {
    // A listener whose queue of unaccepted connections is full: the kernel drops further SYNs, so a
    // connection is never answered (a silent server, on the loopback address).
    const int full = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(full, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(full, 0), 0);
    ASSERT_EQ(::getsockname(full, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string fullAddress = "tcp://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    std::vector<int> queued;
    for (int i = 0; i < 4; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        (void)::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        queued.push_back(fd);
    }
    Rfc2217Peer refusing(Rfc2217Peer::Behaviour::RefuseComPort);
    Rfc2217Peer silent(Rfc2217Peer::Behaviour::Silent);

    struct Case {
        const char* what;
        std::string address;
        OpenError cause;
    };
    const Case cases[] = {
        {"nothing listens", "tcp://127.0.0.1:" + std::to_string(testsupport::freeTcpPort()),
         OpenError::Refused},
        {"nothing listens on IPv6", "tcp://[::1]:" + std::to_string(testsupport::freeTcpPort()),
         OpenError::Refused},
        {"nothing listens (IPv6 or IPv4 for the name)",
         "tcp://localhost:" + std::to_string(testsupport::freeTcpPort()), OpenError::Refused},
        // Empty labels: the resolver refuses the name without asking any server.
        {"a name that cannot be resolved", "tcp://no..such..host:4001", OpenError::NameNotResolved},
        {"a server that never answers", fullAddress, OpenError::TimedOut},
        {"COM-PORT-OPTION refused", refusing.address(), OpenError::ComPortRefused},
        {"no RFC 2217 answer at all", silent.address(), OpenError::SilentServer},
    };
    for (const Case& c : cases) {
        SerialPort port;
        const auto start = Clock::now();
        EXPECT_FALSE(port.OpenDevice(c.address)) << c.what;
        EXPECT_EQ(port.lastOpenError(), c.cause) << c.what << ": " << serial::describe(port.lastOpenError());
        // The connect bound, plus what a loaded machine may add.
        EXPECT_LE(msSince(start), serial::os::net::NET_OPEN_MS + 1000) << c.what;
    }
    for (const int fd : queued) ::close(fd);
    ::close(full);
}

TEST(NetOpenTest, InterruptingTheLinkEndsAnOpenAtOnce) {
    Rfc2217Peer silent(Rfc2217Peer::Behaviour::Silent);
    SerialPort port;
    std::thread interrupter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        port.interruptWaits();
    });
    const auto start = Clock::now();
    EXPECT_FALSE(port.OpenDevice(silent.address()));
    interrupter.join();
    EXPECT_LT(msSince(start), serial::os::net::NET_OPEN_MS / 2);
}

}  // namespace
