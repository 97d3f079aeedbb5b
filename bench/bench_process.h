#pragma once
// Small facts of the benchmark programs' own process: a count from the environment and a line of
// /proc/self/status.
#include <cstdlib>
#include <fstream>
#include <string>

namespace bench {

// The integer in environment variable `name`, or `fallback` when it is unset or empty.
inline int envInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

// The kB figure of a /proc/self/status line ("VmHWM:", "VmRSS:"); -1 when it is missing.
inline long statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::char_traits<char>::length(key));
    }
    return -1;
}

}  // namespace bench
