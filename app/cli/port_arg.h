#pragma once
// The port argument of the commands: "COMn" as in the window (any case), or a device path.
#include <string>

namespace cli {

struct PortArg {
    std::string name;  // as the messages name it: "COM3" or the path
    int number = 0;    // n of COMn; 0 for a path
    std::string path;  // the device: from the port mapping for COMn (empty when none has the number)
};

// False with a message when the text is neither COM1..COM40 nor an absolute path.
bool parsePortArg(const std::string& text, PortArg& out, std::string& error);

}  // namespace cli
