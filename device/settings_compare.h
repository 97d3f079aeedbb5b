#pragma once
// What a settings read did not deliver, which sent settings the device did not take, and which settings
// differ between two records.
#include <string>
#include <vector>

#include "device/settings.h"
#include "device/settings_io.h"

namespace device {

// One text per part of the configuration the read did not get ("the units", "the machine-zero mode of
// axis Y"); empty when the read is complete. `encoderCountQueried` as passed to the read.
std::vector<std::string> missingFromRead(const device::ReadResult& read, bool encoderCountQueried);

// The settings as the commands carry them: the periods and offsets rounded to the commands' decimals.
device::DeviceSettings settingsAsSent(const device::DeviceSettings& settings);

// The difference between the settings sent (`sent`, as the commands carried them) and those read back
// (`got`), one message per field with its key ("axes.y.unit: sent \"cm\", the device reports \"mm\"").
// Periods and offsets count as taken within the precision a device keeps and reports them with (see the
// tolerances). The in-use states only when `compareInUse`.
std::vector<std::string> compareReadBack(const device::DeviceSettings& sent,
                                         const device::DeviceSettings& got, bool compareInUse);

// The file's periods and offsets that went out rounded to the decimals of their command and that the
// device does not now report as the file gives them, one message each with the key, the file's value and
// the value sent ("axes.x.machine_zero.offset_mm: 12.34567 in the file, sent as 12.3457"). A value the
// device keeps in its own precision and reports back as the file gives it counts as restored.
std::vector<std::string> roundedValues(const device::DeviceSettings& file, const device::DeviceSettings& got,
                                       const device::ReadResult& readBack);

// The settings of a record one by one, in the order of the settings file.
enum class SettingField {
    InUse,
    Type,
    SignalPeriod,
    Reverse,
    Unit,
    MachineZeroMode,
    MachineZeroOffset,
    DecimalPlaces
};
struct SettingChange {
    SettingField field = SettingField::DecimalPlaces;
    int axis = -1;  // AxisIndex; -1 for the decimal places, one setting for every axis
    bool operator==(const SettingChange&) const = default;
};

// The settings that differ between `a` and `b`: the decimal places, then axis by axis. Exactly, or with
// `asFields` the periods and offsets as the window's fields show them (device::fieldText, six decimals).
std::vector<SettingChange> settingsChanges(const DeviceSettings& a, const DeviceSettings& b,
                                           bool asFields = false);
// The setting's key in the settings file: "decimal_places", "axes.y.machine_zero.offset_mm".
std::string settingKey(const SettingChange& change);

}  // namespace device
