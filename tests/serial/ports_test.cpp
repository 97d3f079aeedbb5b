// Port numbers: the rule over plain values, the Linux reading of sysfs and /dev/serial over fixture
// trees, the remembered numbers across runs (and a corrupt file), and the PELIMORVANT_PORTS directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "serial/linux/tty_class.h"
#include "serial/os_port.h"
#include "serial/port_memory_file.h"
#include "serial/port_numbers.h"
#include "serial/ports.h"

namespace fs = std::filesystem;
using serial::PortDevice;
using serial::PortMemory;
using serial::os::DeviceKind;
using serial::os::SerialDevice;

namespace {

// A scratch directory that removes itself.
struct TempDir {
    // mkdtemp writes the final name over the six X's in its argument, so it gets a writable copy
    // of the path and not a literal.
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "peli-ports-XXXXXX").string();
        path = mkdtemp(tmpl.data());
    }
    // The removal is recursive but takes links themselves, not their targets: the COM3 entry that
    // points to /dev/null goes, /dev/null stays.
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

// An environment variable set for the test's duration; the mapping the process holds is dropped on
// both sides.
struct EnvVar {
    EnvVar(const char* name, const std::string& value) : m_name(name) {
        // The old value is copied before setenv, which may invalidate the pointer that getenv
        // returned.
        if (const char* old = std::getenv(name))
            m_old = old, m_had = true;
        setenv(name, value.c_str(), 1);
        serial::resetPortMapping();
    }
    // m_had tells a variable that was set but empty from one that was not set, so that each comes
    // back as it was. The mapping is dropped after the change, so the next test starts from the
    // restored environment.
    ~EnvVar() {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
        serial::resetPortMapping();
    }
    // Only the pointer is kept, so the name has to outlive this object; a literal or a constant
    // does.
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

// The path is only filled in: for "dev/ttyS0" it becomes "/dev/dev/ttyS0". The numbering cases
// compare identities, never this path.
PortDevice dev(const std::string& identity) {
    PortDevice d;
    d.path = "/dev/" + identity;
    d.identity = identity;
    return d;
}

// Keeps the order of the list, so a comparison with "u0=1 u1=2" checks the sorting by number as
// well as the numbers.
std::string numbers(const std::vector<serial::NumberedPort>& ports) {
    std::string text;
    for (const auto& p : ports)
        text += (text.empty() ? "" : " ") + p.device.identity + "=" + std::to_string(p.number);
    return text;
}

}  // namespace

// The devices come in the platform's order (on Linux ttyUSB*, ttyACM*, then on-board ports).
TEST(PortNumberRule, Cases) {
    // The memory text has one line per number: the COM name, a tab, the identity. The expected
    // text is in order of number, not in the order of the devices.
    const struct {
        const char* name;
        std::string memory;  // the file's text before
        std::vector<PortDevice> devices;
        std::string expected;
    } cases[] = {
        {"first run: the platform's order", "", {dev("u0"), dev("u1"), dev("a"), dev("dev/ttyS0")},
         "u0=1 u1=2 a=3 dev/ttyS0=4"},
        {"remembered numbers come back whatever the platform's order", "COM1\tu0\nCOM2\tu1\n",
         {dev("u1"), dev("u0")}, "u0=1 u1=2"},
        {"a new adapter takes the lowest number nobody has held", "COM1\tu0\nCOM3\tgone\n",
         {dev("new"), dev("u0")}, "u0=1 new=2"},
        {"a number of an adapter that is away stays its own", "COM1\taway\n", {dev("new")}, "new=2"},
        {"an on-board port keeps its number by name", "COM1\tdev/ttyS0\n", {dev("u0"), dev("dev/ttyS0")},
         "dev/ttyS0=1 u0=2"},
        {"two present devices of one identity share no number", "", {dev("twin"), dev("twin")}, "twin=1 twin=2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PortMemory memory;
        ASSERT_TRUE(serial::parsePortMemory(c.memory, memory));
        EXPECT_EQ(numbers(serial::assignPortNumbers(c.devices, memory)), c.expected);
        // Whatever was given is remembered: the same devices get the same numbers again.
        PortMemory again;
        // The second round goes through the file's text, so it also shows that what was assigned
        // can be read back. The parser refuses one identity under two numbers, so in the twin case
        // the memory may name "twin" only once, and the other twin still has to get 2.
        ASSERT_TRUE(serial::parsePortMemory(serial::formatPortMemory(memory), again));
        EXPECT_EQ(numbers(serial::assignPortNumbers(c.devices, again)), c.expected);
    }
}

// Every number is held, but old1 and old7 are not present. The new adapter gets 1, the lower of
// the two; old1 is then forgotten (numberOf gives 0) while old7 keeps its number although it is
// away too.
TEST(PortNumberRule, WhenEveryNumberIsHeldANewAdapterTakesTheLowestOfOneAway) {
    PortMemory memory;
    std::vector<PortDevice> present;
    for (int n = 1; n <= serial::MAX_PORT_NUMBER; ++n) {
        memory.entries.push_back({n, "old" + std::to_string(n)});
        if (n != 1 && n != 7)
            present.push_back(dev("old" + std::to_string(n)));
    }
    present.push_back(dev("new"));
    const auto ports = serial::assignPortNumbers(present, memory);
    EXPECT_EQ(ports.front().device.identity, "new");
    EXPECT_EQ(ports.front().number, 1);
    EXPECT_EQ(memory.numberOf("old1"), 0);
    EXPECT_EQ(memory.numberOf("new"), 1);
    EXPECT_EQ(memory.numberOf("old7"), 7);
}

// The same memory object is used throughout: the good text leaves two entries in it, and the first
// refused text must clear them instead of leaving old numbers behind.
TEST(PortMemoryFile, RefusesAnythingButItsOwnLines) {
    PortMemory memory;
    EXPECT_TRUE(serial::parsePortMemory("# comment\n\nCOM12\tby-id/usb-A\nCOM2\tdev/ttyS0\n", memory));
    ASSERT_EQ(memory.entries.size(), 2u);
    EXPECT_EQ(memory.entries[0].number, 2);  // sorted by number
    // In order: a space for the tab, numbers out of range below and above, a leading zero, no
    // number, an empty identity, a number given twice, an identity given twice, another prefix,
    // and bytes that are no text.
    for (const char* bad :
         {"COM1 by-id/x\n", "COM0\tx\n", "COM41\tx\n", "COM01\tx\n", "COMx\tx\n", "COM1\t\n",
          "COM1\ta\nCOM1\tb\n", "COM1\ta\nCOM2\ta\n", "PORT1\ta\n", "\x01\xff"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(serial::parsePortMemory(bad, memory));
        EXPECT_TRUE(memory.entries.empty());
    }
}

namespace {

// A system below a root folder as sysfs and udev lay it out, with USB adapters plugged in and taken out.
class FixtureSystem {
  public:
    FixtureSystem() {
        fs::create_directories(m_root.path / "sys/class/tty");
        fs::create_directories(m_root.path / "dev/serial/by-id");
        fs::create_directories(m_root.path / "dev/serial/by-path");
    }
    std::string root() const { return m_root.path.string(); }

    struct Adapter {
        std::string usbPath;  // "1-2": the socket
        std::string maker, model, serial;
        bool modem = false;  // ttyACM instead of ttyUSB
    };
    // Plugs the adapter in as ttyUSB<index> (or ttyACM<index>), with udev's links.
    void plug(const Adapter& a, int index) {
        const std::string tty = (a.modem ? "ttyACM" : "ttyUSB") + std::to_string(index);
        const fs::path usbDev = m_root.path / "sys/devices/pci0000:00/0000:00:14.0/usb1" / a.usbPath;
        const fs::path iface = usbDev / (a.usbPath + ":1.0");
        // The two kinds differ in depth. A ttyUSB has a folder of its own below the USB interface,
        // a ttyACM hangs on the interface directly, so the code under test has to find idVendor
        // and the rest from either level.
        fs::create_directories(a.modem ? iface : iface / tty);
        // Each adapter gets the same vendor and product id, so these alone never tell two of them
        // apart; the serial number or the socket has to.
        write(usbDev / "idVendor", "0403");
        write(usbDev / "idProduct", "6001");
        write(usbDev / "manufacturer", a.maker);
        write(usbDev / "product", a.model);
        // An adapter without a serial number has no such file at all, rather than an empty one.
        if (!a.serial.empty())
            write(usbDev / "serial", a.serial);
        write(iface / "bInterfaceNumber", "00");
        const fs::path classEntry = m_root.path / "sys/class/tty" / tty;
        fs::create_directories(classEntry);
        const fs::path target = a.modem ? iface : iface / tty;
        // The link's text is relative to the folder that holds it, here the class entry, so it
        // stays inside the fixture's root wherever that lies.
        fs::create_symlink(fs::relative(target, classEntry), classEntry / "device");
        // RED becomes usb-FTDI_FT232R_USB_UART_A10K1-if00. BLUE has no serial part,
        // usb-Prolific_USB-Serial-if00, a name that a second adapter of its model would share.
        std::string id =
            "usb-" + a.maker + "_" + a.model + (a.serial.empty() ? "" : "_" + a.serial) + "-if00";
        std::replace(id.begin(), id.end(), ' ', '_');
        fs::create_symlink("../../" + tty, m_root.path / "dev/serial/by-id" / id);
        // This name holds the socket and nothing about the adapter: for "1-3" it ends in
        // usb-0:1-3:1.0.
        fs::create_symlink("../../" + tty, m_root.path / "dev/serial/by-path" /
                                               ("pci-0000:00:14.0-usb-0:" + a.usbPath + ":1.0"));
    }
    // On-board ports go too, since they live in the same folders. The folders are made again
    // because plug() creates links in them without creating their parents. Call this before an
    // adapter is plugged in a second time: create_symlink throws when the link already exists.
    void unplugAll() {
        for (const char* dir : {"sys/class/tty", "sys/devices", "dev/serial/by-id", "dev/serial/by-path"}) {
            fs::remove_all(m_root.path / dir);
            fs::create_directories(m_root.path / dir);
        }
    }
    void onBoard(const std::string& name, const char* type) {
        fs::create_directories(m_root.path / "sys/devices/platform/serial8250/tty" / name);
        const fs::path classEntry = m_root.path / "sys/class/tty" / name;
        fs::create_directories(classEntry);
        // Three levels up from sys/class/tty/ttyS0 is sys, so the link leads to
        // sys/devices/platform/serial8250, one device shared by all the on-board ports.
        fs::create_symlink("../../../devices/platform/serial8250", classEntry / "device");
        write(classEntry / "type", type);
    }

  private:
    // Adds the line end that sysfs attributes carry; the tests expect values without it, such as
    // "FTDI", so the code under test has to strip it.
    static void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text << "\n"; }
    TempDir m_root;
};

const FixtureSystem::Adapter RED{"1-2", "FTDI", "FT232R USB UART", "A10K1", false};
// Its identity is therefore the socket 1-3, and it is recognised after a replug only because the
// tests put it back there.
const FixtureSystem::Adapter BLUE{"1-3", "Prolific", "USB-Serial", "", false};  // no serial number
const FixtureSystem::Adapter GREEN{"1-4", "Arduino", "Uno", "7583", true};

// Cuts the five characters of "/dev/" from each path, so it suits local devices only; a network
// address would lose its first five characters.
std::string listed() {
    std::string text;
    for (const serial::PortInfo& p : serial::listPorts())
        text += (text.empty() ? "" : " ") + p.name + "=" + p.path.substr(5);
    return text;
}

class PortNumbersOnAFixtureSystem : public ::testing::Test {
  protected:
    void SetUp() override { serial::os::setSystemRoot(m_system.root()); }
    void TearDown() override { serial::os::setSystemRoot(""); }
    // A new run of the tool: nothing held in the process, only the file.
    void restart() { serial::resetPortMapping(); }

    FixtureSystem m_system;
    TempDir m_config;
    // Must be declared after m_config, whose path it uses. Members are destroyed in reverse order,
    // so the environment is restored before the folder is deleted.
    EnvVar m_xdg{"XDG_CONFIG_HOME", m_config.path.string()};
    EnvVar m_noPortsDir{serial::PORTS_DIR_ENV, ""};
};

}  // namespace

TEST_F(PortNumbersOnAFixtureSystem, ReadsWhatEachAdapterIs) {
    m_system.plug(RED, 0);
    m_system.plug(BLUE, 1);
    m_system.plug(GREEN, 0);
    m_system.onBoard("ttyS0", "4");
    m_system.onBoard("ttyS1", "0");  // no UART behind it
    // In numbering order: USB serial adapters, USB modems, on-board ports.
    const std::vector<SerialDevice> devices = serial::os::listSerialDevices();
    // Five ports were made and ttyS1 is left out. The count must be right before the loop below,
    // which indexes the expected table by it.
    ASSERT_EQ(devices.size(), 4u);
    const struct {
        const char* path;
        DeviceKind kind;
        const char* identity;
        const char* maker;
        const char* model;
        const char* serialNumber;
    } expected[] = {
        {"/dev/ttyUSB0", DeviceKind::Usb, "by-id/usb-FTDI_FT232R_USB_UART_A10K1-if00", "FTDI",
         "FT232R USB UART", "A10K1"},
        {"/dev/ttyUSB1", DeviceKind::Usb, "by-path/pci-0000:00:14.0-usb-0:1-3:1.0", "Prolific", "USB-Serial", ""},
        {"/dev/ttyACM0", DeviceKind::Usb, "by-id/usb-Arduino_Uno_7583-if00", "Arduino", "Uno", "7583"},
        {"/dev/ttyS0", DeviceKind::OnBoard, "dev/ttyS0", "", "", ""},
    };
    for (std::size_t i = 0; i < devices.size(); ++i) {
        SCOPED_TRACE(expected[i].path);
        EXPECT_EQ(devices[i].path, expected[i].path);
        EXPECT_EQ(devices[i].kind, expected[i].kind);
        EXPECT_EQ(devices[i].identity, expected[i].identity);
        EXPECT_EQ(devices[i].maker, expected[i].maker);
        EXPECT_EQ(devices[i].model, expected[i].model);
        EXPECT_EQ(devices[i].serialNumber, expected[i].serialNumber);
    }
}

TEST_F(PortNumbersOnAFixtureSystem, WithoutUdevLinksTheIdentityComesFromSysfs) {
    m_system.plug(RED, 0);
    m_system.plug(BLUE, 1);
    fs::remove_all(m_system.root() + "/dev/serial");
    const std::vector<SerialDevice> devices = serial::os::listSerialDevices();
    ASSERT_EQ(devices.size(), 2u);
    // Vendor, product, serial number and interface, the last read from "00" as 0. BLUE has no
    // serial number, so its socket and interface stand in.
    EXPECT_EQ(devices[0].identity, "usb/0403:6001:A10K1:0");
    EXPECT_EQ(devices[1].identity, "usb-path/1-3:1.0");
}

// The two adapters on a bench keep their numbers whichever is plugged in first, across runs.
TEST_F(PortNumbersOnAFixtureSystem, TwoAdaptersKeepTheirNumbersWhicheverComesFirst) {
    m_system.plug(RED, 0);
    EXPECT_EQ(listed(), "COM1=ttyUSB0");
    m_system.plug(BLUE, 1);
    EXPECT_EQ(listed(), "COM1=ttyUSB0 COM2=ttyUSB1");

    // Next day, the other one first.
    restart();
    // BLUE now comes back as ttyUSB0, the name RED had, so numbers that followed the tty name
    // would be swapped.
    m_system.unplugAll();
    m_system.plug(BLUE, 0);
    EXPECT_EQ(listed(), "COM2=ttyUSB0");
    m_system.plug(RED, 1);
    EXPECT_EQ(listed(), "COM1=ttyUSB1 COM2=ttyUSB0");
    EXPECT_EQ(serial::devicePathForPort(1), "/dev/ttyUSB1");

    // Forgetting a number gives it to the next new adapter.
    restart();
    ASSERT_EQ(serial::forgetPortNumber(1), serial::ForgetOutcome::Forgotten);
    EXPECT_EQ(serial::forgetPortNumber(1), serial::ForgetOutcome::NotRemembered);
    m_system.unplugAll();
    m_system.plug(GREEN, 0);
    EXPECT_EQ(listed(), "COM1=ttyACM0");
    // RED was forgotten, so it counts as new: 1 went to GREEN and 2 is still remembered for the
    // absent BLUE, which leaves 3.
    m_system.plug(RED, 0);
    EXPECT_EQ(listed(), "COM1=ttyACM0 COM3=ttyUSB0");
}

// A network port is always there: no adapter takes its number, even when every other number is
// remembered for adapters that are not plugged in.
TEST_F(PortNumbersOnAFixtureSystem, ANetworkPortKeepsItsNumberBesideTheAdapters) {
    // Shows whole paths, which listed() would cut short for a network address.
    auto numbers = [] {
        std::string text;
        for (const serial::PortInfo& p : serial::listPorts()) text += p.name + "=" + p.path + " ";
        return text;
    };
    // The scheme is given in capitals and is expected back in lower case.
    ASSERT_EQ(serial::addNetworkPort(1, "TCP://cabinet:4001").outcome, serial::AddOutcome::Added);
    m_system.plug(RED, 0);
    EXPECT_EQ(numbers(), "COM1=tcp://cabinet:4001 COM2=/dev/ttyUSB0 ");

    serial::PortMemory memory;
    ASSERT_EQ(serial::loadPortMemory(serial::portMemoryFile(), memory), serial::MemoryLoad::Read);
    // Numbers 1 and 2 are taken by the network port and RED; the rest go to adapters that are
    // away. BLUE then has to displace one of those and gets 3, the lowest, not the 1 that no
    // adapter holds.
    for (int n = 3; n <= serial::MAX_PORT_NUMBER; ++n)
        memory.entries.push_back({n, "by-id/gone-" + std::to_string(n)});
    ASSERT_TRUE(serial::savePortMemory(serial::portMemoryFile(), memory));
    // Without this the process would go on with the mapping it holds and not see the edited file.
    restart();
    m_system.plug(BLUE, 1);
    EXPECT_EQ(numbers(), "COM1=tcp://cabinet:4001 COM2=/dev/ttyUSB0 COM3=/dev/ttyUSB1 ");
    EXPECT_EQ(serial::devicePathForPort(1), "tcp://cabinet:4001");
}

TEST_F(PortNumbersOnAFixtureSystem, ACorruptFileIsReportedOnceSetAsideAndRebuilt) {
    const std::string file = m_config.path.string() + "/pelimorvant/ports";
    fs::create_directories(m_config.path / "pelimorvant");
    // COM1 is given to two identities, which the parser refuses, so neither entry survives and RED
    // starts again at 1.
    std::ofstream(file) << "COM1\tby-id/a\nCOM1\tby-id/b\n\x01\x02 garbage";
    m_system.plug(RED, 0);
    EXPECT_EQ(listed(), "COM1=ttyUSB0");
    const std::string warning = serial::takePortMemoryWarning();
    EXPECT_NE(warning.find(file), std::string::npos) << warning;
    // Taking the warning clears it, and the later listing must not raise it again because the file
    // has been rebuilt by then.
    EXPECT_EQ(serial::takePortMemoryWarning(), "");
    EXPECT_TRUE(fs::exists(file + ".bad"));
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    PortMemory memory;
    ASSERT_TRUE(serial::parsePortMemory(text.str(), memory)) << text.str();
    EXPECT_EQ(memory.numberOf("by-id/usb-FTDI_FT232R_USB_UART_A10K1-if00"), 1);
    EXPECT_EQ(listed(), "COM1=ttyUSB0");
    EXPECT_EQ(serial::takePortMemoryWarning(), "");
}

TEST_F(PortNumbersOnAFixtureSystem, AFileThatCannotBeWrittenLeavesTheNumbersForTheRun) {
    // The configuration folder is a file: nothing can be saved.
    EnvVar xdg("XDG_CONFIG_HOME", (m_config.path / "not-a-folder").string());
    // A plain file stands where the folder should be, so no folder can be made below it.
    std::ofstream(m_config.path / "not-a-folder") << "x";
    m_system.plug(BLUE, 0);
    m_system.plug(RED, 1);
    EXPECT_EQ(listed(), "COM1=ttyUSB0 COM2=ttyUSB1");
    m_system.unplugAll();
    m_system.plug(RED, 0);
    // There is no restart() here: RED keeps 2 only because the process still holds the mapping. A
    // fresh numbering would give it 1.
    EXPECT_EQ(listed(), "COM2=ttyUSB0");
}

TEST(PortNumbers, PortsDirectoryEntriesAreTheOnlyPorts) {
    TempDir dir;
    fs::create_symlink("/dev/null", dir.path / "COM3");
    std::ofstream(dir.path / "COM12") << "";
    std::ofstream(dir.path / "COM41") << "";
    std::ofstream(dir.path / "COM03") << "";
    EnvVar env(serial::PORTS_DIR_ENV, dir.path.string());

    EXPECT_EQ(serial::devicePathForPort(3), (dir.path / "COM3").string());
    EXPECT_EQ(serial::devicePathForPort(12), (dir.path / "COM12").string());
    // 41 is out of range although an entry COM41 exists. COM03, with its leading zero, is no port
    // name and does not compete with COM3.
    for (int n : {0, 1, 2, 4, 41}) EXPECT_EQ(serial::devicePathForPort(n), "") << n;
    EXPECT_EQ(serial::forgetPortNumber(3), serial::ForgetOutcome::PortsDirMode);

    // An entry made while the tool runs (a simulator started later) is found under its number.
    fs::create_symlink("/dev/null", dir.path / "COM1");
    // Found without resetPortMapping(), so the folder must be looked at again after the earlier
    // lookups.
    EXPECT_EQ(serial::devicePathForPort(1), (dir.path / "COM1").string());
    EXPECT_EQ(serial::listPorts().front().identity, (dir.path / "COM1").string());
}

TEST(PortNumbers, NamesAreComN) {
    EXPECT_EQ(serial::portName(1), "COM1");
    EXPECT_EQ(serial::portName(40), "COM40");
}
