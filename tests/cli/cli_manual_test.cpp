// The manual page and the bash completion that the build writes from the program's own definitions:
// every command, option and exit code that --help shows is in the page, and the completion offers them.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/cli.h"
#include "app/cli/exit_codes.h"

namespace {

// The order counts: the completion test joins these names as they stand and looks for the result
// as one string in the script.
const char* const COMMANDS[] = {"ports",   "identify", "read",         "write", "history",
                                "monitor", "zero",     "signal-check", "doctor"};

// Runs the program in this process and returns only its standard output. A non-zero exit fails the
// test with the error text, but the caller still goes on with whatever was printed.
std::string run(std::vector<const char*> args) {
    args.insert(args.begin(), "pelimorvant-cli");
    std::ostringstream out, err;
    EXPECT_EQ(cli::runCli(static_cast<int>(args.size()), args.data(), out, err), 0) << err.str();
    return out.str();
}

// The long options a help text names.
std::set<std::string> optionsIn(const std::string& help) {
    std::set<std::string> options;
    // A letter must follow the two dashes, so a bare "--" or a ruled line names no option, and
    // "--help-man" is taken whole.
    const std::regex option("--[a-z][a-z-]*");
    for (auto it = std::sregex_iterator(help.begin(), help.end(), option); it != std::sregex_iterator(); ++it)
        options.insert(it->str());
    return options;
}

// Spells a name as the page does, with each hyphen escaped: "signal-check" becomes
// "signal\-check".
std::string roff(std::string option) {
    std::string out;
    for (const char c : option) out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
}

TEST(CliManual, HasEveryCommandOptionAndExitCodeOfTheHelp) {
    const std::string page = run({"--help-man"});
    ASSERT_EQ(page.rfind(".\\\"", 0), 0u) << page.substr(0, 200);
    for (const char* command : COMMANDS) {
        SCOPED_TRACE(command);
        EXPECT_NE(page.find(".SS " + roff(command) + "\n"), std::string::npos);
        for (const std::string& option : optionsIn(run({command, "--help"}))) {
            if (option != "--help") {
                // The closing \fR directly after the name keeps a longer option with the same
                // beginning from passing for this one.
                EXPECT_NE(page.find("\\fB" + roff(option) + "\\fR"), std::string::npos) << option;
            }
        }
    }
    // The line break after the number keeps code 1 from being found in the entry of a code such as
    // 10.
    for (const cli::ExitCodeInfo& info : cli::EXIT_CODE_TABLE)
        EXPECT_NE(page.find(".TP\n.B " + std::to_string(cli::toInt(info.code)) + "\n"), std::string::npos)
            << info.meaning;
    // The build's own options are not for users.
    EXPECT_EQ(page.find("help\\-man"), std::string::npos);
    EXPECT_EQ(run({"--help"}).find("--help-man"), std::string::npos);
}

TEST(CliManual, CompletionOffersTheCommandsTheirOptionsAndThePorts) {
    const std::string script = run({"--help-bash-completion"});
    std::string commands;
    for (const char* command : COMMANDS) commands += std::string(command) + " ";
    EXPECT_NE(script.find("_pelimorvant_cli_reply -W '" + commands + "--help --version'"), std::string::npos)
        << script;
    for (const char* command : COMMANDS) {
        // The search covers the whole script, so an option that several commands share is found
        // even if only one of them offers it.
        for (const std::string& option : optionsIn(run({command, "--help"})))
            EXPECT_NE(script.find(option), std::string::npos) << command << " " << option;
    }
    EXPECT_NE(script.find("monitor:-f|monitor:--format) _pelimorvant_cli_reply -W 'text csv json'"),
              std::string::npos)
        << script;
    // `ports` separates its columns with tabs, so the first field alone is the port's name.
    EXPECT_NE(script.find("pelimorvant-cli ports 2>/dev/null | cut -f1"), std::string::npos);
    EXPECT_NE(script.find("complete -F _pelimorvant_cli pelimorvant-cli\n"), std::string::npos);
}

}  // namespace
