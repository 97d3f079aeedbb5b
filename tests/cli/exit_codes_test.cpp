// Exit codes of a failed open, the port argument, and the help text that lists the codes.
#include "app/cli/exit_codes.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <sstream>

#include "app/cli/cli.h"
#include "app/cli/port_arg.h"
#include "serial/ports.h"

namespace {

// Pins down what the command line reports to its caller: the exit code for each failed open, the
// reading of a port argument, the help text and the answer to wrong arguments. The first two tests
// call the mapping and the parser directly. The other two go through `run()`, which calls
// `cli::runCli` in this process and hands back its code and both streams. The port argument test
// changes the process environment, so it puts back both the variable and the mapping at its end.
TEST(ExitCodes, EachOpenErrorHasItsCode) {
    using cli::ExitCode;
    using serial::OpenError;
    // Several errors share one code: the sixteen errors here lead to seven codes, and
    // `TurnedAway`, for example, gives the same `PORT_BUSY` as `Busy`.
    EXPECT_EQ(cli::exitCodeForOpenError(OpenError::NoSuchPort), ExitCode::PORT_ABSENT);
    EXPECT_EQ(cli::exitCodeForOpenError(OpenError::NotSerial), ExitCode::PORT_ABSENT);
    EXPECT_EQ(cli::exitCodeForOpenError(OpenError::PermissionDenied), ExitCode::PERMISSION_DENIED);
    EXPECT_EQ(cli::exitCodeForOpenError(OpenError::Busy), ExitCode::PORT_BUSY);
    EXPECT_EQ(cli::exitCodeForOpenError(OpenError::LineSettings), ExitCode::OPEN_FAILED);
    EXPECT_EQ(cli::exitCodeForOpenError(OpenError::System), ExitCode::OPEN_FAILED);
    EXPECT_EQ(cli::exitCodeForOpenError(OpenError::NameNotResolved), ExitCode::SERVER_NOT_FOUND);
    EXPECT_EQ(cli::exitCodeForOpenError(OpenError::Refused), ExitCode::SERVER_REFUSED);
    EXPECT_EQ(cli::exitCodeForOpenError(OpenError::TimedOut), ExitCode::SERVER_NO_ANSWER);
    EXPECT_EQ(cli::exitCodeForOpenError(OpenError::Unreachable), ExitCode::SERVER_NO_ANSWER);
    EXPECT_EQ(cli::exitCodeForOpenError(OpenError::TurnedAway), ExitCode::PORT_BUSY);
    EXPECT_EQ(cli::exitCodeForOpenError(OpenError::NameLookupTimedOut), ExitCode::SERVER_NOT_FOUND);
    EXPECT_EQ(cli::exitCodeForOpenError(OpenError::SilentServer), ExitCode::SERVER_NO_ANSWER);
    EXPECT_EQ(cli::exitCodeForOpenError(OpenError::ServerPortFailed), ExitCode::OPEN_FAILED);
    EXPECT_EQ(cli::exitCodeForOpenError(OpenError::ComPortRefused), ExitCode::OPEN_FAILED);
    EXPECT_EQ(cli::exitCodeForOpenError(OpenError::NoTelnet), ExitCode::OPEN_FAILED);
}

TEST(PortArgument, ComNamesInAnyCaseAndPaths) {
    ::setenv("PELIMORVANT_PORTS", "/nonexistent-peli-ports", 1);
    // The reset follows each change of the variable, here and at the end, so that lookups do not
    // rest on a mapping made under the earlier value.
    serial::resetPortMapping();
    cli::PortArg port;
    std::string error;
    ASSERT_TRUE(cli::parsePortArg("com3", port, error));
    EXPECT_EQ(port.number, 3);
    EXPECT_EQ(port.name, "COM3");
    EXPECT_EQ(port.path, "");  // nothing has that number in an empty mapping
    ASSERT_TRUE(cli::parsePortArg("COM40", port, error));
    ASSERT_TRUE(cli::parsePortArg("/dev/ttyUSB0", port, error));
    // `port` still held 40 from the call before, so the 0 shows that a path overwrites the number.
    EXPECT_EQ(port.number, 0);
    EXPECT_EQ(port.path, "/dev/ttyUSB0");
    // COM0 and COM41 lie one step outside either end of the range; the others lack a digit, the
    // prefix or the leading slash, or carry an extra character.
    for (const char* bad : {"COM0", "COM41", "COM", "COM3x", "COM 3", "3", "ttyUSB0", "COM-1", ""}) {
        EXPECT_FALSE(cli::parsePortArg(bad, port, error)) << bad;
        EXPECT_NE(error.find("COM1 to COM40"), std::string::npos);
    }
    // A network port, named in one spelling; a faulty one is told as such.
    ASSERT_TRUE(cli::parsePortArg("RFC2217://[::1]:4001", port, error));
    EXPECT_EQ(port.number, 0);
    // The scheme is given in capitals and comes back in lower case, the same string as name and as
    // path.
    EXPECT_EQ(port.name, "rfc2217://[::1]:4001");
    EXPECT_EQ(port.path, "rfc2217://[::1]:4001");
    EXPECT_FALSE(cli::parsePortArg("tcp://host", port, error));
    EXPECT_NE(error.find("TCP port is missing"), std::string::npos) << error;
    ::unsetenv("PELIMORVANT_PORTS");
    serial::resetPortMapping();
}

// Puts the program's name in front, as `argv[0]`, so `{"--help"}` arrives as two arguments. `out`
// and `err` are overwritten, not appended to.
int run(std::vector<const char*> args, std::string& out, std::string& err) {
    args.insert(args.begin(), "pelimorvant-cli");
    std::ostringstream o, e;
    const int code = cli::runCli(static_cast<int>(args.size()), args.data(), o, e);
    out = o.str();
    err = e.str();
    return code;
}

TEST(CommandLine, HelpListsEveryExitCode) {
    std::string out, err;
    EXPECT_EQ(run({"--help"}, out, err), 0);
    // Walks the table itself, so a code added there must also appear in the help, as number, two
    // spaces and meaning.
    for (const cli::ExitCodeInfo& info : cli::EXIT_CODE_TABLE)
        EXPECT_NE(out.find(std::to_string(cli::toInt(info.code)) + "  " + info.meaning), std::string::npos)
            << info.meaning;
    EXPECT_NE(out.find("PELIMORVANT_PORTS"), std::string::npos);
}

TEST(CommandLine, BadArgumentsGiveTheUsageCode) {
    const std::vector<std::vector<const char*>> cases = {
        {},                     // no command
        {"frobnicate"},         // unknown command
        {"read"},               // no port
        {"zero", "COM3", "w"},  // no such axis
        {"monitor", "COM3", "--format", "xml"},
        {"monitor", "COM3", "--count", "0"},
        {"identify", "COM99"},  // outside COM1..COM40
        {"write", "COM3"},      // no file
    };
    for (const auto& args : cases) {
        std::string out, err;
        // The first case is empty, so `args[0]` may be read only after the `empty()` check.
        EXPECT_EQ(run(args, out, err), cli::toInt(cli::ExitCode::USAGE)) << (args.empty() ? "" : args[0]);
        EXPECT_FALSE(err.empty());
    }
}

}  // namespace
