// Identification, zeroing, activation and the port probe against simulated devices.
#include <gtest/gtest.h>
#include <sys/inotify.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "device/session.h"
#include "serial/ports.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/sim_fixture.h"

namespace {

using namespace device;

class SessionTest : public testsupport::SimLinkTest {};

TEST_F(SessionTest, IdentifyDevice) {
    struct Case {
        std::optional<std::string> version;  // nothing: the device stays silent
        bool replied, isPelimorvant;
    };
    const Case cases[] = {
        {"Pelimorvant 3D V1.03", true, true},  {"Firmware 2.0 (Pelimorvant 3D)", true, true},
        {"pelimorvant 3d V1.03", true, false},  // exact case only
        {"Pelimorvant3D", true, false},        {"", true, false},
        {std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version.value_or("(silent)"));
        clearWire();
        setFaults([&c](sim::Faults& f) { f.silent = !c.version; });
        if (c.version)
            sim().update([&c](sim::DeviceModel& m) { m.version = *c.version; });
        const IdentifyResult result = IdentifyDevice(port());
        // Nine bytes, no resynchronisation and no CR before the query.
        EXPECT_TRUE(wireIs("?version\r"));
        EXPECT_EQ(result.replied, c.replied);
        EXPECT_EQ(result.isPelimorvant, c.isPelimorvant);
        EXPECT_STREQ(result.text, c.version.value_or("").c_str());
    }
}

TEST_F(SessionTest, ZeroAxisWritesNineBytesAndReadsNothing) {
    const char* const expected[] = {"!pos x 0\r", "!pos y 0\r", "!pos z 0\r"};
    sim().update([](sim::DeviceModel& m) {
        for (auto& axis : m.axis) axis.position = 5.0;
    });
    for (int a = 0; a < AXIS_COUNT; ++a) {
        SCOPED_TRACE(a);
        clearWire();
        // A line waiting before the command is still waiting afterwards: zeroing reads nothing.
        sim().inject("pending\r");
        ASSERT_TRUE(port().WaitForInput(testsupport::WAIT_MS));
        DeviceState state;
        EXPECT_FALSE(Session(port(), state).zero(static_cast<AxisIndex>(a)).linkLost);
        EXPECT_TRUE(wireIs(expected[a]));
        EXPECT_DOUBLE_EQ(sim().model().axis[a].position, 0.0);
        char line[serial::SerialPort::LINE_BUFFER_SIZE] = {};
        port().ReadLine(line);
        EXPECT_STREQ(line, "pending");
    }
}

TEST_F(SessionTest, OpenWithRetries) {
    testsupport::PortsDir ports;
    ASSERT_TRUE(ports.link(3, sim().ttyPath()));
    port().Close();
    EXPECT_FALSE(openWithRetries(port(), 4));  // no such port
    EXPECT_FALSE(port().isOpen());
    EXPECT_TRUE(openWithRetries(port(), 3));
    serial::SerialPort second;
    EXPECT_FALSE(openWithRetries(second, 3));  // held by the first
}

int openDescriptorCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// COM1, COM3 and COM10 are devices (COM10 held by another link); the others are no serial devices or
// do not exist, except COM8 which cannot be examined. The list is sorted as text. Nothing is opened
// for it: opening a port can reset the board behind it.
TEST(PortProbe, ListsExistingSerialDevicesSortedAsTextWithoutOpeningThem) {
    testsupport::useTestLockDirectory();
    sim::Simulator devices[3];
    for (auto& device : devices) ASSERT_TRUE(device.start());
    testsupport::PortsDir ports;
    ASSERT_TRUE(ports.link(1, devices[0].ttyPath()));
    ASSERT_TRUE(ports.link(3, devices[1].ttyPath()));
    ASSERT_TRUE(ports.link(10, devices[2].ttyPath()));
    std::ofstream(ports.entry(2)) << "a plain file\n";      // no serial device
    ASSERT_TRUE(ports.link(4, ports.path() + "/missing"));  // nothing behind the link
    std::filesystem::create_directory(ports.entry(6));      // a directory
    ASSERT_TRUE(ports.link(7, "/dev/null"));                // a device, but no tty
    ASSERT_TRUE(ports.link(8, ports.entry(8)));             // a link to itself: open fails (ELOOP)
    serial::resetPortMapping();

    serial::SerialPort holder;
    ASSERT_TRUE(holder.OpenDevice(devices[2].ttyPath()));

    struct Expected {
        const char* name;
        int number;
        serial::OpenError probe;
    };
    const Expected expected[] = {
        {"COM1", 1, serial::OpenError::None},
        {"COM10", 10, serial::OpenError::Busy},
        {"COM3", 3, serial::OpenError::None},
        {"COM8", 8, serial::OpenError::System},
    };

    // Any open of the devices' nodes would show up here.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    for (auto& device : devices) ASSERT_GE(::inotify_add_watch(watch, device.ttyPath().c_str(), IN_OPEN), 0);
    const int descriptorsBefore = openDescriptorCount();
    const std::vector<PortEntry> found = EnumerateComPorts();
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore) << "a probe descriptor was left open";
    char events[256];
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "a port was opened to list it";
    ::close(watch);

    ASSERT_EQ(found.size(), std::size(expected));
    for (std::size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(found[i].name, expected[i].name);
        EXPECT_EQ(found[i].number, expected[i].number);
        EXPECT_EQ(found[i].path, ports.entry(expected[i].number));
        EXPECT_EQ(found[i].probe, expected[i].probe);
    }

    // The probe released every port: the listed free ones open at once.
    serial::SerialPort link;
    EXPECT_TRUE(openWithRetries(link, 1));
}

TEST(PortProbe, PortTheUserMayNotOpenIsListed) {
    sim::Simulator device;
    ASSERT_TRUE(device.start());
    testsupport::PortsDir ports;
    ASSERT_EQ(::chmod(ports.path().c_str(), 0755), 0);  // the ports folder itself is open to everyone
    ASSERT_TRUE(ports.link(5, device.ttyPath()));
    ASSERT_EQ(::chmod(device.ttyPath().c_str(), 0), 0);
    const std::optional<std::string> listed = testsupport::asOrdinaryUser([] {
        std::string text;
        for (const PortEntry& port : EnumerateComPorts())
            text += port.name + " " + std::to_string(static_cast<int>(port.probe)) + "\n";
        return text;
    });
    if (!listed)
        GTEST_SKIP() << "root cannot become an ordinary user here";
    EXPECT_EQ(*listed, "COM5 " + std::to_string(static_cast<int>(serial::OpenError::PermissionDenied)) + "\n");
}

TEST(PortProbe, NoPortsGiveAnEmptyList) {
    testsupport::PortsDir ports;
    EXPECT_TRUE(EnumerateComPorts().empty());
}

}  // namespace
