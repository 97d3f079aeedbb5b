// One tick of the poll cycle. Everything lives on the stack: a tick runs ten times a second for the
// whole session and must not allocate.
#include "device/poll.h"

#include "serial/commands.h"
#include "serial/exchange.h"

namespace device {

void pollTick(serial::SerialPort& port, DeviceState& state, unsigned amplitudeMask, TickResult& out) {
    out = TickResult{};

    // A settings operation has just talked to the device: stay off the line, and tell the window
    // when the quiet period is over so it can offer Send and Save again.
    if (state.pollPauseTicks > 0) {
        --state.pollPauseTicks;
        out.pauseEnded = state.pollPauseTicks == 0;
        return;
    }
    out.polled = true;

    char reply[serial::SerialPort::LINE_BUFFER_SIZE] = {};
    PollSample& sample = out.sample;

    // Whatever is waiting now (a late reply, the answer to a zeroing command) belongs to no query of
    // this tick.
    serial::resynchronise(port);

    if (serial::query(port, serial::cmd::POS, reply)) {
        out.positionCount = serial::scanFloats(reply, sample.position, AXIS_COUNT);
        out.positionsReplied = true;
    }
    bool encRefReplied = false;
    bool swRefReplied = false;
    if (serial::query(port, serial::cmd::ENC_REF_STATUS, reply)) {
        out.encRefCount = serial::scanInts(reply, sample.encRefStatus, AXIS_COUNT);
        encRefReplied = true;
    }
    if (serial::query(port, serial::cmd::SW_REF_STATUS, reply)) {
        out.swRefCount = serial::scanInts(reply, sample.swRefStatus, AXIS_COUNT);
        swRefReplied = true;
    }
    out.refStatusReplied = encRefReplied && swRefReplied;

    // Only exactly 1 means "referenced"; statuses not received stay 0 and so turn the lamp off.
    for (int axis = 0; axis < AXIS_COUNT; ++axis)
        out.lampOn[axis] = sample.encRefStatus[axis] == 1 || sample.swRefStatus[axis] == 1;

    if (amplitudeMask != 0) {
        out.amplitudesQueried = true;
        if (serial::query(port, serial::cmd::ENC_AMP, reply)) {
            out.amplitudeCount = serial::scanInts(reply, sample.amplitude, AXIS_COUNT);
            out.amplitudesReplied = true;
        }
    }

    if (serial::query(port, serial::cmd::ERR, reply)) {
        // A reply without a number keeps the code shown before.
        int code = state.deviceErrorCode;
        if (serial::scanInts(reply, &code, 1) == 1) {
            state.deviceErrorCode = code;
            out.errorParsed = true;
        }
        out.errorReplied = true;
    }
}

}  // namespace device
