#include "sim/line_link.h"

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {

bool makeLineLink(const std::string& dir, int comNumber, const std::string& target, LineLink& link) {
    link = LineLink {};
    const std::string path = dir + "/COM" + std::to_string(comNumber);
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && !S_ISLNK(info.st_mode)) {
        errno = EEXIST;
        return false;
    }
    // Made under a name the port scan ignores, then renamed into place in one step.
    const std::string temporary = dir + "/.pelimorvant-sim-" + std::to_string(::getpid()) + "-" +
                                  std::to_string(comNumber);
    ::unlink(temporary.c_str());
    if (::symlink(target.c_str(), temporary.c_str()) != 0) return false;
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        return false;
    }
    link.path = path;
    link.target = target;
    return true;
}

void removeLineLink(LineLink& link) {
    if (link.path.empty()) return;
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(link.path.c_str(), buf, sizeof buf - 1);
    if (n >= 0 && std::string(buf, static_cast<std::size_t>(n)) == link.target) ::unlink(link.path.c_str());
}

}  // namespace sim
