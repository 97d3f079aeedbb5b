#pragma once
// The configuration panel tests: the shared window fixture connected through its own port list to the
// simulated device (listed as COM3), the wire of a settings read and of a Send, and checks over groups
// of controls.
#include <gtest/gtest.h>

#include <QString>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "device/settings.h"
#include "tests/support/window_fixture.h"
#include "ui/control_ids.h"
#include "ui/main_dialog.h"

namespace config_test {

using Dlg = ui::CPelimorvantConfigurationDlg;
using device::AXIS_X;
using device::AXIS_Y;
using device::AXIS_Z;
namespace id = ui::id;

// What a settings read writes, with and without the encoder count.
inline const std::string READ = testsupport::SETTINGS_READ_WIRE;
inline const std::string READ_WITH_COUNT = READ + testsupport::ENCODER_COUNT_QUERY_WIRE;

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

using testsupport::CaseName;
using testsupport::clickControl;
using testsupport::ModelChange;
using testsupport::positionRow;

class ConfigWindow : public testsupport::WindowFixture {
protected:
    // Starts the simulator (with the model changed as given) and connects the window through the port
    // list, as a user choosing COM3 does. The wire log starts empty afterwards.
    void connectDevice(const ModelChange& change = {});
    // Chooses COM3 from the port list again (after Disconnect).
    void reconnect();
    // Disconnect, a new simulator on the same state file, and connect again.
    void restartDeviceAndReconnect();
    void changeDevice(const ModelChange& change) { device().update(change); }

    // Typing into a field, as the user does.
    void type(int controlId, const QString& text);

    // What the tool wrote since markWire() is exactly `expected` / is nothing.
    ::testing::AssertionResult wireIs(const std::string& expected);
    ::testing::AssertionResult wireStaysQuiet();
};

// Checks that all listed controls are (or are not) enabled / shown; reports the first that is not.
::testing::AssertionResult allEnabled(Dlg& dlg, const std::vector<int>& ids, bool enabled);
::testing::AssertionResult allShown(Dlg& dlg, const std::vector<int>& ids, bool shown);

// Failure messages show a case by its name.
template <typename Case>
    requires requires(const Case& c) { std::string(c.name); }
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// The controls of one axis that an axis not in use has disabled (all but its Active box).
std::vector<int> configControls(device::AxisIndex a);
std::vector<int> periodGroup(device::AxisIndex a);
std::vector<int> offsetGroup(device::AxisIndex a);

}  // namespace config_test
