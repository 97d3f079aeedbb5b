#pragma once
// The one fixture of every window test: the real main window offscreen, and the simulated device on a
// pseudo-terminal listed as COMn in a ports directory of the test's own, with the user's actions, the
// wire the tool wrote, and checks over groups of controls.
//
// The poll timer runs once connected, but its ticks reach the window only while the event loop runs;
// the tests never spin it after connecting unless they mean to, so the wire carries only what the code
// under test wrote. Tests that need a tick call ticks().
//
// The window hands its device work to a worker thread and applies the results when they come back. The
// user's actions here (choose, click, ticks) wait for that, without running the event loop, so that a
// test sees the window as it is once the action has been carried out; settle() does the same after a
// handler the test calls itself.
#include <gtest/gtest.h>

#include <QString>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "device/settings.h"
#include "serial/serial_port.h"
#include "sim/simulator.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/window_wire.h"
#include "ui/control_ids.h"
#include "ui/qt/main_window.h"

// Failure messages show texts as texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// The control layer's texts are UTF-8; these tests often hold the expected text as a Qt string.
inline bool operator==(const std::string& utf8, const QString& text) {
    return QString::fromStdString(utf8) == text;
}
inline bool operator!=(const std::string& utf8, const QString& text) {
    return !(utf8 == text);
}

namespace window_test {

using Dlg = ui::MainWindow;
using device::AXIS_X;
using device::AXIS_Y;
using device::AXIS_Z;
namespace id = ui::id;

inline constexpr device::AxisIndex AXES[device::AXIS_COUNT] = {AXIS_X, AXIS_Y, AXIS_Z};

using ModelChange = std::function<void(sim::DeviceModel&)>;

class WindowTest : public ::testing::Test {
  protected:
    static constexpr int COM_NUMBER = 3;
    static constexpr int WIRE_WAIT_MS = 5000;  // far beyond any exchange; only reached when a test fails

    void SetUp() override;
    void TearDown() override;

    // A simulator serving ports/COMn, with settings kept in a state file of its own beside the ports;
    // the model is changed as given once it serves. The wire log is empty afterwards.
    sim::Simulator& startDevice(const ModelChange& change = {}, int comNumber = COM_NUMBER);
    // Stops the newest simulator and starts a new one on the same port and state file.
    sim::Simulator& restartDevice();
    void changeDevice(const ModelChange& change) { device().update(change); }

    // Constructs the window, runs its initialisation and shows it; closeWindow destroys it at once.
    Dlg& openWindow();
    void closeWindow() { m_dialog.reset(); }

    // Starts the simulator (with the model changed as given) unless it runs, opens the window unless it
    // is open, and connects through the port list as a user choosing COM3 does. The start-up pause is
    // still running; the wire log starts empty afterwards.
    void connectDevice(const ModelChange& change = {});
    // connectDevice, a check that the window says "Connected!", then the start-up pause run out so the
    // next tick polls. The wire log is empty afterwards.
    void connectWindow(const ModelChange& change = {});
    // Chooses COM3 from the port list again (after Disconnect).
    void reconnect();
    // Disconnect, a new simulator on the same state file, and connect again.
    void restartDeviceAndReconnect();

    // The user's actions: a confirmed choice of the port list entry `name` or of a list's item, a click
    // on a button or check box with the mouse, typing into a field.
    void choosePort(const QString& name);
    void choose(int controlId, int index);
    void click(int controlId);
    void type(int controlId, const QString& text);
    // Runs `count` ticks of the poll timer, each to its end.
    void ticks(int count);
    // Waits until the window's device work is done and its results applied (within a bound far beyond
    // any exchange; a test fails when it runs out).
    void settle();

    // Starts a new section of the wire log; wireOnceItHas returns it once it holds `bytes` bytes (or
    // after a generous bound), wire once it is as long as `expected`.
    void markWire();
    std::string wireOnceItHas(std::size_t bytes);
    std::string wire(const std::string& expected) { return wireOnceItHas(expected.size()); }
    // What the tool wrote since markWire() is exactly `expected` / is nothing.
    ::testing::AssertionResult wireIs(const std::string& expected);
    ::testing::AssertionResult wireStaysQuiet();

    Dlg& dlg() { return *m_dialog; }
    bool windowOpen() const { return m_dialog != nullptr; }
    bool deviceStarted() const { return !m_sims.empty(); }
    sim::Simulator& device() { return *m_sims.back(); }
    serial::SerialPort& link() { return m_link; }
    device::DeviceState& state() { return m_state; }
    const std::string& portsDir() const { return m_ports->path(); }
    const testsupport::PortsDir& ports() const { return *m_ports; }

  private:
    std::unique_ptr<sim::Simulator> launch(int comNumber);
    void waitUntilServing(sim::Simulator& sim);

    std::unique_ptr<testsupport::PortsDir> m_ports;  // PELIMORVANT_PORTS while the test runs
    std::vector<std::unique_ptr<sim::Simulator>> m_sims;
    std::vector<int> m_comNumbers;  // of m_sims, in the same order
    serial::SerialPort m_link;
    device::DeviceState m_state;
    std::unique_ptr<Dlg> m_dialog;
};

// Runs the window's events until `widget`'s tooltip contains `part` (the port doctor fills it in from a
// thread of its own); false when it did not within a generous bound for a loaded machine.
bool waitForToolTip(const QWidget* widget, const QString& part);

// Runs `action` once the next modal dialog (message box, About box) is open and returns what it saw;
// the action must close the dialog.
void onNextModal(std::function<void(QWidget* modal)> action);

// A click on a button or check box, as the user makes it.
void clickControl(Dlg& dlg, int controlId);
// Waits until `dlg`'s device work is done and its results are applied; false when it is not within
// `timeoutMs`.
bool settleWindow(Dlg& dlg, int timeoutMs);

// Every control of the window, in template order.
std::vector<int> allControls();
// The controls that are enabled (shown) now, sorted.
std::vector<int> enabledControls(Dlg& dlg);
std::vector<int> hiddenControls(Dlg& dlg);
std::vector<int> sorted(std::vector<int> ids);
// Compares two sets of control IDs and names the ones that differ.
::testing::AssertionResult sameControls(const std::vector<int>& actual, const std::vector<int>& expected);
// Checks that all listed controls are (or are not) enabled / shown; reports the first that is not.
::testing::AssertionResult allEnabled(Dlg& dlg, const std::vector<int>& ids, bool enabled);
::testing::AssertionResult allShown(Dlg& dlg, const std::vector<int>& ids, bool shown);

// A text control's text shows whole, as the label draws it (its words wrapped where it wraps them): no
// part of it beyond the control's edges.
bool textShownWhole(Dlg& dlg, int controlId);

// Every choice of every list of the window, chosen in turn, shows whole: in the field when its text fits
// there by the font's metrics, else from its start with the whole text as the field's tooltip; and in
// the drop-down list always. Leaves each list as it found it.
::testing::AssertionResult everyChoiceShownWhole(Dlg& dlg);

// The nine controls of an axis's row in the Positions and Amplitudes areas.
std::vector<int> positionRow(device::AxisIndex axis);
// The controls of one axis that an axis not in use has disabled (all but its Active box).
std::vector<int> configControls(device::AxisIndex a);
std::vector<int> periodGroup(device::AxisIndex a);
std::vector<int> offsetGroup(device::AxisIndex a);

// Names the cases of a table after their `name` member, in test names and in failure messages.
struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& param) const {
        return param.param.name;
    }
};
template <typename Case>
    requires requires(const Case& c) { std::string(c.name); }
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

}  // namespace window_test
