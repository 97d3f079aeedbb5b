#pragma once
// The main window offscreen, connected through its own port list to the simulated device on a
// pseudo-terminal (listed as COM3), with helpers that act as the user does and read the wire.
//
// The poll timer runs once connected, but its ticks reach the window only while the event loop runs;
// the tests never spin it after connecting, so the wire carries only what the handlers under test write.
#include <gtest/gtest.h>

#include <QString>
#include <functional>
#include <initializer_list>
#include <utility>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "device/settings.h"
#include "serial/serial_port.h"
#include "sim/simulator.h"
#include "tests/support/sim_fixture.h"
#include "ui/control_ids.h"
#include "ui/main_dialog.h"

namespace config_test {

using Dlg = ui::CPelimorvantConfigurationDlg;
using device::AXIS_X;
using device::AXIS_Y;
using device::AXIS_Z;
namespace id = ui::id;

// What a settings read writes, with and without the encoder count.
inline const std::string READ = "\r"
                                "\r?version\r"
                                "\r?enctype\r"
                                "\r?encperiod\r"
                                "\r?encdir\r"
                                "\r?dim\r"
                                "\r?originoffset\r"
                                "\r?originsw\r"
                                "\r?originref\r"
                                "\r?resolution\r";
inline const std::string READ_WITH_COUNT = READ + "\r?encnumber\r";

// A Send of the simulator's default settings with all three axes in use.
inline const std::string SEND_DEFAULTS = "\r!encnumber 3\r"
                                         "\r!encperiod 0.0200000000 0.0200000000 0.0200000000\r"
                                         "\r!encdir 0 0 0\r"
                                         "\r!dim 1 1 1\r"
                                         "\r!originoffset 0.0000 0.0000 0.0000\r"
                                         "\r!originsw x 0\r\r!originref x 0\r"
                                         "\r!originsw y 0\r\r!originref y 0\r"
                                         "\r!originsw z 0\r\r!originref z 0\r"
                                         "\r!resolution 3\r";

// SEND_DEFAULTS with commands replaced, each pair (command, replacement) in turn; a replacement may add
// commands after the one it replaces.
std::string sendWith(std::initializer_list<std::pair<std::string, std::string>> replacements);

using ModelChange = std::function<void(sim::DeviceModel&)>;

class ConfigWindow : public ::testing::Test {
protected:
    static constexpr int COM_NUMBER = 3;

    void SetUp() override;
    void TearDown() override;

    // Starts the simulator (with the model changed as given) and connects the window through the port
    // list, as a user choosing COM3 does. The wire log starts empty afterwards.
    void connectDevice(const ModelChange& change = {});
    // Chooses COM3 from the port list again (after Disconnect).
    void reconnect();
    // Disconnect, a new simulator on the same state file, and connect again.
    void restartDeviceAndReconnect();
    void changeDevice(const ModelChange& change) { m_sim->update(change); }

    // The user's actions: a click on a button or box, a confirmed choice from a list, typing into a field.
    void click(int controlId);
    void choose(int controlId, int index);
    void type(int controlId, const QString& text);

    // Starts a new section of the wire log.
    void markWire();
    // What the tool wrote since markWire() is exactly `expected` / is nothing.
    ::testing::AssertionResult wireIs(const std::string& expected);
    ::testing::AssertionResult wireStaysQuiet();

    Dlg& dlg() { return *m_dialog; }
    device::DeviceState& state() { return m_state; }
    sim::Simulator& device() { return *m_sim; }

private:
    void startSimulator(const ModelChange& change);
    void waitUntilServing();
    std::string wireOnceItHas(std::size_t bytes);

    std::unique_ptr<testsupport::PortsDir> m_ports;
    std::string m_stateFile;
    std::unique_ptr<sim::Simulator> m_sim;
    serial::SerialPort m_link;
    device::DeviceState m_state;
    std::unique_ptr<Dlg> m_dialog;
};

// Checks that all listed controls are (or are not) enabled / shown; reports the first that is not.
::testing::AssertionResult allEnabled(Dlg& dlg, const std::vector<int>& ids, bool enabled);
::testing::AssertionResult allShown(Dlg& dlg, const std::vector<int>& ids, bool shown);

// Names the cases of a table after their `name` member.
struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& param) const {
        return param.param.name;
    }
};

// Failure messages show a case by its name.
template <typename Case>
    requires requires(const Case& c) { std::string(c.name); }
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// A click on a button or check box, as the user makes it.
void clickControl(Dlg& dlg, int controlId);

// The controls of one axis that an axis not in use has disabled (all but its Active box).
std::vector<int> configControls(device::AxisIndex a);
// The nine controls of an axis's row in the Positions and Amplitudes areas.
std::vector<int> positionRow(device::AxisIndex a);
std::vector<int> periodGroup(device::AxisIndex a);
std::vector<int> offsetGroup(device::AxisIndex a);

}  // namespace config_test
