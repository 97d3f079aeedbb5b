#pragma once
// What the operating system says about its serial devices, without opening any of them (opening a
// port raises its modem lines, and a board that takes DTR as its reset line restarts). One
// implementation per platform (serial/linux/ on Linux).
#include <string>
#include <vector>

#include "serial/port_numbers.h"

namespace serial {

// The serial devices of the system below `root` (empty: the running system itself; a test passes a
// fixture tree), in no particular order, each with its stable identity and what is known of its maker,
// model and serial number.
std::vector<PortDevice> listPortDevices(const std::string& root);

// What can be told about a port's device from outside, without opening it.
enum class PortPresence {
    Absent,   // nothing there, or no serial device
    Present,  // a serial device, free as far as can be told
    Busy,     // another program holds it (its lock file names a running process)
    Denied,   // the user may not open it
    Failed,   // there, but it cannot be examined (a link that loops, an unreadable folder)
};
PortPresence checkPort(const std::string& path);

// The folder for this tool's own files in the user's configuration folder ("pelimorvant" in
// XDG_CONFIG_HOME, or in ~/.config when that is not set); empty when there is no home to put it in.
std::string userConfigDirectory();

}  // namespace serial
