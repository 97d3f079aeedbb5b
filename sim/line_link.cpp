#include "sim/line_link.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace sim {
namespace {

constexpr char MARKER_TAG[] = "pelimorvant-sim";

std::string linkPath(const std::string& dir, int comNumber) {
    return dir + "/COM" + std::to_string(comNumber);
}

// Hidden, and no COMn name: the port scan passes it by.
std::string markerPath(const std::string& dir, int comNumber) {
    return dir + "/.COM" + std::to_string(comNumber) + "." + MARKER_TAG;
}

// The process's start time in clock ticks after boot (field 22 of /proc/PID/stat): with the process id
// it names one process, even after the id has been given to another. 0 when it cannot be read.
unsigned long long processStart(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const std::size_t nameEnd = stat.rfind(')');  // the name in parentheses may hold blanks
    if (nameEnd == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(nameEnd + 1));
    std::string field;
    for (int number = 3; fields >> field; ++number)
        if (number == 22)
            return std::strtoull(field.c_str(), nullptr, 10);
    return 0;
}

struct Marker {
    pid_t pid = 0;
    unsigned long long start = 0;
    std::string target;
};

bool readMarker(const std::string& path, Marker& marker) {
    std::ifstream in(path);
    std::string tag;
    long pid = 0;
    if (!(in >> tag >> pid >> marker.start) || tag != MARKER_TAG || pid <= 0)
        return false;
    marker.pid = static_cast<pid_t>(pid);
    in >> std::ws;
    return static_cast<bool>(std::getline(in, marker.target)) && !marker.target.empty();
}

// Written whole under a temporary name, then renamed into place.
bool writeMarker(const std::string& path, const Marker& marker) {
    const std::string temporary = path + "." + std::to_string(marker.pid);
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << MARKER_TAG << ' ' << marker.pid << ' ' << marker.start << ' ' << marker.target << '\n';
        if (!out.flush()) {
            ::unlink(temporary.c_str());
            return false;
        }
    }
    if (::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    const int saved = errno;
    ::unlink(temporary.c_str());
    errno = saved;
    return false;
}

bool isOurs(const Marker& marker) {
    return marker.pid == ::getpid() && marker.start == processStart(::getpid());
}

// Whether the process the marker names may still run. An id in use by a process that started at
// another time is another process; when the start time cannot be told, the process counts as running.
bool mayRun(const Marker& marker) {
    if (::kill(marker.pid, 0) != 0 && errno == ESRCH)
        return false;
    const unsigned long long start = processStart(marker.pid);
    return marker.start == 0 || start == 0 || start == marker.start;
}

std::string readLink(const std::string& path) {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
    return n < 0 ? std::string() : std::string(buf, static_cast<std::size_t>(n));
}

// The ports directory locked against other simulators for the life of the object.
class DirectoryLock {
  public:
    explicit DirectoryLock(const std::string& dir)
        : m_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        while (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~DirectoryLock() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;
    bool locked() const { return m_fd >= 0; }

  private:
    int m_fd;
};

}  // namespace

std::string lineLinkConflict(const std::string& dir, int comNumber) {
    const std::string path = linkPath(dir, comNumber);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT ? std::string() : path + ": " + std::strerror(errno);
    const std::string notOurs =
        path +
        " exists and was not made by a simulator (it may be a link to a real adapter), so "
        "it is left as it is; remove it yourself or use another port number";
    Marker marker;
    if (!S_ISLNK(info.st_mode) || !readMarker(markerPath(dir, comNumber), marker) ||
        readLink(path) != marker.target)
        return notOurs;
    if (mayRun(marker))
        return path + " belongs to a simulator that is still running (process " + std::to_string(marker.pid) +
               "); stop it or use another port number";
    return {};
}

bool makeLineLink(const std::string& dir, int comNumber, const std::string& target, LineLink& link) {
    link = LineLink{};
    const DirectoryLock lock(dir);
    if (!lock.locked())
        return false;
    if (!lineLinkConflict(dir, comNumber).empty()) {
        errno = EEXIST;
        return false;
    }
    const std::string path = linkPath(dir, comNumber);
    ::unlink(path.c_str());  // a stale simulator link, if any: nothing else passes the check above
    if (::symlink(target.c_str(), path.c_str()) != 0)
        return false;
    const Marker marker{::getpid(), processStart(::getpid()), target};
    if (!writeMarker(markerPath(dir, comNumber), marker)) {
        const int saved = errno;
        ::unlink(path.c_str());
        errno = saved;
        return false;
    }
    link.path = path;
    link.target = target;
    link.marker = markerPath(dir, comNumber);
    return true;
}

void removeLineLink(LineLink& link) {
    if (link.path.empty())
        return;
    const DirectoryLock lock(link.path.substr(0, link.path.rfind('/')));
    Marker found;
    if (readMarker(link.marker, found) && isOurs(found)) {
        if (readLink(link.path) == link.target)
            ::unlink(link.path.c_str());
        ::unlink(link.marker.c_str());
    }
}

}  // namespace sim
