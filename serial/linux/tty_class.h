#pragma once
// How the port numbers of ports.h are found on Linux; apart so that a test can run it on a fake tree.
#include <string>
#include <vector>

namespace serial::os {

// The serial devices under a /sys/class/tty-like directory in port-number order (the first is COM1):
// ttyUSB* then ttyACM*, each in numeric order, then the ttyS* that have a UART behind them. Names only
// ("ttyUSB0"); the device node is /dev/<name>.
std::vector<std::string> scanSerialDevices(const std::string& classDir);

// The directory the port numbering scans, /sys/class/tty unless a test has pointed it at a fake tree
// (an empty `classDir` restores the default). The cached mapping is dropped.
void setTtyClassDir(const std::string& classDir);

}  // namespace serial::os
