#include "serial/ports.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "serial/port_scan.h"

namespace serial {
namespace {

constexpr char TTY_CLASS_DIR[] = "/sys/class/tty";
constexpr char DEV_DIR[] = "/dev/";

// The number after `prefix` in `name` ("ttyUSB12" -> 12), or nothing when `name` is not prefix+digits.
std::optional<long> numberAfter(const std::string& name, const std::string& prefix) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    const std::string digits = name.substr(prefix.size());
    if (digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::strtol(digits.c_str(), nullptr, 10);
}

bool exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// The serial core lists every ttyS it could have (often 4 to 32); only those with a UART found behind
// them are ports. The sysfs "type" attribute carries the UART type without opening the device (0 is
// PORT_UNKNOWN). Without that attribute, ask the device itself.
bool hasUart(const std::string& classDir, const std::string& name) {
    if (!exists(classDir + "/" + name + "/device"))
        return false;
    std::ifstream typeFile(classDir + "/" + name + "/type");
    int type = PORT_UNKNOWN;
    if (typeFile >> type)
        return type != PORT_UNKNOWN;

    const std::string node = DEV_DIR + name;
    const int fd = open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == EACCES || errno == EPERM || errno == EBUSY;  // exists; opening it will tell more
    serial_struct ss{};
    const bool uart = ioctl(fd, TIOCGSERIAL, &ss) == 0 && ss.type != PORT_UNKNOWN;
    close(fd);
    return uart;
}

std::string& ttyClassDir() {
    static std::string dir = TTY_CLASS_DIR;
    return dir;
}

struct Mapping {
    bool loaded = false;
    std::string portsDir;              // PELIMORVANT_PORTS when it names a directory
    std::vector<std::string> devices;  // otherwise: device paths, COM1 first
};

Mapping& storedMapping() {
    static Mapping m;
    return m;
}

const Mapping& mapping() {
    Mapping& m = storedMapping();
    if (m.loaded)
        return m;
    m.loaded = true;
    const char* dir = std::getenv(PORTS_DIR_ENV);
    struct stat st {};
    if (dir != nullptr && *dir != '\0' && stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) {
        m.portsDir = dir;
        return m;
    }
    for (const std::string& name : detail::scanSerialDevices(ttyClassDir()))
        m.devices.push_back(DEV_DIR + name);
    return m;
}

}  // namespace

namespace detail {

std::vector<std::string> scanSerialDevices(const std::string& classDir) {
    struct Entry {
        int group;
        long number;
        std::string name;
    };
    static const char* const PREFIXES[] = {"ttyUSB", "ttyACM", "ttyS"};

    std::vector<Entry> found;
    DIR* d = opendir(classDir.c_str());
    if (d == nullptr)
        return {};
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        for (int group = 0; group < 3; ++group) {
            const std::optional<long> n = numberAfter(name, PREFIXES[group]);
            if (!n)
                continue;
            if (group < 2 || hasUart(classDir, name))
                found.push_back(Entry{group, *n, name});
            break;
        }
    }
    closedir(d);

    std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) {
        return a.group != b.group ? a.group < b.group : a.number < b.number;
    });
    std::vector<std::string> names;
    for (const Entry& e : found)
        names.push_back(e.name);
    return names;
}

void setTtyClassDir(const std::string& classDir) {
    ttyClassDir() = classDir.empty() ? std::string(TTY_CLASS_DIR) : classDir;
    resetPortMapping();
}

}  // namespace detail

std::string portName(int portNumber) {
    return "COM" + std::to_string(portNumber);
}

std::string devicePathForPort(int portNumber) {
    if (portNumber < 1 || portNumber > MAX_PORT_NUMBER)
        return {};
    const Mapping& m = mapping();
    if (!m.portsDir.empty()) {
        // The number is the entry's name, so it stays the same however entries come and go; whether
        // the entry exists is asked each time, so that a port created after start-up is found.
        std::string path = m.portsDir + "/" + portName(portNumber);
        return exists(path) ? path : std::string();
    }
    const auto index = static_cast<std::size_t>(portNumber - 1);
    return index < m.devices.size() ? m.devices[index] : std::string();
}

void resetPortMapping() {
    storedMapping() = Mapping{};
}

}  // namespace serial
