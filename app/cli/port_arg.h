#pragma once
// The port argument of the commands: "COMn" as in the window (any case), a device path, or a network
// port ("tcp://HOST:PORT", "rfc2217://HOST:PORT").
#include <string>

namespace cli {

struct PortArg {
    std::string name;  // as the messages name it: "COM3", the path or the address
    int number = 0;    // n of COMn; 0 for a path or an address
    std::string path;  // the device or address: from the port mapping for COMn (empty when none has it)
};

// False with a message when the text is neither COM1..COM40, an absolute path nor a valid network
// address.
bool parsePortArg(const std::string& text, PortArg& out, std::string& error);

}  // namespace cli
