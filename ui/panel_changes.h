#pragma once
// Whether the configuration panel holds changes that the device does not: what closing the window would
// throw away. Worked out without the window toolkit, from the panel's record and the texts of its period
// and offset fields, against the device's settings as last read.
#include "device/settings.h"
#include "device/settings_io.h"

namespace ui {

// True when a setting of the panel's record (`panel`) differs from the device's (`device`), or a period
// or offset field (`fields`) stands for another value than the device's value shows as. A field counts by
// the value its text gives, as a Send takes it (device::parseFieldValue), compared as the field shows it
// (device::fieldText); an empty field (an axis not in use) stands for the value the record holds, and a
// text that gives no number at all counts as a change (the user typed something the device does not hold).
bool panelHoldsUnsentChanges(const device::DeviceSettings& panel, const device::SendInput& fields,
                             const device::DeviceSettings& device);

}  // namespace ui
