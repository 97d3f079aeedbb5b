// Reading every setting from the device into the record.
#include <cstring>

#include "device/settings_io.h"
#include "serial/commands.h"
#include "serial/exchange.h"

namespace device {

namespace {

using Reply = char[serial::SerialPort::LINE_BUFFER_SIZE];

// One query of the read, asked again when its reply was lost on the way (serial::queryWithRetries).
// Returns the number of values converted, or -1 when no reply came; values not converted keep what they
// held.
int queryInts(serial::SerialPort& port, const char* command, Reply& reply, int* values, int count) {
    if (!serial::queryWithRetries(port, command, reply))
        return -1;
    return serial::scanInts(reply, values, count);
}

int queryDoubles(serial::SerialPort& port, const char* command, Reply& reply, double* values, int count) {
    if (!serial::queryWithRetries(port, command, reply))
        return -1;
    return serial::scanDoubles(reply, values, count);
}

}  // namespace

void ReadSettingsFromDevice(serial::SerialPort& port, DeviceState& state, bool queryEncoderCount,
                            ReadResult& out) {
    out = ReadResult{};
    DeviceSettings& settings = state.settings;
    Reply reply = {};

    // A reply that came too late for its own exchange must not be taken for the version.
    serial::resynchronise(port);

    if (serial::queryWithRetries(port, serial::cmd::VERSION, reply)) {
        out.versionReplied = true;
        std::memcpy(out.version, reply, sizeof out.version);
        out.version[sizeof out.version - 1] = '\0';
    }

    if (queryInts(port, serial::cmd::ENC_TYPE_Q, reply, settings.encType, AXIS_COUNT) >= 0) {
        out.encTypeReplied = true;
        // The device now holds these types (as far as the tool knows), converted or kept.
        std::memcpy(settings.deviceEncType, settings.encType, sizeof settings.deviceEncType);
    }
    out.encPeriodReplied =
        queryDoubles(port, serial::cmd::ENC_PERIOD_Q, reply, settings.encPeriod, AXIS_COUNT) >= 0;
    out.encDirReplied = queryInts(port, serial::cmd::ENC_DIR_Q, reply, settings.encDir, AXIS_COUNT) >= 0;
    out.dimReplied = queryInts(port, serial::cmd::DIM_Q, reply, settings.dim, AXIS_COUNT) >= 0;
    out.originOffsetReplied =
        queryDoubles(port, serial::cmd::ORIGIN_OFFSET_Q, reply, settings.originOffset, AXIS_COUNT) >= 0;

    // Switch and reference-mark values of this read only; a value not received leaves its axis's
    // pair unrecognised, so that a short reply never invents a mode.
    int sw[AXIS_COUNT] = {};
    int ref[AXIS_COUNT] = {};
    const int swCount = queryInts(port, serial::cmd::ORIGIN_SW_Q, reply, sw, AXIS_COUNT);
    const int refCount = queryInts(port, serial::cmd::ORIGIN_REF_Q, reply, ref, AXIS_COUNT);
    for (int axis = 0; axis < AXIS_COUNT; ++axis) {
        if (axis >= swCount || axis >= refCount || !originPairRecognised(sw[axis], ref[axis]))
            continue;
        settings.originMode[axis] =
            originModeFromDevice(sw[axis], ref[axis], settings.originOffset[axis], settings.originMode[axis]);
        out.originModeDerived[axis] = true;
    }

    if (queryInts(port, serial::cmd::RESOLUTION_Q, reply, &settings.resolution, 1) >= 0) {
        out.resolutionReplied = true;
        state.displayDecimals = settings.resolution;  // whatever its value; the display clamps
    }

    if (!queryEncoderCount)
        return;
    out.encNumberQueried = true;
    int n = 0;
    if (queryInts(port, serial::cmd::ENC_NUMBER_Q, reply, &n, 1) < 0)
        return;
    out.encNumberReplied = true;
    out.encNumber = n;
    applyEncoderCount(n, settings.active);
}

}  // namespace device
