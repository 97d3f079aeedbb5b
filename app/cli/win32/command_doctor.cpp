// `pelimorvant-cli doctor` on Windows. The port doctor examines what keeps a Linux port closed (device
// permissions, groups, udev, other processes); Windows has none of these, and its Device Manager shows
// each COM port with its driver's state.
#include "app/cli/commands.h"

namespace cli {

ExitCode runDoctor(const PortArg*, std::ostream&, std::ostream& err) {
    err << "pelimorvant-cli: the port doctor examines Linux serial ports. On Windows, the Device Manager "
           "lists the COM ports under \"Ports (COM & LPT)\"; 'pelimorvant-cli ports' lists those this "
           "program can see.\n";
    return ExitCode::USAGE;
}

}  // namespace cli
