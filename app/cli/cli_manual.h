#pragma once
// The manual page and the bash completion of pelimorvant-cli, written from the same parser definition
// that `--help` prints, so that neither can drift from the program: the build runs the program's
// hidden options --help-man and --help-bash-completion and installs what they print.
#include <string>

namespace CLI {
class App;
}

namespace cli {

// pelimorvant-cli(1) in man(7) markup: every command with its arguments and options, the ports, the
// environment, the files and every exit code.
std::string manualPage(const CLI::App& app, const std::string& version, const std::string& portsText);

// A bash completion script: the commands, each command's options, the choices of options that take
// one of a few words, and for a port argument the COM names that `pelimorvant-cli ports` lists.
std::string bashCompletion(const CLI::App& app);

}  // namespace cli
