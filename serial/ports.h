#pragma once
// Port numbers as the user sees them (COM1 to COM40) and the device behind each.
//
// With PELIMORVANT_PORTS naming a directory, only its entries count: DIR/COMn (usually a symbolic link
// to a device or a pseudo-terminal) is COMn, and the entry's path is its identity (a link to a network
// address is that network port). Otherwise every
// serial device of the system has a number of its own that it keeps across replugs and restarts
// (the rule is in port_numbers.h); the numbers are remembered in the file "ports" of the user's
// configuration folder (port_memory_file.h). The devices are looked at anew on every call, so that a
// port that came or went since is seen; nothing is opened.
#include <string>
#include <vector>

namespace serial {

inline constexpr int MAX_PORT_NUMBER = 40;
inline constexpr const char* PORTS_DIR_ENV = "PELIMORVANT_PORTS";

// "COM%d".
std::string portName(int portNumber);

struct PortInfo {
    int number = 0;        // n of COMn
    std::string name;      // "COMn"
    std::string path;      // the device behind it (in the PELIMORVANT_PORTS mode: DIR/COMn)
    std::string identity;  // what makes it the same port after a replug
    std::string maker;     // as far as known, else empty
    std::string model;
    std::string serialNumber;
};

// The ports that exist now, sorted by number. In the PELIMORVANT_PORTS mode every entry COMn that
// exists, whatever it is (a dangling link too); otherwise the serial devices.
std::vector<PortInfo> listPorts();

// The identity of COMn: that of the device that has the number now, else the one remembered for it (in
// the PELIMORVANT_PORTS mode: DIR/COMn, whether the entry exists or not); empty when none is known.
std::string portIdentity(int portNumber);

// The device path of COMn; empty when no device has that number now.
std::string devicePathForPort(int portNumber);

// The PELIMORVANT_PORTS directory when that mode is on, else empty.
std::string portsDirectory();

enum class ForgetOutcome { Forgotten, NotRemembered, PortsDirMode, NotSaved };
// Frees a remembered number: the next new adapter may get it, and the adapter that had it gets the
// lowest free number when it is next seen.
ForgetOutcome forgetPortNumber(int portNumber);

// A COM number for a network port (net_address.h): remembered with the numbers of the devices, listed
// like them (its path and identity are the address), freed by forgetPortNumber. In the
// PELIMORVANT_PORTS mode an entry DIR/COMn that is a symbolic link to a network address is that port.
enum class AddOutcome {
    Added,
    InvalidAddress,   // `detail`: why
    NumberTaken,      // another port has the number; `detail`: its identity or device
    AlreadyNumbered,  // the address has another number; `number`: that one
    PortsDirMode,
    NotSaved,
};
struct AddResult {
    AddOutcome outcome = AddOutcome::Added;
    int number = 0;
    std::string detail;
};
AddResult addNetworkPort(int portNumber, const std::string& address);

// The file of remembered numbers; empty when there is no configuration folder.
std::string portMemoryFile();

// A sentence about a numbers file that was unreadable or corrupt and has been set aside, the first
// time only; empty otherwise (also every later time).
std::string takePortMemoryWarning();

// Forgets what this process holds of the mapping (tests that change PELIMORVANT_PORTS, the
// configuration folder or the system root).
void resetPortMapping();

}  // namespace serial
