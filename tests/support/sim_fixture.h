#pragma once
// The fixture of the end-to-end tests: a simulated device on a pseudo-terminal, opened through the
// real serial link, and what the tool wrote on the wire.
//
//   class MyTest : public testsupport::SimLinkTest {};
//   TEST_F(MyTest, IdentifiesTheDevice) {
//       device::IdentifyDevice(port());
//       EXPECT_TRUE(wireIs("?version\r"));
//   }
//
// Override simOptions() to start the simulator otherwise (pacing, state file, a ports directory), or
// openPortAtSetUp() to leave the opening to the test.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "serial/serial_port.h"
#include "sim/simulator.h"

namespace testsupport {

// Upper bound for anything a test waits for. Met within milliseconds on an idle machine; generous so
// that a loaded two-core machine does not fail a test.
inline constexpr int WAIT_MS = 2000;
// How long the wire must stay quiet before wire() takes it as complete.
inline constexpr int QUIET_MS = 20;

// Points the serial link's lock folder (LCK..<device> files) at a folder of this test process, made on
// the first call and removed at exit, so that no test depends on /run/lock or on what other programs
// left there. Returns the folder.
const std::string& useTestLockDirectory();

// Bytes in a printable form for failure messages: CR as \r, LF as \n, other control and 8-bit bytes
// as \xNN, the backslash as \\.
std::string escapeBytes(std::string_view bytes);

// A temporary directory named by PELIMORVANT_PORTS while the object lives, for COMn links. The port
// mapping of the serial layer is reset on creation and destruction, so the tool sees exactly these
// entries; the previous value of the variable comes back at the end. XDG_DATA_HOME names its folder
// "data" meanwhile, so that the settings histories the test's programs keep go with it.
//
// With COM_DEVICES_ENV naming a folder, every link is made there too as "comN" (lowercase), for as long
// as the object lives: that is how Wine maps a Windows program's COMn to a Linux device (its
// dosdevices folder), so that the Windows build meets the same simulated device.
inline constexpr const char* COM_DEVICES_ENV = "PELI_COM_DEVICES";

class PortsDir {
public:
    PortsDir();
    ~PortsDir();
    PortsDir(const PortsDir&) = delete;
    PortsDir& operator=(const PortsDir&) = delete;

    const std::string& path() const { return m_path; }
    // DIR/COMn.
    std::string entry(int comNumber) const;
    // Makes DIR/COMn a symbolic link to `target` (a simulator's tty, or anything a probe should meet).
    bool link(int comNumber, const std::string& target);

    // XDG_DATA_HOME while the object lives: the data folder of the programs the test runs.
    std::string dataHome() const { return m_path + "/data"; }

  private:
    std::string m_path;
    std::vector<std::string> m_deviceLinks;  // made in COM_DEVICES_ENV's folder
    bool m_hadPrevious = false;
    std::string m_previous;
    bool m_hadDataHome = false;
    std::string m_previousDataHome;
};

class SimLinkTest : public ::testing::Test {
protected:
    // Default: no pacing, positions still, memory only.
    virtual sim::Options simOptions() const;
    virtual bool openPortAtSetUp() const { return true; }

    void SetUp() override;
    void TearDown() override;

    sim::Simulator& sim() { return *m_sim; }
    serial::SerialPort& port() { return m_port; }

    // What the tool wrote since the last clearWire(), once the line has been quiet for QUIET_MS.
    std::string wire();
    // Waits until the tool has written at least as many bytes as `expected`, then compares them all.
    ::testing::AssertionResult wireIs(const std::string& expected);
    // Forgets the wire so far (and what the simulator sent), after letting it settle.
    void clearWire();
    // Waits until the simulator has handled `count` commands (CR-terminated lines, empty ones too)
    // since the last clearWire().
    bool waitForCommands(int count, int timeoutMs = WAIT_MS);
    // Read-modify-write of the simulator's faults.
    void setFaults(const std::function<void(sim::Faults&)>& change);

private:
    std::unique_ptr<sim::Simulator> m_sim;
    serial::SerialPort m_port;
    int m_commandsAtClear = 0;
};

}  // namespace testsupport
