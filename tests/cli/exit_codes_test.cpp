// Exit codes and messages of a failed open, the port argument, and the help text that lists the codes.
#include "app/cli/exit_codes.h"

#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>

#include "app/cli/cli.h"
#include "app/cli/port_arg.h"
#include "serial/ports.h"

namespace {

TEST(ExitCodes, EachOpenErrorHasItsCode) {
    using cli::ExitCode;
    using serial::OpenError;
    EXPECT_EQ(cli::exitCodeForOpenError(OpenError::NoSuchPort), ExitCode::PORT_ABSENT);
    EXPECT_EQ(cli::exitCodeForOpenError(OpenError::NotSerial), ExitCode::PORT_ABSENT);
    EXPECT_EQ(cli::exitCodeForOpenError(OpenError::PermissionDenied), ExitCode::PERMISSION_DENIED);
    EXPECT_EQ(cli::exitCodeForOpenError(OpenError::Busy), ExitCode::PORT_BUSY);
    EXPECT_EQ(cli::exitCodeForOpenError(OpenError::LineSettings), ExitCode::OPEN_FAILED);
    EXPECT_EQ(cli::exitCodeForOpenError(OpenError::System), ExitCode::OPEN_FAILED);
}

TEST(ExitCodes, PermissionMessageNamesTheGroupThatOwnsTheDevice) {
    char path[] = "/tmp/peli-cli-perm-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // Root hands the file to a usual serial group; anyone else owns it with a group of their own.
    if (::geteuid() == 0) {
        const group* serialGroup = ::getgrnam("dialout");
        if (serialGroup == nullptr)
            GTEST_SKIP() << "no group dialout on this machine";
        ASSERT_EQ(::chown(path, static_cast<uid_t>(-1), serialGroup->gr_gid), 0);
    }
    struct stat info {};
    ASSERT_EQ(::stat(path, &info), 0);
    const group* owner = ::getgrgid(info.st_gid);
    const std::string groupName = owner != nullptr ? owner->gr_name : std::to_string(info.st_gid);
    EXPECT_EQ(cli::owningGroupName(path), groupName);
    const std::string message =
        cli::describeOpenFailure(serial::OpenError::PermissionDenied, "COM3", path, EACCES);
    EXPECT_NE(message.find("COM3 (" + std::string(path) + ")"), std::string::npos) << message;
    EXPECT_NE(message.find("must be in the group '" + groupName + "'"), std::string::npos) << message;
    EXPECT_NE(message.find("log out and in again"), std::string::npos) << message;
    ::unlink(path);
    // Without a device to look at, the usual group is named.
    EXPECT_NE(
        cli::describeOpenFailure(serial::OpenError::PermissionDenied, "COM3", "", EACCES).find("'dialout'"),
        std::string::npos);
    // A device of the group root: joining root is no advice.
    const std::string rootOwned =
        cli::describeOpenFailure(serial::OpenError::PermissionDenied, "COM3", "/", EACCES);
    EXPECT_EQ(rootOwned.find("usermod"), std::string::npos) << rootOwned;
    EXPECT_NE(rootOwned.find("group 'root'"), std::string::npos) << rootOwned;
}

TEST(PortArgument, ComNamesInAnyCaseAndPaths) {
    ::setenv("PELIMORVANT_PORTS", "/nonexistent-peli-ports", 1);
    serial::resetPortMapping();
    cli::PortArg port;
    std::string error;
    ASSERT_TRUE(cli::parsePortArg("com3", port, error));
    EXPECT_EQ(port.number, 3);
    EXPECT_EQ(port.name, "COM3");
    EXPECT_EQ(port.path, "");  // nothing has that number in an empty mapping
    ASSERT_TRUE(cli::parsePortArg("COM40", port, error));
    ASSERT_TRUE(cli::parsePortArg("/dev/ttyUSB0", port, error));
    EXPECT_EQ(port.number, 0);
    EXPECT_EQ(port.path, "/dev/ttyUSB0");
    for (const char* bad : {"COM0", "COM41", "COM", "COM3x", "COM 3", "3", "ttyUSB0", "COM-1", ""}) {
        EXPECT_FALSE(cli::parsePortArg(bad, port, error)) << bad;
        EXPECT_NE(error.find("COM1 to COM40"), std::string::npos);
    }
    ::unsetenv("PELIMORVANT_PORTS");
    serial::resetPortMapping();
}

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
        EXPECT_EQ(run(args, out, err), cli::toInt(cli::ExitCode::USAGE)) << (args.empty() ? "" : args[0]);
        EXPECT_FALSE(err.empty());
    }
}

}  // namespace
