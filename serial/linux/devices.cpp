// The machine's serial devices on Linux: the port numbering's scan of /sys/class/tty, the port list's
// probe, and the file checks of the PELIMORVANT_PORTS folder.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>

#include <dirent.h>
#include <grp.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "serial/linux/open_errno.h"
#include "serial/linux/tty_class.h"
#include "serial/os_port.h"
#include "serial/ports.h"

namespace serial::os {
namespace {

constexpr char TTY_CLASS_DIR[] = "/sys/class/tty";
constexpr char DEV_DIR[] = "/dev/";

// The groups of scanSerialDevices, in port-number order.
struct Group {
    const char* prefix;
    DeviceKind kind;
};
constexpr Group GROUPS[] = {{"ttyUSB", DeviceKind::Usb}, {"ttyACM", DeviceKind::Usb}, {"ttyS", DeviceKind::OnBoard}};

// The number after `prefix` in `name` ("ttyUSB12" -> 12), or nothing when `name` is not prefix+digits.
std::optional<long> numberAfter(const std::string& name, const std::string& prefix) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    const std::string digits = name.substr(prefix.size());
    if (digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::strtol(digits.c_str(), nullptr, 10);
}

// The serial core lists every ttyS it could have (often 4 to 32); only those with a UART found behind
// them are ports. The sysfs "type" attribute carries the UART type without opening the device (0 is
// PORT_UNKNOWN). Without that attribute, ask the device itself.
bool hasUart(const std::string& classDir, const std::string& name) {
    if (!pathExists(classDir + "/" + name + "/device"))
        return false;
    std::ifstream typeFile(classDir + "/" + name + "/type");
    int type = PORT_UNKNOWN;
    if (typeFile >> type)
        return type != PORT_UNKNOWN;

    const std::string node = DEV_DIR + name;
    const int fd = ::open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == EACCES || errno == EPERM || errno == EBUSY;  // exists; opening it will tell more
    serial_struct ss{};
    const bool uart = ioctl(fd, TIOCGSERIAL, &ss) == 0 && ss.type != PORT_UNKNOWN;
    ::close(fd);
    return uart;
}

std::string& ttyClassDir() {
    static std::string dir = TTY_CLASS_DIR;
    return dir;
}

struct Scanned {
    std::size_t group;
    long number;
    std::string name;
};

std::vector<Scanned> scan(const std::string& classDir) {
    std::vector<Scanned> found;
    DIR* d = opendir(classDir.c_str());
    if (d == nullptr)
        return {};
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        for (std::size_t group = 0; group < std::size(GROUPS); ++group) {
            const std::optional<long> n = numberAfter(name, GROUPS[group].prefix);
            if (!n)
                continue;
            if (GROUPS[group].kind != DeviceKind::OnBoard || hasUart(classDir, name))
                found.push_back(Scanned{group, *n, name});
            break;
        }
    }
    closedir(d);
    std::sort(found.begin(), found.end(), [](const Scanned& a, const Scanned& b) {
        return a.group != b.group ? a.group < b.group : a.number < b.number;
    });
    return found;
}

// Classifies one path. A descriptor the probe opened is handed back in `fd`; the caller keeps it until
// every path has been probed and then closes them all together.
OpenFailure probeOne(const std::string& path, int& fd) {
    fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        return OpenFailure{detail::causeOfOpenErrno(err), err, 0};
    }
    termios attributes{};
    if (::tcgetattr(fd, &attributes) != 0) {
        const int err = errno;
        return OpenFailure{detail::causeOfAttributeErrno(err), err, 0};
    }
    // TIOCEXCL does not stop root; the link's flock does, so a port held by another instance shows
    // as busy here too.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        return OpenFailure{err == EWOULDBLOCK ? OpenError::Busy : OpenError::System, err, 0};
    }
    return OpenFailure{};
}

}  // namespace

std::vector<std::string> scanSerialDevices(const std::string& classDir) {
    std::vector<std::string> names;
    for (const Scanned& s : scan(classDir))
        names.push_back(s.name);
    return names;
}

void setTtyClassDir(const std::string& classDir) {
    ttyClassDir() = classDir.empty() ? std::string(TTY_CLASS_DIR) : classDir;
    resetPortMapping();
}

std::vector<SerialDevice> listSerialDevices() {
    std::vector<SerialDevice> devices;
    for (const Scanned& s : scan(ttyClassDir()))
        devices.push_back(SerialDevice{DEV_DIR + s.name, s.name, GROUPS[s.group].kind, 0});
    return devices;
}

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
