// Mapping rules between the settings record, the configuration lists and the device's values.
#include "device/settings.h"

namespace device {

namespace {

// An item index of a list with `count` entries, or -1 when `item` is no such index (none selected).
int validItem(int item, int count) {
    return item >= 0 && item < count ? item : -1;
}

}  // namespace

int encTypeForItem(int item) {
    const int valid = validItem(item, ENCODER_TYPE_COUNT);
    return valid < 0 ? ENC_TYPE_TTL : valid + 1;
}

int dimForItem(int item) {
    const int valid = validItem(item, UNIT_COUNT);
    return valid < 0 ? 1 : valid;  // nothing chosen counts as millimetres
}

int originModeForItem(int item) {
    const int valid = validItem(item, MACHINE_ZERO_MODE_COUNT);
    return valid < 0 ? MODE_NOT_USED : valid;
}

int resolutionForItem(int item) {
    const int valid = validItem(item, DECIMAL_PLACES_COUNT);
    return valid < 0 ? 3 : valid;
}

int typeItemForEncType(int encType) {
    return encType >= ENC_TYPE_TTL && encType <= ENC_TYPE_1VPP ? encType - 1 : 0;
}

int encoderCountForActive(const int active[AXIS_COUNT]) {
    // The axes in use are a leading run; the device cannot be told "none", so that sends 1.
    int run = 0;
    while (run < AXIS_COUNT && active[run] != 0) ++run;
    return run == 0 ? 1 : run;
}

bool applyEncoderCount(int n, int active[AXIS_COUNT]) {
    if (n < 1 || n > AXIS_COUNT)
        return false;
    for (int axis = 0; axis < AXIS_COUNT; ++axis) active[axis] = axis < n ? 1 : 0;
    return true;
}

bool originPairRecognised(int sw, int ref) {
    return (sw == 0 && ref == 0) || (sw == 1 && ref == 0) || (sw == 0 && ref == 1);
}

int originModeFromDevice(int sw, int ref, double offset, int current) {
    if (sw == 0 && ref == 0)
        return offset != 0.0 ? MODE_PER_INSTRUCTION : MODE_NOT_USED;
    if (sw == 1 && ref == 0)
        return MODE_PER_SWITCH;
    if (sw == 0 && ref == 1)
        return MODE_PER_MARK;
    return current;
}

bool originCommandsForMode(int mode, OriginCommand out[2]) {
    // The command that writes 0 always goes first, so that the device never holds switch 1 and
    // reference mark 1 at the same time.
    switch (mode) {
        case MODE_NOT_USED:
        case MODE_PER_INSTRUCTION:
            out[0] = {true, 0};
            out[1] = {false, 0};
            return true;
        case MODE_PER_SWITCH:
            out[0] = {false, 0};
            out[1] = {true, 1};
            return true;
        case MODE_PER_MARK:
            out[0] = {true, 0};
            out[1] = {false, 1};
            return true;
        default:
            return false;
    }
}

}  // namespace device
