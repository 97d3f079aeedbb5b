#pragma once
// The window tests of the main window: the shared window fixture with polling ticks driven by calling
// OnTimer, the wire of a connection and of a tick, and comparisons of sets of controls.
#include <gtest/gtest.h>

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "device/settings.h"
#include "tests/support/window_fixture.h"
#include "ui/control_ids.h"
#include "ui/main_dialog.h"

namespace window_test {

using Dlg = ui::CPelimorvantConfigurationDlg;
using device::AXIS_X;
using device::AXIS_Y;
using device::AXIS_Z;
namespace id = ui::id;

inline constexpr device::AxisIndex AXES[device::AXIS_COUNT] = {AXIS_X, AXIS_Y, AXIS_Z};

// What a connection writes: identification, then the settings read with the encoder count.
inline const std::string CONNECT_WIRE =
    "?version\r" + testsupport::SETTINGS_READ_WIRE + testsupport::ENCODER_COUNT_QUERY_WIRE;

// One polling tick, without and with the amplitude query.
inline const std::string TICK_WIRE = "\r\r?pos\r\r?encrefstatusl\r\r?swrefstatusl\r\r?err\r";
inline const std::string TICK_WIRE_WITH_AMPLITUDES =
    "\r\r?pos\r\r?encrefstatusl\r\r?swrefstatusl\r\r?encamp\r\r?err\r";

using testsupport::CaseName;
using testsupport::ModelChange;
using testsupport::positionRow;

class WindowTest : public testsupport::WindowFixture {
  protected:
    // openWindow (if needed), choose COM3, assert "Connected!", then run the start-up pause out so the
    // next tick polls. The wire log is empty afterwards.
    void connectWindow(const ModelChange& change = {});
    // Runs `count` ticks of the poll timer.
    void ticks(int count);

    // What the tool wrote since markWire(), once it is as long as `expected` (or after a generous bound).
    std::string wire(const std::string& expected) { return wireOnceItHas(expected.size()); }
};

// Every control of the window, in template order.
std::vector<int> allControls();
// The controls that are enabled (shown) now, in template order.
std::vector<int> enabledControls(Dlg& dlg);
std::vector<int> hiddenControls(Dlg& dlg);
std::vector<int> sorted(std::vector<int> ids);
// Compares two sets of control IDs and names the ones that differ.
::testing::AssertionResult sameControls(const std::vector<int>& actual, const std::vector<int>& expected);

// Runs `action` once the next modal dialog (message box, About box) is open and returns what it saw;
// the action must close the dialog.
void onNextModal(std::function<void(QWidget* modal)> action);

}  // namespace window_test
