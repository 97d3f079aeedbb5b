#pragma once
// Test access to the port numbering of ports.h: the system it looks at.
#include <string>

namespace serial::os {

// The root below which the serial devices are looked for (sysfs and /dev/serial): empty for the
// running system, or a fixture tree. Drops what the process holds of the mapping.
void setSystemRoot(const std::string& root);

}  // namespace serial::os
