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
    bool errorParsed = false;       // and its reply held a number: the code is this tick's
    // How many values each reply supplied, X first (0 without a reply): the sample's other fields hold
    // the zeros the tick started with, which are no values of the device.
    int positionCount = 0;
    int encRefCount = 0;
    int swRefCount = 0;
    int amplitudeCount = 0;
    PollSample sample{};

    // What the device said of each axis this tick, as against what the display makes of no reply.
    bool positionKnown(int axis) const { return positionsReplied && axis < positionCount; }
    bool amplitudeKnown(int axis) const { return amplitudesReplied && axis < amplitudeCount; }
    // A lamp is known lit when either status said 1, known dark only when both said something else.
    bool lampKnown(int axis) const {
        const bool enc = axis < encRefCount;
        const bool sw = axis < swRefCount;
        return (enc && sw) || (enc && sample.encRefStatus[axis] == 1) ||
               (sw && sample.swRefStatus[axis] == 1);
    }
};

// amplitudeMask: bit i set when axis i's amplitude box is fully checked.
void pollTick(serial::SerialPort& port, DeviceState& state, unsigned amplitudeMask, TickResult& out);

}  // namespace device
