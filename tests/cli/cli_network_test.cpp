// pelimorvant-cli on a network port: ser2net in front of the simulated device, raw and RFC 2217. Each
// command sends exactly the bytes it sends on the local line (COM3, the same simulator), and gives the
// same result; a server stopped under `monitor` ends it with LINK_LOST, and one that kicks it off for a
// newer client says so; a refusing server and a second client turned away have their own exit codes; a
// COM number bound to a server is opened once; each cause of a failed open in its words, with the
// server's own words where it said something; `monitor --reconnect` says a repeated refusal once. Run
// in-process, or as the Windows build under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/cli/exit_codes.h"
#include "serial/net_port.h"
#include "serial/ports.h"
#include "serial/serial_port.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/rfc2217_peer.h"
#include "tests/support/ser2net_fixture.h"

namespace {

using cli::ExitCode;
using testsupport::Rfc2217Peer;
using testsupport::Ser2net;

using Clock = std::chrono::steady_clock;

long msSince(Clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

class CliNetworkTest : public clitest::CliFixture, public ::testing::WithParamInterface<Ser2net::Mode> {
  protected:
    void SetUp() override {
        CliFixture::SetUp();
        m_server = std::make_unique<Ser2net>(sim().ttyPath(), GetParam());
        ASSERT_TRUE(m_server->started()) << m_server->log();
        m_dir = m_ports->path();
    }
    void TearDown() override {
        m_server.reset();
        CliFixture::TearDown();
    }

    struct Run {
        int code;
        std::string out;
        std::string err;
        std::string wire;
    };
    // Runs `args` with PORT replaced by `port`; the wire is what the simulator received meanwhile.
    Run runOn(const std::string& port, std::vector<std::string> args) {
        for (std::string& a : args) {
            if (a == "PORT")
                a = port;
        }
        clearWire();
        const int code = run(args);
        return Run{code, m_out, m_err, wire()};
    }

    // The program as a process of its own (the Windows build under Wine when the tests run that).
    static std::vector<std::string> program(const std::vector<std::string>& args) {
        std::vector<std::string> command = clitest::externalCommand();
        if (command.empty())
            command = {PELI_CLI_PROGRAM};
        command.insert(command.end(), args.begin(), args.end());
        return command;
    }

    // COMn bound to `address`: a link in the ports folder, or for the Windows build (which has no such
    // folder) a number remembered with `ports --add`, run without PELIMORVANT_PORTS until unbind() (with
    // it, the ports would be that folder's entries and no number would be remembered); unbind() undoes it.
    void bind(int number, const std::string& address) {
        if (clitest::externalCommand().empty()) {
            ASSERT_TRUE(m_ports->link(number, address));
        } else {
            ::unsetenv(serial::PORTS_DIR_ENV);
            ASSERT_EQ(run({"ports", "--add", serial::portName(number), address}), 0) << m_err;
        }
    }
    void unbind(int number) {
        if (clitest::externalCommand().empty()) {
            std::filesystem::remove(m_ports->entry(number));
        } else {
            run({"ports", "--forget", serial::portName(number)});
            ::setenv(serial::PORTS_DIR_ENV, m_ports->path().c_str(), 1);
        }
    }

    std::unique_ptr<Ser2net> m_server;
    std::string m_dir;
};

TEST_P(CliNetworkTest, EveryCommandSendsTheBytesOfTheLocalLine) {
    const std::string backup = m_dir + "/backup.json";
    struct Case {
        const char* what;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"read", {"read", "PORT"}},
        {"write --save", {"write", "PORT", backup, "--save"}},
        {"monitor", {"monitor", "PORT", "--count", "3", "--amplitudes", "--format", "csv"}},
        {"identify", {"identify", "PORT", "--format", "json"}},
    };
    ASSERT_EQ(run({"read", "COM3", "--output", backup}), 0) << m_err;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Run local = runOn("COM3", c.args);
        const Run network = runOn(m_server->address(), c.args);
        EXPECT_EQ(network.code, local.code) << "network: " << network.err << "\nlocal: " << local.err;
        EXPECT_EQ(testsupport::escapeBytes(network.wire), testsupport::escapeBytes(local.wire));
        if (c.args[0] == "read") {
            EXPECT_EQ(network.out, local.out);
        }
    }
}

TEST_P(CliNetworkTest, SignalCheckRecordsThroughTheServer) {
    const Run local =
        runOn("COM3", {"signal-check", "PORT", "--axes", "x", "--duration", "1", "--output", m_dir});
    const Run network = runOn(m_server->address(),
                              {"signal-check", "PORT", "--axes", "x", "--duration", "1", "--output", m_dir});
    // The axis stands still: bad, by either way. Every tick asks the same, so the two wires agree as far
    // as the shorter one goes (a second of ticks may hold one more or less).
    EXPECT_EQ(network.code, cli::toInt(ExitCode::SIGNAL_BAD)) << m_err;
    EXPECT_EQ(network.code, local.code) << "network: " << network.err << "\nlocal: " << local.err;
    const std::size_t common = std::min(local.wire.size(), network.wire.size());
    EXPECT_GT(common, 100u);
    EXPECT_EQ(testsupport::escapeBytes(network.wire.substr(0, common)),
              testsupport::escapeBytes(local.wire.substr(0, common)));
}

TEST_P(CliNetworkTest, AServerStoppedUnderTheMonitorEndsItWithLinkLost) {
    testsupport::Child child(program({"monitor", m_server->address(), "--format", "csv"}));
    ASSERT_TRUE(child.started());
    child.readUntil([&] { return std::count(child.out().begin(), child.out().end(), '\n') >= 3; });
    ASSERT_GE(std::count(child.out().begin(), child.out().end(), '\n'), 3) << child.err();
    const auto stopped = std::chrono::steady_clock::now();
    m_server->stop();
    EXPECT_EQ(child.wait(), cli::toInt(ExitCode::LINK_LOST)) << child.err();
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(5));
    EXPECT_NE(child.err().find("was lost"), std::string::npos) << child.err();
}

// `monitor --reconnect`: the server back after a stop is connected to again, and the monitor goes on.
TEST_P(CliNetworkTest, TheMonitorConnectsAgainWhenTheServerIsBack) {
    // JSON: the gap is marked by event lines.
    testsupport::Child child(program({"monitor", m_server->address(), "--reconnect", "--format", "json"}));
    ASSERT_TRUE(child.started());
    auto lines = [&] { return std::count(child.out().begin(), child.out().end(), '\n'); };
    child.readUntil([&] { return lines() >= 3; });
    m_server->stop();
    child.readUntil([&] { return child.out().find("\"event\":\"link lost\"") != std::string::npos; });
    ASSERT_NE(child.out().find("\"event\":\"link lost\""), std::string::npos) << child.err();
    ASSERT_TRUE(m_server->start()) << m_server->log();
    child.readUntil([&] { return child.out().find("\"event\":\"reconnected\"") != std::string::npos; });
    ASSERT_NE(child.out().find("\"event\":\"reconnected\""), std::string::npos) << child.err();
    const auto after = lines();
    child.readUntil([&] { return lines() >= after + 2; });
    EXPECT_GE(lines(), after + 2);
    EXPECT_EQ(child.wait(SIGINT), 0) << child.err();
}

// A server that gives its port to the newest client (kickolduser) closes the older one's connection: the
// monitor says the server closed it, not that an adapter was unplugged.
TEST_P(CliNetworkTest, AClientKickedOffByTheServerIsToldSo) {
    m_server.reset();
    Ser2net kicking(sim().ttyPath(), GetParam(), false, true);
    ASSERT_TRUE(kicking.started()) << kicking.log();
    testsupport::Child child(program({"monitor", kicking.address(), "--format", "csv"}));
    ASSERT_TRUE(child.started());
    child.readUntil([&] { return std::count(child.out().begin(), child.out().end(), '\n') >= 3; });
    serial::SerialPort newer;
    ASSERT_TRUE(newer.OpenDevice(kicking.address()));
    EXPECT_EQ(child.wait(), cli::toInt(ExitCode::LINK_LOST)) << child.err();
    EXPECT_NE(child.err().find("the server closed the connection"), std::string::npos) << child.err();
    EXPECT_EQ(child.err().find("adapter unplugged"), std::string::npos) << child.err();
}

// A COM number bound to a server is opened once: a silent server costs the open's bound once, not five
// times; an RFC 2217 address at a raw port sends the negotiation into the device once.
TEST_P(CliNetworkTest, ABoundComNumberIsOpenedOnce) {
    Rfc2217Peer silent(Rfc2217Peer::Behaviour::Silent);
    const bool raw = GetParam() == Ser2net::Mode::Raw;
    const std::string address =
        raw ? "rfc2217://127.0.0.1:" + std::to_string(m_server->tcpPort()) : silent.address();
    bind(24, address);
    const auto start = Clock::now();
    const Run r = runOn("COM24", {"identify", "PORT"});
    const long took = msSince(start);
    unbind(24);
    EXPECT_EQ(r.code, cli::toInt(ExitCode::SERVER_NO_ANSWER)) << r.err;
    EXPECT_NE(
        r.err.find("COM24 (" + address + "): the server took the connection but did not answer RFC 2217"),
        std::string::npos)
        << r.err;
    // The open's bounds, plus a program's start (under Wine: seconds) and a loaded machine.
    EXPECT_LT(took, serial::os::net::NET_OPEN_MS * 2 + 2000);
    if (raw) {
        // The offers of BINARY, SUPPRESS-GO-AHEAD and COM-PORT-OPTION, once.
        const std::string opening("\xff\xfb\x00\xff\xfd\x00\xff\xfb\x03\xff\xfd\x03\xff\xfb\x2c", 15);
        EXPECT_EQ(testsupport::escapeBytes(r.wire), testsupport::escapeBytes(opening));
    } else {
        EXPECT_EQ(silent.connections(), 1);
    }
}

// Each cause in its words: the server's own words quoted where it said something, "another client" only
// where it said its port is in use, and a Telnet server without RFC 2217 told how to serve rfc2217://.
TEST_P(CliNetworkTest, EachCauseOfAFailedOpenInItsWords) {
    if (GetParam() != Ser2net::Mode::Rfc2217)
        GTEST_SKIP() << "one run is enough";
    Ser2net missingDevice("/nonexistent/ttyPELI", Ser2net::Mode::Rfc2217);
    Ser2net telnetOnly(sim().ttyPath(), Ser2net::Mode::Telnet);
    ASSERT_TRUE(missingDevice.started()) << missingDevice.log();
    ASSERT_TRUE(telnetOnly.started()) << telnetOnly.log();
    struct Case {
        std::string address;
        ExitCode code;
        std::string words;
    };
    const Case cases[] = {
        {missingDevice.address(), ExitCode::OPEN_FAILED,
         "the server closed the connection at once, saying \"Device open failure: Value or file not found\": "
         "it "
         "could not use its own serial port"},
        {telnetOnly.address(), ExitCode::OPEN_FAILED,
         "the server speaks Telnet without RFC 2217 (it refused the COM Port Control option). For rfc2217:// "
         "its accepter needs RFC 2217 (ser2net: telnet(rfc2217) instead of telnet)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run({"identify", c.address}), cli::toInt(c.code)) << m_err;
        EXPECT_NE(m_err.find(c.address + ": " + c.words), std::string::npos) << m_err;
        EXPECT_EQ(m_err.find("another client"), std::string::npos) << m_err;
    }
}

// `monitor --reconnect` on a server that keeps turning it away says so once, not at every try, and
// tries with growing pauses.
TEST_P(CliNetworkTest, TheMonitorSaysARepeatedRefusalOnce) {
    if (GetParam() != Ser2net::Mode::Raw)
        GTEST_SKIP() << "one run is enough";
    Rfc2217Peer server;
    server.answerLines("Pelimorvant 3D V1.00\r");
    testsupport::Child child(program({"monitor", server.rawAddress(), "--reconnect", "--format", "csv"}));
    ASSERT_TRUE(child.started());
    child.readUntil([&] { return std::count(child.out().begin(), child.out().end(), '\n') >= 3; });
    server.setBehaviour(Rfc2217Peer::Behaviour::InUse);
    server.dropClient();
    const auto lost = Clock::now();
    // Two tries: after a second, and after two more.
    while (server.connections() < 3 && msSince(lost) < 10000) child.readUntil([] { return false; }, 100);
    ASSERT_EQ(server.connections(), 3) << child.err();
    EXPECT_GE(msSince(lost), 3000 - 100);
    EXPECT_EQ(child.wait(SIGINT), cli::toInt(ExitCode::LINK_LOST)) << child.err();
    const std::string said = "the server turned the connection away (\"Port already in use\")";
    const std::size_t first = child.err().find(said);
    EXPECT_NE(first, std::string::npos) << child.err();
    EXPECT_EQ(child.err().find(said, first + 1), std::string::npos) << child.err();
}

TEST_P(CliNetworkTest, ASecondClientIsTurnedAwayAndNothingListeningIsRefused) {
    // The window (or another program) has the port on the server.
    serial::SerialPort first;
    ASSERT_TRUE(first.OpenDevice(m_server->address()));
    EXPECT_EQ(run({"identify", m_server->address()}), cli::toInt(ExitCode::PORT_BUSY));
    EXPECT_NE(m_err.find("the server turned the connection away (\"Port already in use\")"),
              std::string::npos)
        << m_err;
    first.Close();

    const std::string nobody = "tcp://127.0.0.1:" + std::to_string(testsupport::freeTcpPort());
    EXPECT_EQ(run({"read", nobody}), cli::toInt(ExitCode::SERVER_REFUSED));
    EXPECT_NE(m_err.find(nobody + ": the server refused the connection"), std::string::npos) << m_err;
    EXPECT_EQ(run({"read", "tcp://no..such..host:4001"}), cli::toInt(ExitCode::SERVER_NOT_FOUND)) << m_err;
}

TEST_P(CliNetworkTest, TheDoctorExplainsWhatItCan) {
    const std::string nobody = "rfc2217://127.0.0.1:" + std::to_string(testsupport::freeTcpPort());
    EXPECT_EQ(run({"doctor", nobody}), cli::toInt(ExitCode::SERVER_REFUSED));
    EXPECT_NE(m_out.find("error: " + nobody + ": the server refused the connection"), std::string::npos)
        << m_out;
    EXPECT_EQ(run({"doctor", "tcp://no..such..host:4001"}), cli::toInt(ExitCode::SERVER_NOT_FOUND));
    EXPECT_NE(m_out.find("the server's name was not found"), std::string::npos) << m_out;
    EXPECT_EQ(run({"doctor", m_server->address()}), 0) << m_out;
    EXPECT_NE(m_out.find("the server accepts the connection and serves the port, and the Pelimorvant 3D "
                         "behind it answers"),
              std::string::npos)
        << m_out;
    // A server that accepts but never passes an answer on: identify would fail, and so does the doctor.
    Rfc2217Peer silent(Rfc2217Peer::Behaviour::Silent);
    EXPECT_EQ(run({"doctor", silent.rawAddress()}), cli::toInt(ExitCode::NO_ANSWER)) << m_out;
    EXPECT_NE(m_out.find("the server accepts the connection, but nothing answers on its serial port"),
              std::string::npos)
        << m_out;
    // Every port, two of them the same server by two names: the doctor's second look at it is not
    // turned away by its first.
    ASSERT_TRUE(m_ports->link(20, m_server->address()));
    std::string other = m_server->address();
    other.replace(other.find("127.0.0.1"), 9, "localhost");
    ASSERT_TRUE(m_ports->link(21, other));
    EXPECT_EQ(run({"doctor"}), 0) << m_out;
    EXPECT_NE(m_out.find("COM20 (" + m_server->address() + "): the server accepts"), std::string::npos)
        << m_out;
    EXPECT_NE(m_out.find("COM21 (" + other + "): the server accepts"), std::string::npos) << m_out;
}

INSTANTIATE_TEST_SUITE_P(Modes, CliNetworkTest, ::testing::Values(Ser2net::Mode::Raw, Ser2net::Mode::Rfc2217),
                         [](const auto& mode) {
                             return mode.param == Ser2net::Mode::Raw ? "Raw" : "Rfc2217";
                         });

// `ports --add` and `--forget` keep a network port with the remembered numbers (no PELIMORVANT_PORTS;
// a configuration folder of the test's own).
TEST(CliNetworkPorts, AddListAndForget) {
    char dir[] = "/tmp/peli-net-config-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const char* before = std::getenv("XDG_CONFIG_HOME");
    const std::string previous = before != nullptr ? before : "";
    ::unsetenv(serial::PORTS_DIR_ENV);
    ::setenv("XDG_CONFIG_HOME", dir, 1);
    serial::resetPortMapping();
    const auto cli = clitest::runInProcess;
    std::string out, err;
    EXPECT_EQ(cli({"ports", "--add", "COM20", "RFC2217://cabinet-3:4001"}, out, err), 0) << err;
    EXPECT_EQ(out, "COM20\trfc2217://cabinet-3:4001\n");
    EXPECT_EQ(cli({"ports"}, out, err), 0);
    EXPECT_NE(out.find("COM20\trfc2217://cabinet-3:4001\n"), std::string::npos) << out;
    // The number is taken, and the address has one.
    EXPECT_EQ(cli({"ports", "--add", "COM20", "tcp://other:4001"}, out, err), cli::toInt(ExitCode::USAGE));
    EXPECT_NE(err.find("COM20 is taken by rfc2217://cabinet-3:4001"), std::string::npos) << err;
    EXPECT_EQ(cli({"ports", "--add", "COM21", "rfc2217://cabinet-3:4001"}, out, err),
              cli::toInt(ExitCode::USAGE));
    EXPECT_NE(err.find("is COM20 already"), std::string::npos) << err;
    EXPECT_EQ(cli({"ports", "--add", "COM21", "tcp://cabinet-3"}, out, err), cli::toInt(ExitCode::USAGE));
    EXPECT_EQ(cli({"ports", "--forget", "COM20"}, out, err), 0) << err;
    EXPECT_EQ(cli({"ports"}, out, err), 0);
    EXPECT_EQ(out.find("cabinet-3"), std::string::npos) << out;
    if (before != nullptr)
        ::setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    serial::resetPortMapping();
    std::filesystem::remove_all(dir);
}

}  // namespace
