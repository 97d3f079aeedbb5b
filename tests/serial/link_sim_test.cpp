// The link and the exchange patterns against the simulated device, reached as a COM number through a
// PELIMORVANT_PORTS directory, with the device's faults: replies too long, with comma decimals, of binary
// bytes, in single bytes, and the device going away.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <sys/resource.h>

#include "serial/commands.h"
#include "serial/exchange.h"
#include "serial/ports.h"
#include "serial/serial_port.h"
#include "sim/simulator.h"

namespace cmd = serial::cmd;
using serial::SerialPort;

namespace {

constexpr int COM_NUMBER = 7;

// Each test gets its own ports directory, simulator and open port. The simulator must run before
// the port is opened, because the COM link exists only as long as the device does.
class LinkSimTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, since mkdtemp puts the final name in place of the X characters.
        char tmpl[] = "/tmp/peli-sim-ports-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        setenv(serial::PORTS_DIR_ENV, tmpl, 1);
        serial::resetPortMapping();

        sim::Options options;
        options.portsDir = m_dir.string();
        options.comNumber = COM_NUMBER;
        // Keeps the axes where the update below puts them, so tests can compare positions exactly.
        options.movePositions = false;
        device = std::make_unique<sim::Simulator>(options);
        ASSERT_TRUE(device->start());
        device->update([](sim::DeviceModel& m) {
            m.axis[0].position = 1.5;
            m.axis[1].position = -2.25;
            m.axis[2].position = 10.0;
        });
        ASSERT_TRUE(port.Open(COM_NUMBER)) << serial::describe(port.lastOpenError());
    }

    void TearDown() override {
        // The port is closed before the device goes, and the directory is removed last, when
        // neither uses it any more.
        port.Close();
        device.reset();
        unsetenv(serial::PORTS_DIR_ENV);
        serial::resetPortMapping();
        std::filesystem::remove_all(m_dir);
    }

    // Changes a copy of the current faults and sets it back, so faults not named by the caller
    // keep their values. The plain function pointer admits only lambdas without captures.
    void setFaults(void (*change)(sim::Faults&)) {
        sim::Faults f = device->faults();
        change(f);
        device->setFaults(f);
    }

    std::unique_ptr<sim::Simulator> device;
    SerialPort port;
    char reply[SerialPort::LINE_BUFFER_SIZE] = "before";

private:
    std::filesystem::path m_dir;
};

}  // namespace

TEST_F(LinkSimTest, IdentificationAndAPollOverTheComNumber) {
    EXPECT_EQ(port.devicePath(), device->portLink());
    ASSERT_TRUE(serial::query(port, cmd::IDENTIFY, reply));
    EXPECT_NE(std::strstr(reply, cmd::DEVICE_ID_TEXT), nullptr) << reply;

    serial::resynchronise(port);
    ASSERT_TRUE(serial::query(port, cmd::POS, reply));
    float pos[3] = {};
    ASSERT_EQ(serial::scanFloats(reply, pos, 3), 3) << reply;
    EXPECT_EQ(pos[0], 1.5f);
    EXPECT_EQ(pos[1], -2.25f);
    EXPECT_EQ(pos[2], 10.0f);
    // Waits for all bytes before comparing: 9 for "?version\r", 1 for the CR of the
    // resynchronisation and 6 for "\r?pos\r" make 16.
    ASSERT_TRUE(device->waitForReceived(16, 2000));
    EXPECT_EQ(device->received(), "?version\r\r\r?pos\r");
}

TEST_F(LinkSimTest, OverlongReplyComesIn63CharactersAndResynchronisationDropsTheRest) {
    setFaults([](sim::Faults& f) { f.overlong = true; });
    ASSERT_TRUE(serial::query(port, cmd::ERR, reply));
    EXPECT_EQ(std::strlen(reply), 63u);
    // Switched off before the next query, so that a wrong answer there can only come from the
    // remainder of the long reply still in the queue.
    setFaults([](sim::Faults& f) { f.overlong = false; });

    serial::resynchronise(port);
    ASSERT_TRUE(serial::query(port, cmd::ERR, reply));
    EXPECT_STREQ(reply, "0");
}

TEST_F(LinkSimTest, CommaDecimalsYieldTheFirstIntegerPartOnly) {
    setFaults([](sim::Faults& f) { f.commaDecimals = true; });
    ASSERT_TRUE(serial::query(port, cmd::POS, reply));
    // The sevens mark the elements the parser must leave alone; x is 1.5, so the reply starts with
    // "1,5" and only the 1 is read.
    float pos[3] = {7.f, 7.f, 7.f};
    EXPECT_EQ(serial::scanFloats(reply, pos, 3), 1) << reply;
    EXPECT_EQ(pos[0], 1.f);
    EXPECT_EQ(pos[1], 7.f);
    EXPECT_EQ(pos[2], 7.f);
}

TEST_F(LinkSimTest, BinaryRepliesKeepEveryByte) {
    setFaults([](sim::Faults& f) { f.garbage = true; });
    // Sent and read by hand instead of through query, because the length from ReadLine is needed:
    // the reply starts with a NUL, and string functions would take it for empty.
    serial::sendCommand(port, cmd::POS);
    ASSERT_TRUE(port.WaitForInput());
    ASSERT_EQ(port.ReadLine(reply), 7);
    EXPECT_EQ(std::memcmp(reply, "\0\xff\x80\x1b\x7f\xfe\x01", 7), 0);
}

TEST_F(LinkSimTest, ReplyArrivingByteByByteIsOneLine) {
    setFaults([](sim::Faults& f) { f.splitBytes = true; });
    ASSERT_TRUE(serial::query(port, cmd::VERSION, reply));
    EXPECT_STREQ(reply, device->model().version.c_str());
}

TEST_F(LinkSimTest, DeviceGoingAwayMidReplyEndsInALatchedHangUpWithoutSpinning) {
    setFaults([](sim::Faults& f) {
        f.hangUpAfterCommands = 1;
        f.hangUpAfterReplyBytes = 4;
    });
    const auto start = std::chrono::steady_clock::now();
    serial::query(port, cmd::POS, reply);  // a few bytes, or none if the hang-up overtook them
    // Six covers both outcomes: at most four bytes of a reply, or the untouched "before", which
    // has six characters.
    EXPECT_LE(std::strlen(reply), 6u);
    // Must return early on the hang-up: the five-second limit below is half of the wait asked for
    // here.
    EXPECT_FALSE(port.WaitForInput(10000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(port.hungUp());

    // RUSAGE_SELF covers every thread of the process, so the measured time is an upper bound for
    // what the queries use.
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(serial::query(port, cmd::POS, reply));
    getrusage(RUSAGE_SELF, &after);
    // A spinning poll() spends its time in the kernel: user and system time both count.
    auto seconds = [](const rusage& u) {
        // Whole seconds and microseconds are summed separately: 1 s 200000 us of user and 0 s
        // 300000 us of system time give 1.5.
        return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    const double cpu = seconds(after) - seconds(before);
    EXPECT_LT(cpu, 0.5);  // 100 spinning waits of 50 ms would take 5 s

    // Closing first makes the next Open start afresh, and it then fails on the missing link.
    port.Close();
    EXPECT_FALSE(port.Open(COM_NUMBER));  // the COM link went with the device
    EXPECT_EQ(port.lastOpenError(), serial::OpenError::NoSuchPort);
}
