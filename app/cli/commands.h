#pragma once
// The commands of pelimorvant-cli. Each writes its result to `out` and every message to `err`, and
// returns the exit code. They run the device operations the window runs; none spells a command.
#include <ostream>
#include <string>

#include "app/cli/exit_codes.h"
#include "app/cli/monitor_format.h"
#include "app/cli/port_arg.h"
#include "device/settings.h"
#include "device/settings_history.h"

namespace cli {

ExitCode runPorts(std::ostream& out, std::ostream& err);
// `ports --add COMn ADDRESS`: a number for a network port.
ExitCode runAddPort(const PortArg& port, const std::string& address, std::ostream& out, std::ostream& err);
// `ports --forget COMn`: frees a remembered number.
ExitCode runForgetPort(const PortArg& port, std::ostream& out, std::ostream& err);
// Text: the version reply and the measured round trip on a line of its own; JSON: one object with both.
enum class IdentifyFormat { Text, Json };
ExitCode runIdentify(const PortArg& port, IdentifyFormat format, std::ostream& out, std::ostream& err);
ExitCode runZero(const PortArg& port, device::AxisIndex axis, std::ostream& out, std::ostream& err);

// `outputFile` empty: the document goes to `out`.
ExitCode runRead(const PortArg& port, const std::string& outputFile, std::ostream& out, std::ostream& err);
// `force`: a history entry is sent even to a device that does not follow on it (NOT_FOLLOWED).
ExitCode runWrite(const PortArg& port, const std::string& file, bool save, bool force, std::ostream& out,
                  std::ostream& err);

// `history`: the entries kept before each `write` and each Send and Save of the window, with their files,
// for the port `port` (every unit connected there) or, when it is null, for every port.
ExitCode runHistory(const PortArg* port, std::ostream& out, std::ostream& err);
// What the history a command keeps or lists follows: the port's adapter identity (the one remembered for
// COMn when nothing is plugged in there), or the port's name when it has none, and the firmware text.
device::HistoryUnit historyUnit(const PortArg& port, const std::string& firmware);
std::string unitIdentity(const PortArg& port);

struct MonitorOptions {
    long count = 0;  // lines to print; 0: until interrupted
    bool amplitudes = false;
    MonitorFormat format = MonitorFormat::Text;
    // After a lost link, wait up to PORT_RETURN_WAIT_MS for the same port to come back and go on.
    bool reconnect = false;
};
ExitCode runMonitor(const PortArg& port, const MonitorOptions& options, std::ostream& out, std::ostream& err);

// `signal-check`: records the chosen axes' positions, amplitudes and reference lamps at every tick until
// the duration has passed (0: until Ctrl-C or SIGTERM), then writes the report into `outputDir` and
// prints the summary. Exits by the verdict (OK, SIGNAL_CHECK, SIGNAL_BAD), or with the code of what
// went wrong; a lost link still writes what was recorded.
struct SignalCheckOptions {
    unsigned axes = 0;  // bit i: axis i
    double durationSeconds = 0.0;
    std::string outputDir;
};
ExitCode runSignalCheck(const PortArg& port, const SignalCheckOptions& options, std::ostream& out,
                        std::ostream& err);
// "xy", "Z": the axes named, each at most once; false for anything else.
bool parseAxisLetters(const std::string& text, unsigned& mask);

// The port doctor: why a port will not open and how to fix it; every port when `port` is null. Exits
// with the code of the worst error found (OK when there is none); changes nothing on the system.
ExitCode runDoctor(const PortArg* port, std::ostream& out, std::ostream& err);

}  // namespace cli
