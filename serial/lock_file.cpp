#include "serial/lock_file.h"

#include <climits>
#include <cstdio>

namespace serial::lockfile {

std::string nameFor(std::string_view resolvedDevicePath) {
    // The path below /dev with each '/' written as '_' ("LCK..pts_0" for /dev/pts/0), as the other
    // programs that honour these locks name them: a bare base name would give /dev/pts/0 and a
    // /dev/0 the same lock, and a lock of "0" that no other program looks for. A path outside /dev has
    // no such convention; its base name stands for it.
    constexpr std::string_view DEV = "/dev/";
    std::string name(PREFIX);
    if (resolvedDevicePath.substr(0, DEV.size()) == DEV) {
        for (const char c : resolvedDevicePath.substr(DEV.size())) name += c == '/' ? '_' : c;
        return name;
    }
    const std::size_t slash = resolvedDevicePath.find_last_of('/');
    return name +=
           slash == std::string_view::npos ? resolvedDevicePath : resolvedDevicePath.substr(slash + 1);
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
