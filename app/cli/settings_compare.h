#pragma once
// What a settings read did not deliver, and which sent settings the device did not take.
#include <string>
#include <vector>

#include "device/settings.h"
#include "device/settings_io.h"

namespace cli {

// One text per part of the configuration the read did not get ("the units", "the machine-zero mode of
// axis Y"); empty when the read is complete. `encoderCountQueried` as passed to the read.
std::vector<std::string> missingFromRead(const device::ReadResult& read, bool encoderCountQueried);

// The difference between the settings sent (`wanted`) and those read back (`got`), one message per field
// with its key ("axes.y.unit: sent \"cm\", the device reports \"mm\""). Periods are compared to the six
// decimals they are sent with, offsets to four. The in-use states only when `compareInUse`.
std::vector<std::string> compareReadBack(const device::DeviceSettings& wanted,
                                         const device::DeviceSettings& got, bool compareInUse);

}  // namespace cli
