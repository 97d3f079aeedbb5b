#include "serial/lock_file.h"

#include <climits>
#include <cstdio>

namespace serial::lockfile {

std::string nameFor(std::string_view resolvedDevicePath) {
    const std::size_t slash = resolvedDevicePath.find_last_of('/');
    const std::string_view base =
        slash == std::string_view::npos ? resolvedDevicePath : resolvedDevicePath.substr(slash + 1);
    return std::string(PREFIX) + std::string(base);
}

std::string textFor(int pid) {
    char text[PID_WIDTH + 2] = {};
    std::snprintf(text, sizeof text, "%*d\n", PID_WIDTH, pid);
    return text;
}

int ownerOf(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    long pid = 0;
    const std::size_t first = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        pid = pid * 10 + (text[i] - '0');
        if (pid > INT_MAX)
            return 0;
    }
    if (i == first || (i < text.size() && text[i] != '\n' && text[i] != ' ' && text[i] != '\r'))
        return 0;
    return static_cast<int>(pid);
}

}  // namespace serial::lockfile
