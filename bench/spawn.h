#pragma once
// Running a helper program of the benchmarks and reading what it prints.
#include <string>
#include <vector>

namespace bench {

// Runs args[0] (looked up in PATH unless it holds a '/') with the given environment (nullptr: this
// process's), and returns its standard output. ok is true when it ran and exited with status 0.
std::string capture(const std::vector<std::string>& args, char* const* envp, bool& ok);

// Starts args[0] as capture() does and returns at once with its process ID (0 when it could not start).
// Its standard output goes to a pipe whose reading end is put in `stdoutRead` (the caller closes it),
// or to /dev/null when that is nullptr; its standard error goes to /dev/null.
int startProcess(const std::vector<std::string>& args, char* const* envp, int* stdoutRead);

}  // namespace bench
