#pragma once
// The real main window offscreen, and the simulated device on a pseudo-terminal listed as COM3 in a
// ports directory of the test's own. Ticks are driven by calling OnTimer: the tests never spin the event
// loop while connected unless they mean to, so the wire carries only what the code under test wrote.
#include <gtest/gtest.h>

#include <QString>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "device/settings.h"
#include "serial/serial_port.h"
#include "sim/simulator.h"
#include "tests/support/sim_fixture.h"
#include "ui/control_ids.h"
#include "ui/main_dialog.h"

// Failure messages show texts as texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace window_test {

using Dlg = ui::CPelimorvantConfigurationDlg;
using device::AXIS_X;
using device::AXIS_Y;
using device::AXIS_Z;
namespace id = ui::id;

inline constexpr device::AxisIndex AXES[device::AXIS_COUNT] = {AXIS_X, AXIS_Y, AXIS_Z};

// What a connection writes: identification, then the settings read with the encoder count.
inline const std::string CONNECT_WIRE =
    "?version\r"
    "\r"
    "\r?version\r"
    "\r?enctype\r"
    "\r?encperiod\r"
    "\r?encdir\r"
    "\r?dim\r"
    "\r?originoffset\r"
    "\r?originsw\r"
    "\r?originref\r"
    "\r?resolution\r"
    "\r?encnumber\r";

// One polling tick, without and with the amplitude query.
inline const std::string TICK_WIRE = "\r\r?pos\r\r?encrefstatusl\r\r?swrefstatusl\r\r?err\r";
inline const std::string TICK_WIRE_WITH_AMPLITUDES =
    "\r\r?pos\r\r?encrefstatusl\r\r?swrefstatusl\r\r?encamp\r\r?err\r";

using ModelChange = std::function<void(sim::DeviceModel&)>;

class WindowTest : public ::testing::Test {
  protected:
    static constexpr int COM_NUMBER = 3;

    void SetUp() override;
    void TearDown() override;

    // A simulator serving ports/COMn; the model and faults are changed as given before it is listed.
    sim::Simulator& startDevice(const ModelChange& change = {}, int comNumber = COM_NUMBER);
    // Constructs the window, runs its initialisation and shows it.
    Dlg& openWindow();
    // Chooses the entry `name` of the port list as a user confirming a choice does.
    void choosePort(const QString& name);
    // openWindow (if needed), choose COM3, assert "Connected!", then run the start-up pause out so the
    // next tick polls. The wire log is empty afterwards.
    void connectWindow(const ModelChange& change = {});
    // A click on a button or check box with the mouse.
    void click(int controlId);
    // Runs `count` ticks of the poll timer.
    void ticks(int count);

    // Starts a new section of the wire log; wire() returns what the tool wrote since, once as many
    // commands as `shape` holds have arrived (or after a generous bound).
    void markWire();
    std::string wire(const std::string& shape);

    Dlg& dlg() { return *m_dialog; }
    sim::Simulator& device() { return *m_sims.back(); }
    serial::SerialPort& link() { return m_link; }
    device::DeviceState& state() { return m_state; }
    const std::string& portsDir() const { return m_ports->path(); }

  private:
    std::unique_ptr<testsupport::PortsDir> m_ports;  // PELIMORVANT_PORTS while the test runs
    std::vector<std::unique_ptr<sim::Simulator>> m_sims;
    serial::SerialPort m_link;
    device::DeviceState m_state;
    std::unique_ptr<Dlg> m_dialog;
    int m_wireBase = 0;
};

// Every control of the window, in template order.
std::vector<int> allControls();
// The controls that are enabled (shown) now, in template order.
std::vector<int> enabledControls(Dlg& dlg);
std::vector<int> hiddenControls(Dlg& dlg);
// The nine controls of an axis's row in the Positions and Amplitudes areas.
std::vector<int> positionRow(device::AxisIndex axis);
std::vector<int> sorted(std::vector<int> ids);
// Compares two sets of control IDs and names the ones that differ.
::testing::AssertionResult sameControls(const std::vector<int>& actual, const std::vector<int>& expected);

// Names the cases of a table after their `name` member.
struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& param) const {
        return param.param.name;
    }
};

// Runs `action` once the next modal dialog (message box, About box) is open and returns what it saw;
// the action must close the dialog.
void onNextModal(std::function<void(QWidget* modal)> action);

}  // namespace window_test
