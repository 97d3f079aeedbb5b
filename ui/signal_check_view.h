#pragma once
// The signal check's window as the main window's handlers see it: what they tell it about the connected
// unit and the poll ticks, and what it asks of them. The window itself is toolkit code
// (ui/qt/signal_check_dialog.h); the handlers reach it through the dialog host.
#include <string>

#include "device/poll.h"
#include "device/settings.h"

namespace ui {

// What the check needs to know about the connected unit.
struct SignalCheckUnit {
    unsigned checkableAxes = 0;  // bit i: axis i may be checked
    int dim[device::AXIS_COUNT] = {1, 1, 1};
    std::string firmware;  // the version reply as it came (8-bit)
    int decimals = 3;      // the device's decimal places
};

class SignalCheckView {
  public:
    virtual ~SignalCheckView() = default;
    // The unit as it is now; offers its checkable axes. Leaves a running check alone.
    virtual void setUnit(const SignalCheckUnit& unit) = 0;
    // The connection is gone: a running check stops, Start waits for the next connection.
    virtual void connectionEnded() = 0;
    // The axes being recorded; 0 when no check runs. The ticks ask for their amplitudes.
    virtual unsigned recordingMask() const = 0;
    // One poll tick's values (paused ticks are ignored).
    virtual void addTick(const device::TickResult& tick) = 0;
    // Shows the window in front of the others.
    virtual void bringToFront() = 0;
};

}  // namespace ui
