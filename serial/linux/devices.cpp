// The probe of ports on Linux (opening them), and the file checks of the PELIMORVANT_PORTS folder and the
// doctor. The machine's serial devices as the port numbering sees them are in port_devices.cpp.
#include <cerrno>

#include <grp.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "serial/linux/open_errno.h"
#include "serial/os_port.h"

namespace serial::os {
namespace {

// Classifies one path. A descriptor the probe opened is handed back in `fd`; the caller keeps it until
// every path has been probed and then closes them all together.
OpenFailure probeOne(const std::string& path, int& fd) {
    fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        return OpenFailure{detail::causeOfOpenErrno(err), err, 0, {}};
    }
    termios attributes{};
    if (::tcgetattr(fd, &attributes) != 0) {
        const int err = errno;
        return OpenFailure{detail::causeOfAttributeErrno(err), err, 0, {}};
    }
    // TIOCEXCL does not stop root; the link's flock does, so a port held by another instance shows
    // as busy here too.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        return OpenFailure{err == EWOULDBLOCK ? OpenError::Busy : OpenError::System, err, 0, {}};
    }
    return OpenFailure{};
}

}  // namespace

std::vector<ProbeResult> probePorts(const std::vector<std::string>& paths) {
    std::vector<ProbeResult> results;
    std::vector<int> opened;
    for (const std::string& path : paths) {
        int fd = -1;
        results.push_back(ProbeResult{path, probeOne(path, fd)});
        if (fd >= 0)
            opened.push_back(fd);
    }
    for (const int fd : opened) ::close(fd);
    return results;
}

bool pathExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string accessGroupOf(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return {};
    const long size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 4096);
    struct group entry {};
    struct group* found = nullptr;
    // The buffer grows while the entry (a group with many members) does not fit.
    while (::getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    return found != nullptr ? std::string(found->gr_name) : std::to_string(info.st_gid);
}

}  // namespace serial::os
