// monitor --reconnect end to end: the cable pulled while the lines run, another adapter plugged in
// meanwhile, and the same one back.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/cli/cli.h"
#include "serial/port_watch.h"
#include "sim/simulator.h"
#include "tests/support/sim_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Waits until the device has received `n` status ticks (each ends with the error query).
bool ticksReceived(const sim::Simulator& device, std::size_t n) {
    const auto end = Clock::now() + std::chrono::milliseconds(testsupport::WAIT_MS);
    while (count(device.received(), "?err\r") < n) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

sim::Options onPort(const testsupport::PortsDir& ports, int number) {
    sim::Options options;
    options.portsDir = ports.path();
    options.comNumber = number;
    options.movePositions = false;
    return options;
}

TEST(CliReconnect, MonitorGoesOnWhenTheSamePortComesBackAndNeverTakesAnother) {
    testsupport::useTestLockDirectory();
    testsupport::PortsDir ports;
    sim::Simulator device(onPort(ports, 3));
    ASSERT_TRUE(device.start());
    sim::Simulator other(onPort(ports, 4));

    std::string cableError;
    std::thread cable([&] {
        if (!ticksReceived(device, 2)) {
            cableError = "no ticks before the cable was pulled";
            return;
        }
        device.hangUp();
        // Another adapter appears while the program waits: it is not taken.
        if (!other.start())
            cableError = "the other device did not start";
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * serial::PORT_CHANGE_MAX_DELAY_MS));
        device.clearLog();
        if (!device.plugIn())
            cableError = "the device did not come back";
    });

    const char* argv[] = {"pelimorvant-cli", "monitor", "COM3", "--count", "4", "--reconnect"};
    std::ostringstream out, err;
    const int code = cli::runCli(6, argv, out, err);
    cable.join();
    ASSERT_EQ(cableError, "");
    EXPECT_EQ(code, 0) << err.str();

    const std::string text = out.str();
    const std::size_t lost = text.find("-- link lost at ");
    const std::size_t back = text.find("-- reconnected at ");
    ASSERT_NE(lost, std::string::npos) << text;
    ASSERT_NE(back, std::string::npos) << text;
    EXPECT_LT(lost, back);
    EXPECT_EQ(count(text, "|  OK\n"), 4u) << text;
    EXPECT_GE(count(text.substr(back), "|  OK\n"), 1u) << text;
    EXPECT_NE(err.str().find("waiting up to 5 minutes for COM3"), std::string::npos) << err.str();
    // Back on the same port: identified, the settings read, then polled.
    const std::string wire = device.received();
    EXPECT_EQ(wire.rfind("?version\r", 0), 0u) << testsupport::escapeBytes(wire);
    EXPECT_NE(wire.find("\r?encnumber\r"), std::string::npos);
    EXPECT_NE(wire.find("\r?pos\r"), std::string::npos);
    EXPECT_EQ(other.received(), "");
}

}  // namespace
