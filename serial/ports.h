#pragma once
// Port numbers as the user sees them (COM1 to COM40) and the Linux device behind each.
//
// With PELIMORVANT_PORTS naming a directory, only its entries count: DIR/COMn (usually a symbolic link
// to a device or a pseudo-terminal) is COMn. Otherwise the real serial devices of /sys/class/tty are
// numbered from 1 in a fixed order: USB adapters (ttyUSB*, then ttyACM*, each in numeric order), then
// on-board ports (ttyS* that have a UART behind them). The mapping is taken once per process, so a
// number keeps its device while the tool runs.
#include <string>

namespace serial {

inline constexpr int MAX_PORT_NUMBER = 40;
inline constexpr const char* PORTS_DIR_ENV = "PELIMORVANT_PORTS";

// "COM%d".
std::string portName(int portNumber);

// The device path of COMn; empty when no device has that number.
std::string devicePathForPort(int portNumber);

// Forgets the cached mapping (tests that change PELIMORVANT_PORTS).
void resetPortMapping();

}  // namespace serial
