#pragma once
// One main window under test, whichever toolkit draws it: the Qt window in this process, or the Windows
// program under Wine, worked from outside by its driver (tests/windows/window_driver.cpp). The tests of
// shared_window_test.cpp see only this: the controls by ID, as a user sees and works them.
#include <memory>
#include <string>

#include "device/display.h"
#include "device/settings.h"
#include "serial/serial_port.h"

namespace window_test {

class WindowUnderTest {
  public:
    virtual ~WindowUnderTest() = default;

    virtual std::string text(int id) = 0;
    virtual bool enabled(int id) = 0;
    virtual bool checked(int id) = 0;
    virtual int count(int id) = 0;
    virtual std::string item(int id, int index) = 0;
    virtual int selection(int id) = 0;
    virtual int bar(int id) = 0;
    virtual device::Rgb barColour(int id) = 0;
    virtual bool lampOn(int id) = 0;
    // What a screen reader is told of a control, as the Qt window gives it to AT-SPI or the Windows window
    // to Microsoft Active Accessibility: its name, its description; of a list, the name of its text field,
    // which takes the focus.
    virtual std::string accessibleName(int id) = 0;
    virtual std::string accessibleDescription(int id) = 0;
    virtual std::string accessibleFieldName(int id) = 0;

    // As the user does it; a disabled control fails the test.
    virtual void click(int id) = 0;
    virtual void choose(int id, int index) = 0;
    virtual void type(int id, const std::string& text) = 0;

    // A click whose handler may open a question over the window: given, not waited for.
    virtual void press(int id) = 0;
    // A key pressed with the keyboard focus in control `id` (0: on the window itself).
    enum class Key { Enter, Esc };
    virtual void key(int id, Key key) = 0;
    // The window's close box (as Alt+F4 and the system menu's Close).
    virtual void closeBox() = 0;
    // The text of the question open over the window; empty when none is.
    virtual std::string question() = 0;
    // Answers the question open over the window with its button `button`.
    virtual void answer(const std::string& button) = 0;
    // "Load settings from file..." of the context menu, given `path` in its file chooser.
    virtual void loadSettingsFile(const std::string& path) = 0;
    // A text as the program puts it into a control (not a user's doing), and whether the control shows
    // its text whole, nothing of it cut off at its edges: how the window shows the program's texts.
    virtual void putText(int id, const std::string& text) = 0;
    virtual bool showsWhole(int id) = 0;

    // The message shown beside the window (waited for a while when none is yet), closed as the user
    // closes it; empty when none came. A Win32 window does not end while its message box is open.
    virtual std::string takeNotice() = 0;

    // The signal check window, opened from the context menu ("Signal check..."): its axis boxes ticked
    // as `mask` says, Start and Stop, Save with `folder` chosen in its folder chooser, its state line
    // and its summary (lines ended by "\n"), and closing it.
    virtual void openSignalCheck() = 0;
    virtual void chooseCheckAxes(unsigned mask) = 0;
    enum class CheckButton { Start, Stop };
    virtual void pressCheck(CheckButton button) = 0;
    virtual std::string checkStatus() = 0;
    virtual std::string checkSummary() = 0;
    virtual void saveCheckReport(const std::string& folder) = 0;
    virtual void closeSignalCheck() = 0;

    // Lets the window run for `ms` (its timers, the session's results).
    virtual void pump(int ms) = 0;
    // The window has ended (Exit, Esc, the close box), and with the Windows program, the process too.
    virtual bool ended() = 0;
    // A picture of the window, as a PNG file.
    virtual bool screenshot(const std::string& path) = 0;
    // One command line of the Windows window's driver and its answer (tests of what only that window's
    // build has); an error for the Qt window.
    virtual std::string drive(const std::string& command) { return "error no driver for " + command; }
};

// The Qt window on `link`, shown.
std::unique_ptr<WindowUnderTest> openQtWindow(serial::SerialPort& link, device::DeviceState& state);

// The Windows program under Wine as the environment names it (PELI_WIN32_WINDOW, PELI_WINDOW_DRIVER,
// PELI_WINE64), its window up; null with the reason in `whyNot` when it is not named or did not come up.
std::unique_ptr<WindowUnderTest> openWin32Window(std::string& whyNot);
// A Linux path as Wine's Z: drive names it.
std::string windowsPath(const std::string& path);

}  // namespace window_test
