#pragma once
// Port numbers as the user sees them (COM1 to COM40) and the device behind each.
//
// With PELIMORVANT_PORTS naming a directory, only its entries count: DIR/COMn (usually a symbolic link
// to a device or a pseudo-terminal) is COMn. Otherwise the machine's serial devices (os::listSerialDevices)
// keep the platform's own numbers where it has them (Windows) and are numbered from 1 in the listed order
// where it has none (Linux: USB adapters, ttyUSB* then ttyACM*, each in numeric order, then on-board
// ports that have a UART behind them). The mapping is taken once per process, so a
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
