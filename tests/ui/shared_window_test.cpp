// The main window's behaviour as a user meets it, the same tests for each window: the Qt window on
// Linux and the Win32 window of the Windows program under Wine (PELI_WINDOW_BACKENDS="qt", "win32" or
// both). The window runs on its own: its own poll timer, its own session worker; the tests act on the
// controls, wait for what the window shows, and compare the exact bytes the simulator received.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <tuple>

#include <gtest/gtest.h>

#include "device/display.h"
#include "device/settings.h"
#include "device/settings_file.h"
#include "serial/serial_port.h"
#include "sim/simulator.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/travelling_axis.h"
#include "tests/support/window_wire.h"
#include "tests/ui/screen_reader_names.h"
#include "tests/ui/window_under_test.h"
#include "ui/control_ids.h"
#include "ui/control_map.h"
#include "ui/settings_files_texts.h"
#include "ui/resources_ids.h"
#include "ui/texts.h"

namespace window_test {
namespace {

namespace id = ui::id;
using device::AXIS_X;
using device::AXIS_Y;
using device::AXIS_Z;

constexpr int COM_NUMBER = 3;
// Far beyond what the window needs; only reached when a test fails (Wine on a loaded machine is slow).
constexpr int SHOW_WAIT_MS = 30000;

class SharedWindow : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        testsupport::useTestLockDirectory();
        m_ports = std::make_unique<testsupport::PortsDir>();
        sim::Options options;
        options.movePositions = false;
        options.stateFile = m_ports->path() + "/device-state";
        m_sim = std::make_unique<sim::Simulator>(options);
        m_sim->update([](sim::DeviceModel& m) {
            m.axis[AXIS_X].position = 12.5;
            m.axis[AXIS_Y].position = -3.25;
            m.axis[AXIS_X].encRefStatus = 1;
        });
        ASSERT_TRUE(m_sim->start());
        ASSERT_TRUE(m_ports->link(COM_NUMBER, m_sim->ttyPath()));
        if (GetParam() == "qt") {
            m_window = openQtWindow(m_link, m_state);
        } else {
            // Asked for by name: a window that does not come up fails the run rather than skipping.
            std::string whyNot;
            m_window = openWin32Window(whyNot);
            ASSERT_NE(m_window, nullptr) << whyNot;
        }
    }

    void TearDown() override {
        m_window.reset();
        m_link.Close();
        if (m_sim)
            m_sim->stop();
    }

    WindowUnderTest& window() { return *m_window; }
    sim::Simulator& device() { return *m_sim; }
    const std::string& folder() const { return m_ports->path(); }

    // The Windows window started again under the locale `locale` (LC_ALL and LANG of the program).
    void reopenWin32Under(const std::string& locale) {
        m_window.reset();
        const std::string lcAll = std::getenv("LC_ALL") != nullptr ? std::getenv("LC_ALL") : "";
        const std::string lang = std::getenv("LANG") != nullptr ? std::getenv("LANG") : "";
        setenv("LC_ALL", locale.c_str(), 1);
        setenv("LANG", locale.c_str(), 1);
        std::string whyNot;
        m_window = openWin32Window(whyNot);
        setenv("LC_ALL", lcAll.c_str(), 1);
        setenv("LANG", lang.c_str(), 1);
        ASSERT_NE(m_window, nullptr) << whyNot;
    }

    // Waits, letting the window run, until `shown` holds.
    ::testing::AssertionResult waitFor(const std::function<bool()>& shown, const std::string& what) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SHOW_WAIT_MS);
        while (!shown()) {
            if (std::chrono::steady_clock::now() > deadline)
                return ::testing::AssertionFailure() << "the window never showed " << what;
            window().pump(20);
        }
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult waitForText(int controlId, const std::string& text) {
        std::string last;
        auto result = waitFor([&] { return (last = window().text(controlId)) == text; },
                              "\"" + text + "\" in control " + std::to_string(controlId));
        return result ? result : result << " (it shows \"" << last << "\")";
    }
    // Waits until the simulator has received `bytes` bytes since the log was cleared.
    std::string wireOnceItHas(std::size_t bytes) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SHOW_WAIT_MS);
        while (device().received().size() < bytes && std::chrono::steady_clock::now() < deadline)
            window().pump(20);
        return device().received();
    }

    void choosePort(const std::string& name) {
        const int n = window().count(id::PORT_LIST);
        for (int i = 0; i < n; ++i) {
            if (window().item(id::PORT_LIST, i) == name) {
                window().choose(id::PORT_LIST, i);
                return;
            }
        }
        FAIL() << "the port list does not offer " << name;
    }

    // Connected, and the pause after the connection run out: Send and Save are enabled.
    void connect() {
        ASSERT_NO_FATAL_FAILURE(choosePort("COM" + std::to_string(COM_NUMBER)));
        ASSERT_TRUE(waitForText(id::STATE_TEXT, "Connected!"));
        ASSERT_TRUE(waitFor([&] { return window().enabled(id::SEND_SETTINGS); }, "Send enabled"));
    }

    // The wire since the log was cleared holds `expected` whole, with nothing but ticks around it (the poll
    // runs on while the user works): before it the rest of a tick already under way and whole ticks,
    // after it whole ticks and the start of one still on its way.
    ::testing::AssertionResult ticksAround(const std::string& expected) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SHOW_WAIT_MS);
        std::string wire = device().received();
        while (wire.find(expected) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            window().pump(20);
            wire = device().received();
        }
        const std::size_t at = wire.find(expected);
        if (at == std::string::npos)
            return ::testing::AssertionFailure() << "never written: " << testsupport::escapeBytes(expected)
                                                 << "\nwire: " << testsupport::escapeBytes(wire);
        if (!onlyTicks(wire.substr(0, at), true) || !onlyTicks(wire.substr(at + expected.size()), false))
            return ::testing::AssertionFailure() << "more than ticks around "
                                                 << testsupport::escapeBytes(expected)
                                                 << "\nwire: " << testsupport::escapeBytes(wire);
        return ::testing::AssertionSuccess();
    }

    // A settings file of the simulator's settings with Y's period at 0.05.
    std::string fileWithAnotherPeriod() {
        device::DeviceSettings settings{};
        for (int a = 0; a < device::AXIS_COUNT; ++a) {
            settings.active[a] = 1;
            settings.encType[a] = settings.deviceEncType[a] = 3;
            settings.encPeriod[a] = 0.02;
            settings.dim[a] = 1;
        }
        settings.encPeriod[AXIS_Y] = 0.05;
        settings.resolution = 3;
        const std::string path = folder() + "/changed.json";
        std::string error;
        EXPECT_TRUE(
            device::writeSettingsFile(path, device::settingsToText(settings, "Pelimorvant 3D V1.03"), error))
            << error;
        return path;
    }

    // The device's line hung up and its COMn gone, as when an adapter is pulled (the link Wine maps COM3
    // through too); plugged in again under the same name.
    void pullTheCable() {
        device().hangUp();
        std::filesystem::remove(m_ports->entry(COM_NUMBER));
        if (const char* devices = std::getenv(testsupport::COM_DEVICES_ENV);
            devices != nullptr && *devices != '\0')
            std::filesystem::remove(std::string(devices) + "/com" + std::to_string(COM_NUMBER));
    }
    bool plugTheCableIn() { return device().plugIn() && m_ports->link(COM_NUMBER, device().ttyPath()); }

  private:
    // `bytes` is whole ticks, after the end of one (`before`) or followed by the start of one.
    static bool onlyTicks(std::string bytes, bool before) {
        for (;;) {
            bool cut = false;
            for (const std::string& tick : {TICK_WIRE, TICK_WIRE_WITH_AMPLITUDES}) {
                const bool whole = before ? bytes.size() >= tick.size() &&
                                                bytes.compare(bytes.size() - tick.size(), tick.size(), tick) == 0
                                          : bytes.compare(0, tick.size(), tick) == 0;
                if (whole) {
                    bytes.erase(before ? bytes.size() - tick.size() : 0, tick.size());
                    cut = true;
                    break;
                }
            }
            if (!cut)
                break;
        }
        if (bytes.empty())
            return true;
        for (const std::string& tick : {TICK_WIRE, TICK_WIRE_WITH_AMPLITUDES}) {
            if (bytes.size() < tick.size() &&
                (before ? tick.compare(tick.size() - bytes.size(), bytes.size(), bytes) == 0
                        : tick.compare(0, bytes.size(), bytes) == 0))
                return true;
        }
        return false;
    }

    std::unique_ptr<testsupport::PortsDir> m_ports;
    std::unique_ptr<sim::Simulator> m_sim;
    serial::SerialPort m_link;
    device::DeviceState m_state;
    std::unique_ptr<WindowUnderTest> m_window;
};

TEST_P(SharedWindow, ConnectsIdentifiesAndPollsWithTheExactBytes) {
    ASSERT_NO_FATAL_FAILURE(connect());
    EXPECT_EQ(window().text(id::FIRMWARE_TEXT), "Pelimorvant 3D V1.03");
    // The connection, then whole ticks only: three of them.
    const std::string wire = wireOnceItHas(CONNECT_WIRE.size() + 3 * TICK_WIRE.size());
    EXPECT_EQ(testsupport::escapeBytes(wire.substr(0, CONNECT_WIRE.size() + 3 * TICK_WIRE.size())),
              testsupport::escapeBytes(CONNECT_WIRE + TICK_WIRE + TICK_WIRE + TICK_WIRE));
    // What the ticks brought: positions, the lamps, the unit.
    EXPECT_TRUE(waitForText(id::POS_TEXT[AXIS_X], "12.500"));
    EXPECT_EQ(window().text(id::POS_TEXT[AXIS_Y]), "-3.250");
    EXPECT_EQ(window().text(id::POS_TEXT[AXIS_Z]), "0.000");
    EXPECT_EQ(window().text(id::POS_UNIT_TEXT[AXIS_X]), "mm");
    EXPECT_TRUE(window().lampOn(id::LAMP[AXIS_X]));
    EXPECT_FALSE(window().lampOn(id::LAMP[AXIS_Y]));
    EXPECT_FALSE(window().lampOn(id::LAMP[AXIS_Z]));
    // The pictures in docs/ are made here: PELI_WINDOW_SCREENSHOT names the file.
    if (const char* picture = std::getenv("PELI_WINDOW_SCREENSHOT")) {
        EXPECT_TRUE(window().screenshot(picture));
    }
}

TEST_P(SharedWindow, AnAmplitudeBoxAddsTheQueryAndFillsItsBar) {
    ASSERT_NO_FATAL_FAILURE(connect());
    device().update([](sim::DeviceModel& m) { m.axis[AXIS_Y].amplitude = 60; });
    window().click(id::AMP_CHECK[AXIS_Y]);
    EXPECT_TRUE(waitForText(id::AMP_TEXT[AXIS_Y], "60 %"));
    EXPECT_EQ(window().bar(id::AMP_BAR[AXIS_Y]), 60);
    EXPECT_EQ(window().text(id::AMP_TEXT[AXIS_X]), "0 %");
    const device::Rgb colour = window().barColour(id::AMP_BAR[AXIS_Y]);
    const device::Rgb expected = device::amplitudeColour(60);
    EXPECT_EQ(std::tie(colour.r, colour.g, colour.b), std::tie(expected.r, expected.g, expected.b));
    device().clearLog();
    EXPECT_TRUE(ticksAround(TICK_WIRE_WITH_AMPLITUDES + TICK_WIRE_WITH_AMPLITUDES));
}

TEST_P(SharedWindow, ThePanelFollowsTheChoicesWithoutWritingAnything) {
    ASSERT_NO_FATAL_FAILURE(connect());
    device().clearLog();
    // A type with a fixed period shows it and disables the field; another type enables it again.
    window().choose(id::TYPE_COMBO[AXIS_X], 1);
    EXPECT_EQ(window().text(id::PERIOD_EDIT[AXIS_X]), "0.500000");
    EXPECT_FALSE(window().enabled(id::PERIOD_EDIT[AXIS_X]));
    window().choose(id::TYPE_COMBO[AXIS_X], 2);
    EXPECT_TRUE(window().enabled(id::PERIOD_EDIT[AXIS_X]));
    // A machine zero that uses the offset enables its field.
    EXPECT_FALSE(window().enabled(id::OFFSET_EDIT[AXIS_Y]));
    window().choose(id::ZERO_MODE_COMBO[AXIS_Y], 1);
    EXPECT_TRUE(window().enabled(id::OFFSET_EDIT[AXIS_Y]));
    window().choose(id::ZERO_MODE_COMBO[AXIS_Y], 0);
    EXPECT_FALSE(window().enabled(id::OFFSET_EDIT[AXIS_Y]));
    window().pump(300);
    EXPECT_TRUE(ticksAround(TICK_WIRE)) << "nothing but the poll";
}

TEST_P(SharedWindow, SendAndSaveWriteThePanelAndReadItBack) {
    ASSERT_NO_FATAL_FAILURE(connect());
    device().clearLog();
    window().type(id::PERIOD_EDIT[AXIS_Z], "0.04");
    window().click(id::SEND_SETTINGS);
    const std::string sent =
        sendWith({{"\r!encperiod 0.0200000000 0.0200000000 0.0200000000\r",
                   "\r!encperiod 0.0200000000 0.0200000000 0.0400000000\r"}});
    EXPECT_TRUE(ticksAround(sent + READ_WITH_COUNT));
    EXPECT_EQ(device().model().axis[AXIS_Z].encPeriod, 0.04);
    // Held until the read-back and the pause after it are over, then back.
    EXPECT_TRUE(waitFor([&] { return window().enabled(id::SAVE_SETTINGS); }, "Save enabled again"));
    EXPECT_EQ(window().text(id::PERIOD_EDIT[AXIS_Z]), "0.040000");

    device().clearLog();
    window().click(id::SAVE_SETTINGS);
    const std::string savedPeriod = "\r!encperiod 0.0200000000 0.0200000000 0.0400000000\r";
    EXPECT_TRUE(ticksAround(sendWith({{"\r!encperiod 0.0200000000 0.0200000000 0.0200000000\r", savedPeriod}}) +
                            "\r!save\r" + READ_WITH_COUNT));
    EXPECT_EQ(device().saveCount(), 1);
}

// A field that is not one number as a whole sends nothing of itself ("1,5" is no 1 in English): the
// device keeps its value, which goes out in the field's place and which the field shows again. The other
// fields go out as typed.
TEST_P(SharedWindow, AFieldThatIsNoNumberSendsTheDevicesValue) {
    ASSERT_NO_FATAL_FAILURE(connect());
    device().clearLog();
    window().type(id::PERIOD_EDIT[AXIS_X], "1,5");
    window().type(id::PERIOD_EDIT[AXIS_Y], "0.04");
    window().choose(id::ZERO_MODE_COMBO[AXIS_Z], 1);  // enables the offset; sends the same as "not used"
    window().type(id::OFFSET_EDIT[AXIS_Z], "-7.25mm");
    window().click(id::SEND_SETTINGS);
    const std::string sent = sendWith({{"\r!encperiod 0.0200000000 0.0200000000 0.0200000000\r",
                                        "\r!encperiod 0.0200000000 0.0400000000 0.0200000000\r"}});
    EXPECT_TRUE(ticksAround(sent + READ_WITH_COUNT));
    EXPECT_TRUE(waitFor([&] { return window().enabled(id::SAVE_SETTINGS); }, "Save enabled again"));
    EXPECT_EQ(window().text(id::PERIOD_EDIT[AXIS_X]), "0.020000");
    EXPECT_EQ(window().text(id::PERIOD_EDIT[AXIS_Y]), "0.040000");
    EXPECT_EQ(window().text(id::OFFSET_EDIT[AXIS_Z]), "0.000000");
    EXPECT_EQ(device().model().axis[AXIS_X].encPeriod, 0.02);
    const std::string notice = window().takeNotice();
    EXPECT_NE(notice.find("Signal Period X: \"1,5\" is not a number"), std::string::npos) << notice;
    EXPECT_NE(notice.find("Machine Zero Offset Z: \"-7.25mm\" is not a number"), std::string::npos) << notice;
}

// Every text the state line shows, in either language, shows whole; the longest ones ("Connection lost!
// Waiting for COM40 to return...", and the German one) on two lines.
TEST_P(SharedWindow, EveryStateTextShowsWhole) {
    std::vector<std::string> texts;
    for (int language : {ui::UI_LANG_ENGLISH, ui::UI_LANG_GERMAN}) {
        for (int k : {ui::TXT_SELECT_COM_PORT, ui::TXT_CONNECTING, ui::TXT_CONNECTED,
                      ui::TXT_CONNECTION_ERROR, ui::TXT_DEVICE_NOT_FOUND, ui::TXT_DISCONNECTED})
            texts.push_back(ui::UiText[language][k]);
        texts.push_back(ui::ConnectionLostText[language]);
        for (const char* port : {"COM3", "COM40"})
            texts.push_back(ui::withArgument(ui::PortText[language][ui::STATE_WAITING_FOR_PORT], port));
        texts.push_back(ui::PortText[language][ui::STATE_RECONNECTED]);
        texts.push_back(ui::FinishingSaveText[language]);
    }
    char error[32];
    device::formatDeviceError(error, -2147483647 - 1);
    texts.push_back(error);
    for (const std::string& text : texts) {
        window().putText(id::STATE_TEXT, text);
        EXPECT_EQ(window().text(id::STATE_TEXT), text);
        EXPECT_TRUE(window().showsWhole(id::STATE_TEXT)) << text;
    }
    // The measure sees a cut: the longest text twice is more than two lines.
    const std::string longest =
        *std::max_element(texts.begin(), texts.end(), [](auto& a, auto& b) { return a.size() < b.size(); });
    window().putText(id::STATE_TEXT, longest + " " + longest);
    EXPECT_FALSE(window().showsWhole(id::STATE_TEXT));
}

TEST_P(SharedWindow, AZeroingButtonWritesItsCommandAndTheNextTickShowsIt) {
    ASSERT_NO_FATAL_FAILURE(connect());
    EXPECT_TRUE(waitForText(id::POS_TEXT[AXIS_Y], "-3.250"));
    device().clearLog();
    window().click(id::ZERO_BUTTON[AXIS_Y]);
    EXPECT_TRUE(ticksAround("!pos y 0\r"));
    EXPECT_TRUE(waitForText(id::POS_TEXT[AXIS_Y], "0.000"));
    EXPECT_EQ(window().text(id::POS_TEXT[AXIS_X]), "12.500");
}

TEST_P(SharedWindow, DisconnectThenExitEndTheWindow) {
    ASSERT_NO_FATAL_FAILURE(connect());
    window().click(id::DISCONNECT);
    EXPECT_TRUE(waitForText(id::STATE_TEXT, "Disconnected!"));
    EXPECT_TRUE(window().enabled(id::PORT_LIST));
    EXPECT_FALSE(window().enabled(id::DISCONNECT));
    device().clearLog();
    window().pump(500);
    EXPECT_EQ(device().received(), "") << "the poll stops with the connection";

    ASSERT_NO_FATAL_FAILURE(connect());
    const auto pressed = std::chrono::steady_clock::now();
    window().click(id::EXIT);
    EXPECT_TRUE(waitFor([&] { return window().ended(); }, "its end"));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pressed);
    RecordProperty("exit_ms", static_cast<int>(took.count()));
}

// --- A screen reader -----------------------------------------------------------------------------------

bool isList(int controlId) {
    const ui::ControlSpec* spec = ui::findControl(controlId);
    return spec != nullptr &&
           (spec->kind == ui::ControlKind::ComboBox || spec->kind == ui::ControlKind::SortedComboBox);
}

// Every input is named by what it sets, with its axis (a list's text field, which takes the focus, too);
// the live texts are spoken whole; a field a loaded file changes says so in its description. The Windows
// window's as Microsoft Active Accessibility reports them, which is what UI Automation reads too.
TEST_P(SharedWindow, AScreenReaderHearsWhatEachInputSetsAndTheLiveValuesWhole) {
    ASSERT_NO_FATAL_FAILURE(connect());
    for (const SpokenInput& input : SPOKEN_INPUTS) {
        EXPECT_EQ(window().accessibleName(input.id), input.english) << input.id;
        if (isList(input.id)) {
            EXPECT_EQ(window().accessibleFieldName(input.id), input.english) << input.id;
        }
    }
    EXPECT_TRUE(
        waitFor([&] { return window().accessibleName(id::POS_TEXT[AXIS_X]) == "X position 12.500 mm"; },
                "X's position spoken with its unit"));
    EXPECT_EQ(window().accessibleName(id::POS_TEXT[AXIS_Y]), "Y position -3.250 mm");
    EXPECT_EQ(window().accessibleName(id::LAMP[AXIS_X]), "X reference mark found");
    EXPECT_EQ(window().accessibleName(id::LAMP[AXIS_Y]), "Y reference mark not found");
    EXPECT_TRUE(waitForText(id::STATE_TEXT, "OK"));
    EXPECT_EQ(window().accessibleName(id::STATE_TEXT), "State: OK");
    EXPECT_EQ(window().accessibleName(id::FIRMWARE_TEXT), "Firmware: Pelimorvant 3D V1.03");
    window().click(id::AMP_CHECK[AXIS_Z]);
    EXPECT_TRUE(waitForText(id::AMP_TEXT[AXIS_Z], "60 %"));
    EXPECT_EQ(window().accessibleName(id::AMP_TEXT[AXIS_Z]), "Z amplitude 60 %");

    ASSERT_NO_FATAL_FAILURE(window().loadSettingsFile(fileWithAnotherPeriod()));
    ASSERT_TRUE(waitForText(id::PERIOD_EDIT[AXIS_Y], "0.050000"));
    EXPECT_EQ(window().accessibleDescription(id::PERIOD_EDIT[AXIS_Y]), "changes from 0.020000 to 0.050000");
    EXPECT_EQ(window().accessibleDescription(id::PERIOD_EDIT[AXIS_X]), "1024 signal period X in mm");
    // Read from the device again, the panel holds no change: the description is the field's own again.
    window().click(id::SEND_SETTINGS);
    EXPECT_TRUE(waitFor(
        [&] {
            return window().accessibleDescription(id::PERIOD_EDIT[AXIS_Y]) == "1025 signal period Y in mm";
        },
        "the mark's description gone with the mark"));
}

// A pulled cable: the window waits for the port and connects again by itself once it is back, whether
// or not the system tells of the port's coming and going (Wine sends no device-change broadcast: the
// Windows window looks for the lost port every second). Exit while it waits again ends the program
// cleanly (its reconnection timers outlive the Win32 window's own list of timers).
TEST_P(SharedWindow, APulledCableIsConnectedAgainAndExitWhileWaitingEndsCleanly) {
    ASSERT_NO_FATAL_FAILURE(connect());
    const std::string waiting =
        ui::withArgument(ui::PortText[ui::UI_LANG_ENGLISH][ui::STATE_WAITING_FOR_PORT], "COM3");
    for (int pulled = 1; pulled <= 2; ++pulled) {
        pullTheCable();
        ASSERT_TRUE(waitForText(id::STATE_TEXT, waiting));
        if (pulled == 2)
            break;
        window().pump(1500);  // the lost port looked for and not found
        ASSERT_TRUE(plugTheCableIn());
        EXPECT_TRUE(waitForText(id::STATE_TEXT, "Reconnected!"));
    }
    window().click(id::EXIT);
    EXPECT_TRUE(waitFor([&] { return window().ended(); }, "its end"));
    if (GetParam() == "win32") {
        EXPECT_EQ(window().drive("ended"), "ok 1 0") << "the program's exit code";
    }
}

// --- The signal check ------------------------------------------------------------------------------------

// The two numbers of a summary line "  NAME  A .. B" or the positions of "  reference marks  A (n passes),
// B (...)"; empty when the line is not there.
std::vector<double> summaryNumbers(const std::string& summary, const std::string& name) {
    const std::size_t at = summary.find("\n  " + name + " ");
    if (at == std::string::npos)
        return {};
    std::istringstream line(
        summary.substr(at + 3 + name.size(), summary.find('\n', at + 1) - at - 3 - name.size()));
    std::vector<double> numbers;
    for (std::string word; line >> word;) {
        char* end = nullptr;
        const double value = std::strtod(word.c_str(), &end);
        if (end != word.c_str() && *end == '\0')
            numbers.push_back(value);
    }
    return numbers;
}

// As a technician runs it: X travels over its whole length and back with a weak region and two reference
// marks (tests/support/travelling_axis.h); the check records a round trip, finds the weak region and the
// marks, ticks X's amplitude box while it runs and unticks it after, and Save writes the report with
// its plot.
TEST_P(SharedWindow, TheSignalCheckFindsTheWeakRegionAndTheMarksAndSavesTheReportWithItsPlot) {
    device().update([](sim::DeviceModel& m) { testsupport::travel(m, AXIS_X, 20); });
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(window().openSignalCheck());
    window().chooseCheckAxes(1u << AXIS_X);
    window().pressCheck(WindowUnderTest::CheckButton::Start);
    EXPECT_TRUE(waitFor([&] { return window().checked(id::AMP_CHECK[AXIS_X]); }, "X's amplitude box ticked"));
    auto samples = [&] {
        const std::string status = window().checkStatus();
        return status.rfind("Recording: ", 0) == 0 ? std::atoi(status.c_str() + 11) : 0;
    };
    ASSERT_TRUE(
        waitFor([&] { return samples() >= testsupport::ROUND_TRIP_TICKS + 2; }, "a round trip recorded"))
        << window().checkStatus();
    window().pressCheck(WindowUnderTest::CheckButton::Stop);
    EXPECT_TRUE(
        waitFor([&] { return !window().checked(id::AMP_CHECK[AXIS_X]); }, "X's amplitude box unticked"));

    std::string summary;
    ASSERT_TRUE(
        waitFor([&] { return (summary = window().checkSummary()).find("Verdict: ") != std::string::npos; },
                "the summary"));
    EXPECT_NE(summary.find("Axis X (mm): bad\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("Verdict: bad"), std::string::npos) << summary;
    // A tick left out (a late reply on a loaded machine) moves an end or a mark by one step at most.
    const double tol = testsupport::STEP_TOLERANCE;
    const std::vector<double> red = summaryNumbers(summary, "red");
    ASSERT_EQ(red.size(), 2u) << summary;
    EXPECT_NEAR(red[0], testsupport::WEAK_LOW, tol);
    EXPECT_NEAR(red[1], testsupport::WEAK_HIGH, tol);
    const std::vector<double> marks = summaryNumbers(summary, "reference marks");
    ASSERT_EQ(marks.size(), 2u) << summary;
    EXPECT_NEAR(marks[0], testsupport::MARK_A, tol / 2);
    EXPECT_NEAR(marks[1], testsupport::MARK_B, tol / 2);

    const std::string reports = folder() + "/reports";
    ASSERT_TRUE(std::filesystem::create_directory(reports));
    ASSERT_NO_FATAL_FAILURE(window().saveCheckReport(reports));
    EXPECT_TRUE(waitFor([&] { return window().checkStatus().rfind("Saved: ", 0) == 0; }, "the report saved"))
        << window().checkStatus();
    std::vector<std::string> names;
    std::string png;
    for (const auto& entry : std::filesystem::directory_iterator(reports)) {
        names.push_back(entry.path().filename().string());
        if (entry.path().extension() == ".png")
            png = entry.path().string();
    }
    EXPECT_EQ(names.size(), 3u) << window().checkStatus();
    ASSERT_FALSE(png.empty());
    std::ifstream file(png, std::ios::binary);
    std::string magic(8, '\0');
    file.read(magic.data(), 8);
    EXPECT_EQ(magic, "\x89PNG\r\n\x1a\n");
    window().closeSignalCheck();
}

// --- Closing: nothing the user asked for or typed is lost ------------------------------------------------

enum class CloseWay { Exit, Esc, CloseBox };

class ClosingWindow : public SharedWindow {
  protected:
    void closeBy(CloseWay way) {
        switch (way) {
            case CloseWay::Exit:
                window().press(id::EXIT);
                break;
            case CloseWay::Esc:
                window().key(0, WindowUnderTest::Key::Esc);
                break;
            case CloseWay::CloseBox:
                window().closeBox();
                break;
        }
    }

    ::testing::AssertionResult questionShown(const std::string& text) {
        std::string last;
        auto result = waitFor([&] { return (last = window().question()) == text; }, "the question " + text);
        return result ? result : result << " (it shows \"" << last << "\")";
    }
    ::testing::AssertionResult ended() {
        return waitFor([&] { return window().ended(); }, "its end");
    }

    // Behind a 150 ms link, Save (or Send) pressed with a period typed, and the window closed at once, the
    // Save queued behind a tick: every command goes out, and "!save" with its acknowledgement, before the
    // window ends; no read-back.
    void sendThenClose(bool save, CloseWay way) {
        ASSERT_NO_FATAL_FAILURE(connect());
        sim::Faults faults;
        faults.latencyMs = 150;
        faults.saveDelayMs = save ? 600 : 0;
        device().setFaults(faults);
        window().pump(200);  // a tick is under way, 600 ms at this latency
        device().clearLog();
        window().type(id::PERIOD_EDIT[AXIS_Z], "0.04");
        window().press(save ? id::SAVE_SETTINGS : id::SEND_SETTINGS);
        closeBy(way);
        if (save) {
            // The store takes 600 ms: the window says what it waits for, and takes nothing meanwhile.
            EXPECT_TRUE(waitForText(id::STATE_TEXT, "Finishing the save..."));
            EXPECT_FALSE(window().enabled(id::EXIT));
        }
        EXPECT_TRUE(ended());
        const std::string sent = sendWith({{"\r!encperiod 0.0200000000 0.0200000000 0.0200000000\r",
                                            "\r!encperiod 0.0200000000 0.0200000000 0.0400000000\r"}}) +
                                 (save ? "\r!save\r" : "");
        // The device reads what was written before the close at its own pace.
        EXPECT_TRUE(waitFor([&] { return device().received().find(sent) != std::string::npos; }, "the send"))
            << testsupport::escapeBytes(device().received());
        EXPECT_TRUE(
            waitFor([&] { return device().model().axis[AXIS_Z].encPeriod == 0.04; }, "the period taken"));
        const std::string wire = device().received();
        EXPECT_EQ(wire.find("?enctype"), std::string::npos)
            << "no read-back: " << testsupport::escapeBytes(wire);
        EXPECT_EQ(device().saveCount(), save ? 1 : 0);
    }
};

TEST_P(ClosingWindow, SaveThenExitIsCarriedOutWhole) {
    sendThenClose(true, CloseWay::Exit);
}

TEST_P(ClosingWindow, SaveThenEscIsCarriedOutWhole) {
    sendThenClose(true, CloseWay::Esc);
}

TEST_P(ClosingWindow, SendThenTheCloseBoxIsCarriedOutWhole) {
    sendThenClose(false, CloseWay::CloseBox);
}

// Closed again while the Save is being finished: asked, the user may keep waiting or close at once.
TEST_P(ClosingWindow, ClosingAgainWhileASaveIsFinishedAsksFirst) {
    ASSERT_NO_FATAL_FAILURE(connect());
    sim::Faults faults;
    faults.saveDelayMs = 1500;
    device().setFaults(faults);
    device().clearLog();
    window().press(id::SAVE_SETTINGS);
    ASSERT_FALSE(wireOnceItHas(SEND_DEFAULTS.size() + 7).empty());
    closeBy(CloseWay::CloseBox);
    ASSERT_TRUE(waitForText(id::STATE_TEXT, "Finishing the save..."));
    const std::string closeAnyway =
        "The settings are still being written to the device. Close anyway? The device may then hold only "
        "part "
        "of them.";
    closeBy(CloseWay::Esc);
    ASSERT_TRUE(questionShown(closeAnyway));
    window().answer("Keep waiting");
    EXPECT_TRUE(questionShown(""));
    EXPECT_FALSE(window().ended());
    EXPECT_EQ(window().text(id::STATE_TEXT), "Finishing the save...");
    closeBy(CloseWay::CloseBox);
    ASSERT_TRUE(questionShown(closeAnyway));
    window().answer("Close anyway");
    EXPECT_TRUE(ended());
    // A store the device had begun is still let finish.
    EXPECT_TRUE(waitFor([&] { return device().saveCount() == 1; }, "the store"));
}

// Enter in a field clicks the default button Exit: with a value typed, the window asks before it throws
// the value away; Cancel goes back to the window as it was.
TEST_P(ClosingWindow, EnterWithATypedValueAsksFirst) {
    ASSERT_NO_FATAL_FAILURE(connect());
    device().clearLog();
    window().type(id::PERIOD_EDIT[AXIS_X], "0.025");
    window().key(id::PERIOD_EDIT[AXIS_X], WindowUnderTest::Key::Enter);
    ASSERT_TRUE(questionShown("Discard the changes not sent to the device?"));
    EXPECT_FALSE(window().ended());
    window().answer("Cancel");
    EXPECT_TRUE(questionShown(""));
    EXPECT_FALSE(window().ended());
    EXPECT_EQ(window().text(id::PERIOD_EDIT[AXIS_X]), "0.025");
    EXPECT_TRUE(window().enabled(id::SEND_SETTINGS));

    window().key(id::PERIOD_EDIT[AXIS_X], WindowUnderTest::Key::Enter);
    ASSERT_TRUE(questionShown("Discard the changes not sent to the device?"));
    window().answer("Discard");
    EXPECT_TRUE(ended());
    EXPECT_EQ(device().received().find("!encperiod"), std::string::npos) << "nothing was sent";
    EXPECT_EQ(device().model().axis[AXIS_X].encPeriod, 0.02);
}

// The values of a loaded file are changes the device does not hold: Esc and the close box ask too.
TEST_P(ClosingWindow, ALoadedFileAsksFirst) {
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(window().loadSettingsFile(fileWithAnotherPeriod()));
    ASSERT_TRUE(waitForText(id::PERIOD_EDIT[AXIS_Y], "0.050000"));
    closeBy(CloseWay::Esc);
    ASSERT_TRUE(questionShown("Discard the changes not sent to the device?"));
    window().answer("Cancel");
    EXPECT_TRUE(questionShown(""));
    EXPECT_FALSE(window().ended());
    EXPECT_EQ(window().text(id::PERIOD_EDIT[AXIS_Y]), "0.050000");
    closeBy(CloseWay::CloseBox);
    ASSERT_TRUE(questionShown("Discard the changes not sent to the device?"));
    window().answer("Discard");
    EXPECT_TRUE(ended());
    EXPECT_EQ(device().model().axis[AXIS_Y].encPeriod, 0.02);
}

// Nothing changed: Enter is Exit, as ever, without a question.
TEST_P(ClosingWindow, EnterWithNothingChangedEndsTheWindow) {
    ASSERT_NO_FATAL_FAILURE(connect());
    window().key(id::PERIOD_EDIT[AXIS_X], WindowUnderTest::Key::Enter);
    EXPECT_TRUE(ended());
}

// What only the Windows window's build is tested for here (the Qt window's settings files and history
// have tests of their own): its context menu's settings files and history, worked through the common
// file choosers and the history window as a user works them.
class Win32OnlyWindow : public SharedWindow {
  protected:
    static constexpr int FILE_NAME_FIELD = 1148;  // the common file chooser's name field (cmb13)
    static constexpr int OK_BUTTON = 1;
    static constexpr int CANCEL_BUTTON = 2;
    static constexpr int HISTORY_LIST = 102;
    static constexpr int HISTORY_NOTES = 104;

    std::string drive(const std::string& command) { return window().drive(command); }
    // The window open over the main one: its caption once there is one.
    std::string popupOnceOpen() {
        std::string answer;
        waitFor([&] { return (answer = drive("popup")).size() > 3; }, "a window over the main one");
        return answer.size() > 3 ? answer.substr(3) : std::string();
    }
    // The file chooser a menu entry opens, given `path`.
    void chooseFile(int command, const std::string& path) {
        ASSERT_EQ(drive("command " + std::to_string(command)), "ok");
        ASSERT_FALSE(popupOnceOpen().empty());
        ASSERT_EQ(drive("target popup"), "ok");
        ASSERT_EQ(drive("type " + std::to_string(FILE_NAME_FIELD) + " " + windowsPath(path)), "ok");
        ASSERT_EQ(drive("click " + std::to_string(OK_BUTTON)), "ok");
        ASSERT_EQ(drive("target main"), "ok");
    }
    // The history window, opened from the context menu; the driver works it.
    void openHistory() {
        ASSERT_EQ(drive("command " + std::to_string(id::HISTORY_COMMAND_ID)), "ok");
        ASSERT_FALSE(popupOnceOpen().empty());
        ASSERT_EQ(drive("target popup"), "ok");
    }
    bool popupOnceGone() { return drive("popup") == "ok"; }
    // The message shown beside the window: its text, and it closed with OK.
    std::string noticeClosed() { return window().takeNotice(); }
};

TEST_P(Win32OnlyWindow, SavesLoadsAndRestoresSettingsFromItsContextMenu) {
    ASSERT_NO_FATAL_FAILURE(connect());
    // Save to a file: what the device holds, read afresh.
    const std::string saved = folder() + "/saved.json";
    device().clearLog();
    ASSERT_NO_FATAL_FAILURE(chooseFile(id::SAVE_TO_FILE_COMMAND_ID, saved));
    EXPECT_NE(noticeClosed().find("saved.json"), std::string::npos);
    EXPECT_TRUE(ticksAround(READ_WITH_COUNT));
    std::string text, error;
    ASSERT_TRUE(device::readSettingsFileText(saved, text, error)) << error;
    device::SettingsFile file;
    std::vector<std::string> errors;
    ASSERT_TRUE(device::parseSettingsFile(text, file, errors));
    EXPECT_EQ(file.firmware, "Pelimorvant 3D V1.03");
    EXPECT_EQ(file.settings.encPeriod[AXIS_Y], 0.02);

    // Load a file that differs from the device: the panel takes its values, nothing is written.
    file.settings.encPeriod[AXIS_Y] = 0.05;
    const std::string changed = folder() + "/changed.json";
    ASSERT_TRUE(
        device::writeSettingsFile(changed, device::settingsToText(file.settings, file.firmware), error));
    device().clearLog();
    ASSERT_NO_FATAL_FAILURE(chooseFile(id::LOAD_FROM_FILE_COMMAND_ID, changed));
    EXPECT_TRUE(waitForText(id::PERIOD_EDIT[AXIS_Y], "0.050000"));
    window().pump(300);
    EXPECT_TRUE(ticksAround(TICK_WIRE)) << "loading sends nothing";

    // Send keeps the device's settings before it in the history; the history window brings them back.
    window().click(id::SEND_SETTINGS);
    EXPECT_TRUE(waitFor([&] { return device().model().axis[AXIS_Y].encPeriod == 0.05; }, "the period sent"));
    EXPECT_TRUE(waitFor([&] { return window().enabled(id::SAVE_SETTINGS); }, "Save enabled again"));
    // The history window opens with the newest entry selected; Enter loads it.
    ASSERT_NO_FATAL_FAILURE(openHistory());
    EXPECT_EQ(drive("rows " + std::to_string(HISTORY_LIST)), "ok 1");
    // Named for a screen reader: the list and the notes have no text of their own.
    EXPECT_EQ(drive("accname " + std::to_string(HISTORY_LIST)), "ok Kept settings");
    EXPECT_EQ(drive("accname " + std::to_string(HISTORY_NOTES)), "ok Files skipped");
    EXPECT_EQ(drive("selected " + std::to_string(HISTORY_LIST)), "ok 0");
    EXPECT_EQ(drive("enabled " + std::to_string(OK_BUTTON)), "ok 1");
    ASSERT_EQ(drive("key " + std::to_string(HISTORY_LIST) + " return"), "ok");
    ASSERT_TRUE(
        waitFor([&] { return drive("target main") == "ok" && popupOnceGone(); }, "the history closed"));
    EXPECT_TRUE(waitForText(id::PERIOD_EDIT[AXIS_Y], "0.020000"));

    // Settings changed elsewhere while the window was not connected: the history keeps its entry apart
    // (a row of its own, which is not selected), and sending the entry asks first.
    window().click(id::DISCONNECT);
    ASSERT_TRUE(waitForText(id::STATE_TEXT, "Disconnected!"));
    device().update([](sim::DeviceModel& m) { m.resolution = 5; });
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(openHistory());
    EXPECT_EQ(drive("rows " + std::to_string(HISTORY_LIST)), "ok 2");
    EXPECT_EQ(drive("selected " + std::to_string(HISTORY_LIST)), "ok 1");
    ASSERT_EQ(drive("click " + std::to_string(OK_BUTTON)), "ok");
    ASSERT_EQ(drive("target main"), "ok");
    EXPECT_TRUE(waitForText(id::PERIOD_EDIT[AXIS_Y], "0.020000"));
    for (const int answer : {CANCEL_BUTTON, OK_BUTTON}) {
        ASSERT_EQ(drive("press " + std::to_string(id::SEND_SETTINGS)), "ok");
        ASSERT_FALSE(popupOnceOpen().empty()) << "the question";
        ASSERT_EQ(drive("target popup"), "ok");
        ASSERT_EQ(drive("click " + std::to_string(answer)), "ok");
        ASSERT_EQ(drive("target main"), "ok");
        if (answer == CANCEL_BUTTON) {
            window().pump(300);
            EXPECT_EQ(device().model().resolution, 5) << "Cancel sends nothing";
            EXPECT_EQ(device().model().axis[AXIS_Y].encPeriod, 0.05);
        }
    }
    // The period goes out before the decimal places: the whole Send has come once the last of them has.
    EXPECT_TRUE(waitFor([&] { return device().model().resolution == 3; }, "the entry sent"));
    EXPECT_EQ(device().model().axis[AXIS_Y].encPeriod, 0.02);
}

// F1 opens the About box, as in the Linux window.
TEST_P(Win32OnlyWindow, F1OpensTheAboutBox) {
    ASSERT_EQ(drive("key " + std::to_string(id::PORT_LIST) + " f1"), "ok");
    EXPECT_EQ(popupOnceOpen(), ui::ABOUT_CAPTION);
    ASSERT_EQ(drive("target popup"), "ok");
    ASSERT_EQ(drive("click 1"), "ok");
    ASSERT_EQ(drive("target main"), "ok");
    EXPECT_TRUE(waitFor([&] { return popupOnceGone(); }, "the About box closed"));
}

// Every choice of every list shows whole in its field, also bold (loaded from a file, not yet sent), and
// the history window's buttons their texts, in English and German: "per Reference Switch", "per
// Referenzschalter", "3 - 1Vpp analog", "Load into the panel", "In die Einstellungen laden".
TEST_P(Win32OnlyWindow, ListChoicesAndTheHistorysButtonsShowWhole) {
    for (const char* locale : {"C.UTF-8", "de_DE.UTF-8"}) {
        if (std::string(locale) != "C.UTF-8") {
            ASSERT_NO_FATAL_FAILURE(reopenWin32Under(locale));
        }
        ASSERT_NO_FATAL_FAILURE(choosePort("COM" + std::to_string(COM_NUMBER)));
        ASSERT_TRUE(waitFor([&] { return window().enabled(id::SEND_SETTINGS); }, "connected"));
        for (const ui::ControlSpec& spec : ui::controlMap()) {
            if (spec.kind == ui::ControlKind::ComboBox || spec.kind == ui::ControlKind::SortedComboBox) {
                EXPECT_EQ(drive("choicesfit " + std::to_string(spec.id)), "ok 1")
                    << locale << " list " << spec.id;
            }
        }
        ASSERT_NO_FATAL_FAILURE(openHistory());
        for (const int button : {OK_BUTTON, CANCEL_BUTTON}) {
            EXPECT_EQ(drive("fits " + std::to_string(button)), "ok 1") << locale << " button " << button;
        }
        ASSERT_EQ(drive("click " + std::to_string(CANCEL_BUTTON)), "ok");
        ASSERT_TRUE(
            waitFor([&] { return drive("target main") == "ok" && popupOnceGone(); }, "the history closed"));
    }
}

// At 144 DPI on the tests' 1280 x 1024 screen, the window at 8 points would be about 1580 pixels wide:
// its font is made smaller until it fits the screen's work area, and the lamps and the logo are scaled
// with its dialog units as the controls around them are (they are drawn for 6 pixels to 4 dialog units).
TEST_P(Win32OnlyWindow, AtAHighDpiTheWindowFitsTheScreenAndItsImagesScaleWithIt) {
    struct Dpi {
        explicit Dpi(int dpi) { set(dpi); }
        ~Dpi() { set(96); }
        static void set(int dpi) {
            const std::string command =
                std::string(std::getenv("PELI_WINE64")) +
                " reg add \"HKCU\\Control Panel\\Desktop\" /v LogPixels /t REG_DWORD /d " +
                std::to_string(dpi) + " /f >/dev/null 2>&1";
            EXPECT_EQ(std::system(command.c_str()), 0) << command;
        }
    } dpi(144);
    ASSERT_NO_FATAL_FAILURE(reopenWin32Under("C.UTF-8"));
    auto numbers = [&](const std::string& command) {
        std::istringstream in(drive(command).substr(3));
        std::vector<int> values;
        for (int v = 0; in >> v;) values.push_back(v);
        return values;
    };
    const std::vector<int> work = numbers("workarea");
    const std::vector<int> whole = numbers("rect");
    ASSERT_EQ(work.size(), 2u);
    ASSERT_EQ(whole.size(), 4u);
    EXPECT_LE(whole[2], work[0]);
    EXPECT_LE(whole[3], work[1]);
    // The dialog's horizontal base unit from a control of the template: Exit is 48 dialog units wide.
    const ui::ControlSpec* exit = ui::findControl(id::EXIT);
    const double baseX = numbers("rect " + std::to_string(id::EXIT))[2] * 4.0 / exit->w;
    EXPECT_GT(baseX, 6.5) << "larger than at 96 DPI";
    const std::vector<int> lamp = numbers("rect " + std::to_string(id::LAMP[AXIS_X]));
    const std::vector<int> logo = numbers("rect " + std::to_string(id::LOGO));
    EXPECT_NEAR(lamp[2], 17 * baseX / 6, 1.5);  // lamp.bmp is 17 x 17
    EXPECT_NEAR(lamp[3], 17 * baseX / 6, 1.5);
    EXPECT_NEAR(logo[2], 200 * baseX / 6, 3.0);  // logo.bmp is 200 x 77
    EXPECT_NEAR(logo[3], 77 * baseX / 6, 3.0);
    RecordProperty("window", std::to_string(whole[2]) + " x " + std::to_string(whole[3]));
    RecordProperty("base_unit_x", std::to_string(baseX));
}

TEST_P(Win32OnlyWindow, ShowsGermanTextsUnderAGermanLocale) {
    ASSERT_NO_FATAL_FAILURE(reopenWin32Under("de_DE.UTF-8"));
    EXPECT_EQ(window().text(id::DIRECTION_LABEL[AXIS_X]), "Zählrichtung:");
    EXPECT_EQ(window().text(id::SAVE_SETTINGS), "Einstellungen speichern");
    EXPECT_EQ(window().text(id::EXIT), "Ende");
    // English otherwise: every other test runs under C.UTF-8.
}

TEST_P(Win32OnlyWindow, NamesEveryInputInGermanUnderAGermanLocale) {
    ASSERT_NO_FATAL_FAILURE(reopenWin32Under("de_DE.UTF-8"));
    for (const SpokenInput& input : SPOKEN_INPUTS) {
        EXPECT_EQ(window().accessibleName(input.id), input.german) << input.id;
        if (isList(input.id)) {
            EXPECT_EQ(window().accessibleFieldName(input.id), input.german) << input.id;
        }
    }
    EXPECT_EQ(window().accessibleName(id::STATE_TEXT), "Status: COM-Schnittstelle auswählen...");
    EXPECT_EQ(window().accessibleName(id::POS_TEXT[AXIS_Z]), "Position Z Warte...");
    EXPECT_EQ(window().accessibleName(id::LAMP[AXIS_Z]), "Referenzmarke Z nicht gefunden");
}

// Shift+F10 opens the window's context menu as the Menu key does (a laptop has none), with the focus on a
// push button, which has no menu of its own. Its last entry but one, chosen with the arrow keys, opens the
// history window: the system menu, which F10 alone would open, ends in Close and the About item.
TEST_P(Win32OnlyWindow, ShiftF10AndTheMenuKeyOpenTheContextMenu) {
    ASSERT_NO_FATAL_FAILURE(connect());
    for (const std::string keys : {"shift+f10", "apps"}) {
        SCOPED_TRACE(keys);
        ASSERT_EQ(drive("keyboard " + std::to_string(id::EXIT) + " " + keys), "ok");
        ASSERT_TRUE(waitFor([&] { return drive("menu") == "ok 1"; }, "the context menu open"));
        ASSERT_EQ(drive("keyboard 0 up up return"), "ok");
        EXPECT_EQ(popupOnceOpen(), ui::SettingsFilesText[ui::UI_LANG_ENGLISH][ui::SFT_HISTORY_TITLE]);
        ASSERT_EQ(drive("target popup"), "ok");
        ASSERT_EQ(drive("click " + std::to_string(CANCEL_BUTTON)), "ok");
        ASSERT_EQ(drive("target main"), "ok");
        EXPECT_TRUE(waitFor([&] { return popupOnceGone(); }, "the history closed"));
    }
}

// Under a German locale the comma is the fields' decimal point ("0,007" is no 0); what is no number even
// so is refused and named in the notice beside the window.
TEST_P(Win32OnlyWindow, TakesTheDecimalCommaUnderAGermanLocale) {
    ASSERT_NO_FATAL_FAILURE(reopenWin32Under("de_DE.UTF-8"));
    ASSERT_NO_FATAL_FAILURE(choosePort("COM" + std::to_string(COM_NUMBER)));
    ASSERT_TRUE(waitForText(id::STATE_TEXT, "Verbunden!"));
    ASSERT_TRUE(waitFor([&] { return window().enabled(id::SEND_SETTINGS); }, "Send enabled"));
    device().clearLog();
    window().type(id::PERIOD_EDIT[AXIS_X], "0,007");
    window().type(id::PERIOD_EDIT[AXIS_Z], "0,0x7");
    window().click(id::SEND_SETTINGS);
    EXPECT_TRUE(ticksAround(sendWith({{"\r!encperiod 0.0200000000 0.0200000000 0.0200000000\r",
                                       "\r!encperiod 0.0070000000 0.0200000000 0.0200000000\r"}}) +
                            READ_WITH_COUNT));
    EXPECT_NE(noticeClosed().find("Signalperiode Z: „0,0x7“ ist keine Zahl"), std::string::npos);
    EXPECT_TRUE(waitForText(id::PERIOD_EDIT[AXIS_X], "0.007000"));
    EXPECT_EQ(window().text(id::PERIOD_EDIT[AXIS_Z]), "0.020000");
}

// The backends this run tests: PELI_WINDOW_BACKENDS, "qt" when unset.
std::vector<std::string> backends() {
    const char* listed = std::getenv("PELI_WINDOW_BACKENDS");
    std::istringstream in(listed != nullptr ? listed : "qt");
    std::vector<std::string> names;
    for (std::string name; std::getline(in, name, ',');)
        names.push_back(name);
    return names;
}

std::vector<std::string> win32Only() {
    std::vector<std::string> names;
    for (const std::string& name : backends()) {
        if (name == "win32")
            names.push_back(name);
    }
    return names;
}

INSTANTIATE_TEST_SUITE_P(Windows, SharedWindow, ::testing::ValuesIn(backends()),
                         [](const ::testing::TestParamInfo<std::string>& backend) { return backend.param; });
INSTANTIATE_TEST_SUITE_P(Windows, ClosingWindow, ::testing::ValuesIn(backends()),
                         [](const ::testing::TestParamInfo<std::string>& backend) { return backend.param; });
// Not made in a run of the Qt window alone.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Win32OnlyWindow);
INSTANTIATE_TEST_SUITE_P(Windows, Win32OnlyWindow, ::testing::ValuesIn(win32Only()),
                         [](const ::testing::TestParamInfo<std::string>& backend) { return backend.param; });

}  // namespace
}  // namespace window_test
