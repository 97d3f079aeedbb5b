// Port numbers: the order of the tty class scan (on a fake tree) and the PELIMORVANT_PORTS directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "serial/linux/tty_class.h"
#include "serial/ports.h"

namespace fs = std::filesystem;

namespace {

// A scratch directory that removes itself.
struct TempDir {
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "peli-ports-XXXXXX").string();
        path = mkdtemp(tmpl.data());
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

// PELIMORVANT_PORTS set for the test's duration; the cached mapping is dropped on both sides.
struct PortsDirEnv {
    explicit PortsDirEnv(const std::string& value) {
        setenv(serial::PORTS_DIR_ENV, value.c_str(), 1);
        serial::resetPortMapping();
    }
    ~PortsDirEnv() {
        unsetenv(serial::PORTS_DIR_ENV);
        serial::resetPortMapping();
    }
};

void addTty(const fs::path& classDir, const std::string& name, bool device, const char* type) {
    fs::create_directories(classDir / name);
    if (device)
        fs::create_directories(classDir / name / "device");
    if (type != nullptr)
        std::ofstream(classDir / name / "type") << type << "\n";
}

}  // namespace

TEST(PortScan, UsbAdaptersFirstInNumericOrderThenOnBoardPortsWithAUart) {
    TempDir sys;
    addTty(sys.path, "ttyS10", true, "4");
    addTty(sys.path, "ttyUSB10", true, nullptr);
    addTty(sys.path, "ttyS0", true, "4");
    addTty(sys.path, "ttyACM0", true, nullptr);
    addTty(sys.path, "ttyUSB2", true, nullptr);
    addTty(sys.path, "ttyS1", true, "0");    // listed by the serial core, no UART behind it
    addTty(sys.path, "ttyS2", false, "4");   // no device: not a port
    addTty(sys.path, "tty0", false, nullptr);  // virtual consoles and the like are not ports
    addTty(sys.path, "console", false, nullptr);
    addTty(sys.path, "ttyUSBx", true, nullptr);
    addTty(sys.path, "ttySAC0", true, "4");

    const std::vector<std::string> expected = {"ttyUSB2", "ttyUSB10", "ttyACM0", "ttyS0", "ttyS10"};
    EXPECT_EQ(serial::os::scanSerialDevices(sys.path.string()), expected);
    EXPECT_TRUE(serial::os::scanSerialDevices((sys.path / "missing").string()).empty());
}

TEST(PortNumbers, PortsDirectoryEntriesAreTheOnlyPorts) {
    TempDir dir;
    fs::create_symlink("/dev/null", dir.path / "COM3");
    std::ofstream(dir.path / "COM12") << "";
    std::ofstream(dir.path / "COM41") << "";
    std::ofstream(dir.path / "COM03") << "";
    PortsDirEnv env(dir.path.string());

    EXPECT_EQ(serial::devicePathForPort(3), (dir.path / "COM3").string());
    EXPECT_EQ(serial::devicePathForPort(12), (dir.path / "COM12").string());
    for (int n : {0, 1, 2, 4, 41})
        EXPECT_EQ(serial::devicePathForPort(n), "") << n;

    // An entry made while the tool runs (a simulator started later) is found under its number.
    fs::create_symlink("/dev/null", dir.path / "COM1");
    EXPECT_EQ(serial::devicePathForPort(1), (dir.path / "COM1").string());
}

TEST(PortNumbers, WithoutAPortsDirectoryTheSerialDevicesOfTheTtyClassCount) {
    TempDir sys;
    addTty(sys.path, "ttyS0", true, "4");
    addTty(sys.path, "ttyACM1", true, nullptr);
    addTty(sys.path, "ttyUSB0", true, nullptr);
    addTty(sys.path, "ttyS1", true, "0");  // no UART: not numbered
    serial::os::setTtyClassDir(sys.path.string());
    TempDir dir;
    const std::string notADirectory = (dir.path / "not-there").string();
    for (const std::string& value : {std::string(), notADirectory}) {
        PortsDirEnv env(value);
        EXPECT_EQ(serial::devicePathForPort(1), "/dev/ttyUSB0");
        EXPECT_EQ(serial::devicePathForPort(2), "/dev/ttyACM1");
        EXPECT_EQ(serial::devicePathForPort(3), "/dev/ttyS0");
        for (int n : {0, 4, 40, 41}) EXPECT_EQ(serial::devicePathForPort(n), "") << n;
    }
    serial::os::setTtyClassDir("");
}

TEST(PortNumbers, NamesAreComN) {
    EXPECT_EQ(serial::portName(1), "COM1");
    EXPECT_EQ(serial::portName(40), "COM40");
}
