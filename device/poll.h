#pragma once
// One tick of the 100 ms poll cycle: the pause count, the resynchronisation and the five or six queries.
// A tick allocates nothing.
#include "device/settings.h"
#include "serial/serial_port.h"

namespace device {

inline constexpr int POLL_PERIOD_MS = 100;

struct PollSample {
    float position[AXIS_COUNT];
    int encRefStatus[AXIS_COUNT];
    int swRefStatus[AXIS_COUNT];
    int amplitude[AXIS_COUNT];
};

struct TickResult {
    bool polled = false;            // false: a paused tick, nothing was sent
    bool pauseEnded = false;        // this paused tick brought the count to 0: enable Send/Save
    bool positionsReplied = false;  // show sample.position
    bool lampOn[AXIS_COUNT] = {};   // always valid on a polled tick
    bool amplitudesQueried = false; // at least one amplitude box was ticked
    bool amplitudesReplied = false; // the amplitude query was answered (else the amplitudes read 0)
    bool refStatusReplied = false;  // both reference status queries were answered
    bool errorReplied = false;      // show state.deviceErrorCode
    PollSample sample{};
};

// amplitudeMask: bit i set when axis i's amplitude box is fully checked.
void pollTick(serial::SerialPort& port, DeviceState& state, unsigned amplitudeMask, TickResult& out);

}  // namespace device
