#pragma once
// Which COM number each serial device gets: the rule, apart from how the devices are found, so that it
// works the same on every platform and a test needs nothing but values.
//
// A device is known by its identity, a text that stays the same across replugs, sockets and restarts
// (for a USB adapter its maker, model and serial number, or its USB path when it has no serial number;
// for an on-board port its device name). The numbers given so far are remembered (PortMemory, kept in
// a file between runs): a remembered device gets its number back; a new one gets the lowest number no
// device holds or has held, in the order the platform lists the devices (os::listSerialDevices: on
// Linux USB adapters, ttyUSB* then ttyACM*, then on-board ports), which is the order the numbers
// followed before any were remembered. Only when every number from 1 to MAX_PORT_NUMBER
// is remembered does a new device take over the lowest number of a device that is not present.
#include <string>
#include <vector>

namespace serial {

struct PortDevice {
    std::string path;      // the device node ("/dev/ttyUSB0")
    std::string identity;  // stable across replugs; never empty
    std::string maker;     // where known, else empty
    std::string model;
    std::string serialNumber;
};

struct NumberedPort {
    int number = 0;  // n of COMn
    PortDevice device;
};

// Remembered numbers: one entry per identity and per number.
struct PortMemory {
    struct Entry {
        int number = 0;
        std::string identity;
    };
    std::vector<Entry> entries;  // sorted by number

    int numberOf(const std::string& identity) const;  // 0: not remembered
    // Frees a number; false when none was remembered under it.
    bool forget(int number);
};

// The devices present (in the platform's order), numbered, sorted by number; `memory` gains an entry for each new device (and
// loses one that a new device takes over). Devices beyond the numbers left get none.
std::vector<NumberedPort> assignPortNumbers(const std::vector<PortDevice>& devices, PortMemory& memory);

// The file format of PortMemory: a comment line, then one line per entry, "COMn<TAB>identity".
std::string formatPortMemory(const PortMemory& memory);
// False when `text` is not such a file (a line that does not parse, a number out of range, a number or
// identity twice); `memory` is then empty.
bool parsePortMemory(const std::string& text, PortMemory& memory);

}  // namespace serial
