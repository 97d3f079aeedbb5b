#pragma once
// The whole program behind main(): arguments in, exit code out. Tests call it in-process.
#include <ostream>

namespace cli {

int runCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace cli
