/*
 * Maps one command line to one run function and turns its result into the process exit code. The
 * CLI::App built here describes nine subcommands whose options write into one shared Arguments
 * struct. Parsing fills that struct, then a chain of tests finds the chosen subcommand, converts
 * the raw text (port, axis letters, format) into typed values and calls the matching function with
 * out and err. Commands that need no single port are handled before the common port parsing, so
 * the order of the tests matters. Parse errors end as USAGE and exceptions from a command as
 * INTERNAL.
 */
#include "app/cli/cli.h"

#include <exception>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/cli/cli_manual.h"
#include "app/cli/commands.h"
#include "app/cli/exit_codes.h"
#include "app/cli/port_arg.h"

namespace cli {
namespace {

// Shared by every subcommand with a port argument, so the accepted spellings are described once;
// the manual page prints it too.
constexpr char PORT_HELP[] =
    "COMn as in the window's port list (COM1 to COM40, any case; 'ports' lists them), a device path "
    "such as /dev/ttyUSB0, or a network port: tcp://HOST:PORT (raw TCP) or rfc2217://HOST:PORT (RFC 2217; "
    "IPv6 as tcp://[::1]:4001)";

// Used twice: in the footer of the top-level help and as the PORTS section of the manual page,
// where roff() escapes it. Keep it plain text without markup.
constexpr char FOOTER_PORTS[] =
    "Ports: each serial device keeps the number COMn it was first given, across replugs and restarts (an "
    "adapter by its maker, model and serial number, or its USB path without one; an on-board port by its "
    "name); a new one gets the lowest free number, USB adapters (ttyUSB*, then ttyACM*) before on-board "
    "ports. The numbers are remembered in ~/.config/pelimorvant/ports (XDG_CONFIG_HOME). With "
    "PELIMORVANT_PORTS set to a directory, its entries COMn (links to devices) are the ports instead. A "
    "network port (a serial device server, raw TCP or RFC 2217) gets a number with 'ports --add COMn "
    "ADDRESS'; the connection is given 3 s.\n";

// Filled by the parser and read by the dispatch below. Several subcommands bind the same field
// (port, format, output); this works because exactly one subcommand runs, so the others leave the
// defaults alone.
struct Arguments {
    std::string port;
    std::string output;
    std::string file;
    bool save = false;
    bool force = false;
    std::string axis;
    // 0 stands for no limit; the option's check refuses 0, so the value can only mean that --count
    // was not given.
    long count = 0;
    bool amplitudes = false;
    std::string format = "text";
    std::string axes;
    // In seconds. 0 means that no duration was given, and runSignalCheck then goes on until it is
    // stopped.
    double duration = 0.0;
    std::string forget;
    // Either empty or exactly two entries, the COM number and then the address.
    std::vector<std::string> add;
    bool reconnect = false;
};

}  // namespace

int runCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    CLI::App app{
        "Configure and watch a Pelimorvant 3D from the command line: list ports, identify the "
        "device, back up and restore its settings, list the settings kept before each change, monitor "
        "positions, zero axes, check the axes' signals.",
        "pelimorvant-cli"};
    // Exactly one subcommand must be given. The dispatch relies on this: its last branch runs
    // monitor without testing for it.
    app.require_subcommand(1);
    // The same options everywhere: on Windows the parser would otherwise take a file named "/tmp/a.json"
    // (a path as Wine and other shells write it) for an option "/tmp".
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", std::string(PELI_VERSION));
    app.footer(std::string(FOOTER_PORTS) + "\n" + exitCodeHelp());
    Arguments args;

    // A subcommand copies settings such as the Windows-style switch from its parent when it is
    // created, so those must be set on app before the first add_subcommand.
    CLI::App* ports = app.add_subcommand(
        "ports", "List the serial ports in the window's order: number, device, maker, model and serial number "
                 "where known, and whether another program holds it");
    ports->add_option("--forget", args.forget,
                      "Free the remembered number COMn: a new adapter may get it, and the adapter that had "
                      "it gets the lowest free number when it is next seen");
    // expected(2) guarantees that add[0] and add[1] both exist once the option is given; excludes
    // makes --add together with --forget a usage error at parse time.
    ports
        ->add_option(
            "--add", args.add,
            "Give the network port ADDRESS (tcp://HOST:PORT or rfc2217://HOST:PORT) the number COMn, "
            "kept with the remembered numbers: --add COM20 rfc2217://cabinet-3:4001")
        ->expected(2)
        ->excludes("--forget");
    CLI::App* identify = app.add_subcommand("identify",
                                            "Print the device's version reply; exit 0 when it is a "
                                            "Pelimorvant 3D");
    identify->add_option("port", args.port, PORT_HELP)->required();
    identify->add_option("-f,--format", args.format, "Output format: text or json")
        ->check(CLI::IsMember({"text", "json"}));

    CLI::App* read = app.add_subcommand("read", "Read every setting and print it as JSON (a backup)");
    read->add_option("port", args.port, PORT_HELP)->required();
    read->add_option("-o,--output", args.output, "Write the JSON to FILE instead of standard output");

    CLI::App* write = app.add_subcommand(
        "write",
        "Check a JSON settings file (as 'read' writes it), send it as the window's Send Settings does, "
        "read it back and report what the device did not take. Nothing is sent when the file is "
        "refused.");
    write->add_option("port", args.port, PORT_HELP)->required();
    write->add_option("file", args.file, "The settings file")->required();
    write->add_flag("--save", args.save, "Also save the settings in the device (Save Settings)");
    write->add_flag("--force", args.force,
                    "Send an entry of the port's history even when the device does not hold the settings "
                    "that followed it there (another unit on the port, or settings changed elsewhere)");

    CLI::App* history = app.add_subcommand(
        "history",
        "List the settings kept before each 'write' and each Send and Save of the window, per port (adapter "
        "and firmware; the device has no serial number, so every unit connected there shares it): when each "
        "was kept, its file (which 'write' restores) and the settings that changed at that step, with a "
        "line where settings were not made here. Every port's when none is named.");
    // Not required, here and in doctor: an empty args.port is what later selects every port.
    history->add_option("port", args.port, PORT_HELP);

    CLI::App* monitor = app.add_subcommand(
        "monitor",
        "Poll the device every 100 ms and print one line per tick: positions, units, reference "
        "lamps, amplitudes, error code. Ctrl-C stops.");
    monitor->add_option("port", args.port, PORT_HELP)->required();
    monitor->add_option("-n,--count", args.count, "Stop after N lines (default: until Ctrl-C)")
        ->check(CLI::PositiveNumber);
    monitor->add_flag("-a,--amplitudes", args.amplitudes, "Also query and show the signal amplitudes");
    monitor->add_option("-f,--format", args.format, "Output format: text, csv or json (one object per line)")
        ->check(CLI::IsMember({"text", "csv", "json"}));
    monitor->add_flag("--reconnect", args.reconnect,
                      "When the link is lost, wait up to 5 minutes for the same adapter (the same COMn entry "
                      "with PELIMORVANT_PORTS) to come back, connect again and go on; a line marks the gap");

    CLI::App* zero = app.add_subcommand("zero", "Set the position of one axis to 0");
    zero->add_option("port", args.port, PORT_HELP)->required();
    zero->add_option("axis", args.axis, "x, y or z")
        ->required()
        ->check(CLI::IsMember({"x", "y", "z"}, CLI::ignore_case));

    CLI::App* signalCheck = app.add_subcommand(
        "signal-check",
        "Record the amplitude and reference lamp of the chosen axes at every 100 ms tick while you move them "
        "over their whole travel; then write the plot (PNG), the samples (CSV) and the summary (JSON) into "
        "DIR, named after the unit's firmware text and the time, and print the summary. Ctrl-C ends a check "
        "without --duration and still writes the report. The exit code follows the verdict: good, check "
        "(some amplitude in a yellow band) or bad (any in a red band, or an axis that did not move).");
    signalCheck->add_option("port", args.port, PORT_HELP)->required();
    signalCheck->add_option("-a,--axes", args.axes, "The axes to check, e.g. xy; each in use with an analogue "
                                                    "encoder (type 2 or 3)")
        ->required();
    signalCheck->add_option("-d,--duration", args.duration, "Stop after SECONDS (default: until Ctrl-C)")
        ->check(CLI::PositiveNumber);
    signalCheck
        ->add_option("-o,--output", args.output,
                     "Directory for the report files; made, with its parents, when it does not exist")
        ->required();

    CLI::App* doctor = app.add_subcommand(
        "doctor",
        "Tell why a port will not open, or works badly, and how to fix it: device node, permissions "
        "and groups, other programs holding it, ModemManager, brltty, latency timer. Checks every "
        "port when none is named; changes nothing.");
    doctor->add_option("port", args.port, PORT_HELP);

    // Replaces the footer copied from app, which also holds the long text on ports, with the exit
    // codes alone.
    for (CLI::App* sub : {ports, identify, read, write, history, monitor, zero, signalCheck, doctor})
        sub->footer(exitCodeHelp());

    // For the build: the manual page and the bash completion, from the definitions above. Hidden (no
    // group): they are not for users.
    app.add_flag_callback("--help-man",
                          [&] {
                              // Runs during the parse, when all subcommands have been defined. The
                              // throw ends the parse before the missing subcommand would be
                              // reported, and the handler below turns Success into exit code 0.
                              out << manualPage(app, PELI_VERSION, FOOTER_PORTS);
                              throw CLI::Success();
                          })
        ->group("");
    app.add_flag_callback("--help-bash-completion",
                          [&] {
                              out << bashCompletion(app);
                              throw CLI::Success();
                          })
        ->group("");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Prints help or the version to out and an error message to err. The library's own nonzero
        // codes are folded into USAGE, so that scripts see only codes from this program's table.
        const int code = app.exit(e, out, err);
        return code == 0 ? 0 : toInt(ExitCode::USAGE);
    }

    try {
        // A subcommand converts to true when it was given on the command line. --add is tested
        // first, then plain ports, which leaves --forget for the last of the three branches.
        if (*ports && !args.add.empty()) {
            PortArg number;
            std::string ignored;
            // A device path or network address can parse well but has number 0, and only a COM
            // number can be assigned. The parser's own message is dropped for one that names the
            // option.
            if (!parsePortArg(args.add[0], number, ignored) || number.number == 0) {
                err << "pelimorvant-cli: --add takes a port number such as COM20, then the network address\n";
                return toInt(ExitCode::USAGE);
            }
            return toInt(runAddPort(number, args.add[1], out, err));
        }
        if (*ports && args.forget.empty())
            return toInt(runPorts(out, err));
        if (*ports) {
            PortArg forget;
            std::string ignored;
            if (!parsePortArg(args.forget, forget, ignored) || forget.number == 0) {
                err << "pelimorvant-cli: --forget takes a port number such as COM3\n";
                return toInt(ExitCode::USAGE);
            }
            return toInt(runForgetPort(forget, out, err));
        }
        // A null port means every port. This and the history case must come before parsePortArg,
        // since there is no text to parse.
        if (*doctor && args.port.empty())
            return toInt(runDoctor(nullptr, out, err));
        if (*history && args.port.empty())
            return toInt(runHistory(nullptr, out, err));
        PortArg port;
        std::string error;
        // From here on each command needs one port, so a bad spelling is refused once for all of
        // them, before any device is opened.
        if (!parsePortArg(args.port, port, error)) {
            err << "pelimorvant-cli: " << error << "\n";
            return toInt(ExitCode::USAGE);
        }
        if (*doctor)
            return toInt(runDoctor(&port, out, err));
        if (*history)
            return toInt(runHistory(&port, out, err));
        if (*signalCheck) {
            SignalCheckOptions options;
            // Turns the letters into a bit mask with x as bit 0: "xz" gives 1 + 4 = 5. A repeated
            // letter, as in "xx", or any other character is refused.
            if (!parseAxisLetters(args.axes, options.axes)) {
                err << "pelimorvant-cli: --axes takes the letters x, y and z, each at most once (e.g. xy)\n";
                return toInt(ExitCode::USAGE);
            }
            options.durationSeconds = args.duration;
            options.outputDir = args.output;
            return toInt(runSignalCheck(port, options, out, err));
        }
        if (*identify)
            return toInt(runIdentify(
                port, args.format == "json" ? IdentifyFormat::Json : IdentifyFormat::Text, out, err));
        if (*read)
            return toInt(runRead(port, args.output, out, err));
        if (*write)
            return toInt(runWrite(port, args.file, args.save, args.force, out, err));
        if (*zero) {
            // The option check accepts upper case but leaves the text as typed, so the letter is
            // lowered before the subtraction. The cast to unsigned char is needed because tolower
            // is undefined for negative values.
            const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(args.axis[0])));
            // x, y and z are consecutive, so the distance from 'x' is the axis index: "Y" becomes
            // 'y' and gives 1.
            const auto axis = static_cast<device::AxisIndex>(letter - 'x');
            return toInt(runZero(port, axis, out, err));
        }
        // Only monitor is left here. A new subcommand needs its own branch above this point, or it
        // would start monitoring.
        MonitorOptions options;
        options.count = args.count;
        options.amplitudes = args.amplitudes;
        options.reconnect = args.reconnect;
        // The parser admits only text, csv and json, so the fallback is reached for text alone,
        // which is also the default.
        options.format = args.format == "csv"    ? MonitorFormat::Csv
                         : args.format == "json" ? MonitorFormat::Json
                                                 : MonitorFormat::Text;
        return toInt(runMonitor(port, options, out, err));
    } catch (const std::exception& e) {
        // Last stop for exceptions from the commands: the caller gets a message and an exit code
        // instead of a terminated process.
        err << "pelimorvant-cli: internal error: " << e.what() << "\n";
        return toInt(ExitCode::INTERNAL);
    }
}

}  // namespace cli
