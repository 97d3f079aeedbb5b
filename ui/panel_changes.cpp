#include "ui/panel_changes.h"

#include <string>

#include "device/settings_compare.h"

namespace ui {

namespace {

// The field's text against the device's value; `held` is what a Send takes for an empty field.
bool fieldDiffers(const std::string& text, double held, double device, bool decimalComma) {
    if (text.empty())
        return device::fieldText(held) != device::fieldText(device);
    if (text == device::fieldText(device))
        return false;
    double value = 0.0;
    if (!device::parseFieldValue(text.c_str(), value, decimalComma))
        return true;
    return device::fieldText(value) != device::fieldText(device);
}

}  // namespace

bool panelHoldsUnsentChanges(const device::DeviceSettings& panel, const device::SendInput& fields,
                             const device::DeviceSettings& device) {
    // The periods and offsets go by their fields, which the user types into; the record takes them only
    // when they are sent.
    for (const device::SettingChange& change : device::settingsChanges(device, panel)) {
        if (change.field != device::SettingField::SignalPeriod &&
            change.field != device::SettingField::MachineZeroOffset)
            return true;
    }
    for (int axis = 0; axis < device::AXIS_COUNT; ++axis) {
        if (fieldDiffers(fields.periodText[axis], panel.encPeriod[axis], device.encPeriod[axis],
                         fields.decimalComma) ||
            fieldDiffers(fields.offsetText[axis], panel.originOffset[axis], device.originOffset[axis],
                         fields.decimalComma))
            return true;
    }
    return false;
}

}  // namespace ui
