// The link to a network port: through ser2net (raw and RFC 2217) in front of the simulated device with
// the exact bytes it receives, the server stopped under it, a second client turned away; the IAC byte
// both ways and the negotiation against the tests' own RFC 2217 peer; and each way an open fails, within
// its bound.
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
#include "rfc2217_peer.h"
#include "serial/exchange.h"
#include "serial/net_port.h"
#include "serial/serial_port.h"
#include "sim/simulator.h"
#include "tests/support/ser2net_fixture.h"
#include "tests/support/sim_fixture.h"

using peli::test::Rfc2217Peer;
using serial::OpenError;
using serial::SerialPort;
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

constexpr int IAC = 255, SB = 250, SE = 240, WILL = 251, DO = 253;

TEST(Rfc2217LinkTest, NegotiatesTheLineAndCarriesIacBothWays) {
    Rfc2217Peer peer;
    SerialPort port;
    ASSERT_TRUE(port.OpenDevice(peer.address())) << serial::describe(port.lastOpenError());
    EXPECT_EQ(
        peer.wire(),
        bytes({IAC, WILL, 0,  IAC, DO, 0,   IAC,  WILL, 3,   IAC, DO,  3,  IAC, WILL, 44,  // offers
               IAC, SB,   44, 1,   0,  1,   0xC2, 0,    IAC, SE,  IAC, SB, 44,  2,    8,  IAC, SE, IAC, SB,
               44,  3,    1,  IAC, SE, IAC, SB,   44,   4,   1,   IAC, SE, IAC, SB,   44, 5,   1,  IAC, SE}));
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
        {"COM-PORT-OPTION refused", refusing.address(), OpenError::LineSettings},
        {"no RFC 2217 answer at all", silent.address(), OpenError::LineSettings},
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
