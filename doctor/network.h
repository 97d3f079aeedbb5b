#pragma once
// The doctor's look at a network port: the server is connected to as the link connects (name,
// connection, turning away, RFC 2217 settings) and the device behind it is asked who it is, as the
// connection asks; what went wrong is one finding, for a failed open in its words (device/open_text.h),
// which already say what to check.
#include <string>
#include <vector>

#include "doctor/doctor.h"

namespace doctor {

std::vector<Finding> examineNetworkPort(const std::string& address, int portNumber, const Options& options);

}  // namespace doctor
