#pragma once
// Running a helper program of the benchmarks and reading what it prints.
#include <string>
#include <vector>

namespace bench {

// Runs args[0] (looked up in PATH unless it holds a '/') with the given environment (nullptr: this
// process's), and returns its standard output. ok is true when it ran and exited with status 0.
std::string capture(const std::vector<std::string>& args, char* const* envp, bool& ok);

}  // namespace bench
