#pragma once
// The real main window offscreen, and the simulated device on a pseudo-terminal listed as COMn in a
// ports directory of the test's own, with the user's actions and the wire the tool wrote. The window
// test folders build their fixtures on this one.
//
// The poll timer runs once connected, but its ticks reach the window only while the event loop runs;
// the tests never spin it after connecting unless they mean to, so the wire carries only what the code
// under test wrote.
#include <gtest/gtest.h>

#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "device/settings.h"
#include "serial/serial_port.h"
#include "sim/simulator.h"
#include "tests/support/sim_fixture.h"
#include "ui/main_dialog.h"

// Failure messages show texts as texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace testsupport {

// Runs the window's events until `widget`'s tooltip contains `part` (the port doctor fills it in from a
// thread of its own); false when it did not within a generous bound for a loaded machine.
bool waitForToolTip(const QWidget* widget, const QString& part);

using ModelChange = std::function<void(sim::DeviceModel&)>;

// What a settings read writes (resynchronisation, the version and the nine settings queries), without
// the encoder count that a read at connection adds.
inline const std::string SETTINGS_READ_WIRE =
    "\r"
    "\r?version\r"
    "\r?enctype\r"
    "\r?encperiod\r"
    "\r?encdir\r"
    "\r?dim\r"
    "\r?originoffset\r"
    "\r?originsw\r"
    "\r?originref\r"
    "\r?resolution\r";
inline const std::string ENCODER_COUNT_QUERY_WIRE = "\r?encnumber\r";

class WindowFixture : public ::testing::Test {
  protected:
    using Dlg = ui::CPelimorvantConfigurationDlg;
    static constexpr int COM_NUMBER = 3;
    static constexpr int WIRE_WAIT_MS = 5000;  // far beyond any exchange; only reached when a test fails

    void SetUp() override;
    void TearDown() override;

    // A simulator serving ports/COMn, with settings kept in a state file of its own beside the ports;
    // the model is changed as given once it serves. The wire log is empty afterwards.
    sim::Simulator& startDevice(const ModelChange& change = {}, int comNumber = COM_NUMBER);
    // Stops the newest simulator and starts a new one on the same port and state file.
    sim::Simulator& restartDevice();
    // Constructs the window, runs its initialisation and shows it.
    Dlg& openWindow();

    // The user's actions: a confirmed choice of the port list entry `name` or of a list's item, a click
    // on a button or check box with the mouse.
    void choosePort(const QString& name);
    void choose(int controlId, int index);
    void click(int controlId);

    // Starts a new section of the wire log; wireOnceItHas returns it once it holds `bytes` bytes (or
    // after a generous bound).
    void markWire();
    std::string wireOnceItHas(std::size_t bytes);

    Dlg& dlg() { return *m_dialog; }
    bool windowOpen() const { return m_dialog != nullptr; }
    bool deviceStarted() const { return !m_sims.empty(); }
    sim::Simulator& device() { return *m_sims.back(); }
    serial::SerialPort& link() { return m_link; }
    device::DeviceState& state() { return m_state; }
    const std::string& portsDir() const { return m_ports->path(); }

  private:
    std::unique_ptr<sim::Simulator> launch(int comNumber);
    void waitUntilServing(sim::Simulator& sim);

    std::unique_ptr<PortsDir> m_ports;  // PELIMORVANT_PORTS while the test runs
    std::vector<std::unique_ptr<sim::Simulator>> m_sims;
    std::vector<int> m_comNumbers;  // of m_sims, in the same order
    serial::SerialPort m_link;
    device::DeviceState m_state;
    std::unique_ptr<Dlg> m_dialog;
};

// A click on a button or check box, as the user makes it.
void clickControl(ui::CPelimorvantConfigurationDlg& dlg, int controlId);

// The nine controls of an axis's row in the Positions and Amplitudes areas.
std::vector<int> positionRow(device::AxisIndex axis);

// Names the cases of a table after their `name` member.
struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& param) const {
        return param.param.name;
    }
};

}  // namespace testsupport
