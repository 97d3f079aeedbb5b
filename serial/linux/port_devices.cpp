// The serial devices of a Linux system from sysfs and udev's /dev/serial links. Everything is read
// below a root folder, so that a test can lay out a fixture tree; nothing is opened.
//
// A USB adapter's identity is its /dev/serial/by-id name (udev builds it from the maker, the model
// and the serial number), "by-id/<name>". An adapter without a serial number shares that name with
// every adapter of its kind, so it is known by its USB path instead, the /dev/serial/by-path name,
// "by-path/<name>". Where udev made no links (a container, a minimal system), the same facts come
// from sysfs: "usb/<vendor>:<product>:<serial>:<interface>" or "usb-path/<USB interface>". Any other
// port is known by its device name, "dev/<name>".
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "serial/linux/lock_files.h"
#include "serial/linux/tty_class.h"
#include "serial/linux/user_folders.h"
#include "serial/os_port.h"
#include "serial/ports.h"

namespace serial::os {
namespace {

namespace fs = std::filesystem;

constexpr char TTY_CLASS_DIR[] = "/sys/class/tty";
constexpr char BY_ID_DIR[] = "/dev/serial/by-id";
constexpr char BY_PATH_DIR[] = "/dev/serial/by-path";
constexpr char CHAR_DEVICES_DIR[] = "/sys/dev/char/";
// The kernel's UNIX98 pseudo-terminal slaves (/dev/pts/N): serial devices to the tool, absent from sysfs.
constexpr unsigned PTY_SLAVE_MAJOR_FIRST = 136;
constexpr unsigned PTY_SLAVE_MAJOR_LAST = 143;
// The serial core's "type" attribute for a ttyS with no UART behind it (PORT_UNKNOWN).
constexpr int UART_UNKNOWN = 0;

// In numbering order: USB serial adapters, USB modems (CDC-ACM), then on-board ports.
struct Prefix {
    const char* name;
    DeviceKind kind;
};
constexpr Prefix PREFIXES[] = {{"ttyUSB", DeviceKind::Usb}, {"ttyACM", DeviceKind::Usb}, {"ttyS", DeviceKind::OnBoard}};

std::string& systemRoot() {
    static std::string root;
    return root;
}

std::optional<long> numberAfter(const std::string& name, const std::string& prefix) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    const std::string digits = name.substr(prefix.size());
    if (digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::strtol(digits.c_str(), nullptr, 10);
}

// First line of a sysfs attribute, without surrounding blanks; empty when unreadable.
std::string attribute(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

// The serial core lists every ttyS it could have; only those with a UART found behind them are ports,
// and the "type" attribute tells that without opening the device.
bool hasUart(const fs::path& ttyDir) {
    std::error_code ec;
    if (!fs::exists(ttyDir / "device", ec))
        return false;
    const std::string type = attribute(ttyDir / "type");
    return !type.empty() && std::atoi(type.c_str()) != UART_UNKNOWN;
}

// The name of the link in `dir` that points to the device `name`; empty when there is none.
std::string linkTo(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code linkError;
        const fs::path target = fs::read_symlink(it->path(), linkError);
        if (!linkError && target.filename() == name)
            return it->path().filename().string();
    }
    return {};
}

struct UsbFacts {
    bool found = false;
    std::string vendor, product, maker, model, serialNumber;
    std::string interfaceName;  // the USB interface's sysfs name, its USB path: "1-2.3:1.0"
};

// Walks up from the tty's device to the USB device above it.
UsbFacts usbFacts(const fs::path& root, const fs::path& ttyDir) {
    UsbFacts facts;
    std::error_code ec;
    const fs::path device = fs::canonical(ttyDir / "device", ec);
    if (ec)
        return facts;
    fs::path below;
    for (fs::path p = device; p.has_relative_path() && p != root && p != p.parent_path();
         p = p.parent_path()) {
        if (fs::exists(p / "idVendor", ec)) {
            facts.found = true;
            facts.vendor = attribute(p / "idVendor");
            facts.product = attribute(p / "idProduct");
            facts.maker = attribute(p / "manufacturer");
            facts.model = attribute(p / "product");
            facts.serialNumber = attribute(p / "serial");
            facts.interfaceName = below.filename().string();
            return facts;
        }
        below = p;
    }
    return facts;
}

SerialDevice describe(const fs::path& root, const std::string& name, DeviceKind kind) {
    SerialDevice d;
    d.path = "/dev/" + name;
    d.name = name;
    d.kind = kind;
    const UsbFacts usb = kind == DeviceKind::OnBoard ? UsbFacts{} : usbFacts(root, root / "sys/class/tty" / name);
    d.maker = usb.maker;
    d.model = usb.model;
    d.serialNumber = usb.serialNumber;
    const std::string byId = linkTo(root.string() + BY_ID_DIR, name);
    const std::string byPath = linkTo(root.string() + BY_PATH_DIR, name);
    if (!usb.found) {
        d.identity = "dev/" + name;
    } else if (!usb.serialNumber.empty()) {
        d.identity = !byId.empty() ? "by-id/" + byId
                                   : "usb/" + usb.vendor + ":" + usb.product + ":" + usb.serialNumber + ":" +
                                         usb.interfaceName.substr(usb.interfaceName.rfind('.') + 1);
    } else {
        d.identity = !byPath.empty() ? "by-path/" + byPath : "usb-path/" + usb.interfaceName;
    }
    return d;
}

}  // namespace

void setSystemRoot(const std::string& root) {
    systemRoot() = root;
    resetPortMapping();
}

std::vector<SerialDevice> listSerialDevices() {
    const std::string& root = systemRoot();
    const fs::path rootPath = root.empty() ? fs::path("/") : fs::path(root);
    const fs::path classDir = root + TTY_CLASS_DIR;
    struct Found {
        std::size_t group;
        long index;
        std::string name;
    };
    std::vector<Found> found;
    std::error_code ec;
    for (fs::directory_iterator it(classDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        for (std::size_t group = 0; group < std::size(PREFIXES); ++group) {
            const std::optional<long> index = numberAfter(name, PREFIXES[group].name);
            if (!index)
                continue;
            if (PREFIXES[group].kind != DeviceKind::OnBoard || hasUart(it->path()))
                found.push_back(Found{group, *index, name});
            break;
        }
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.group != b.group ? a.group < b.group : a.index < b.index;
    });
    std::vector<SerialDevice> devices;
    for (const Found& f : found) devices.push_back(describe(rootPath, f.name, PREFIXES[f.group].kind));
    return devices;
}

OpenFailure lookAtPort(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int err = errno;
        return OpenFailure{
            err == ENOENT || err == ENOTDIR ? OpenError::NoSuchPort : OpenError::System, err, 0, {}};
    }
    if (!S_ISCHR(st.st_mode))
        return OpenFailure{OpenError::NotSerial, 0, 0, {}};
    // A tty by the class the kernel files the device under (a pseudo-terminal has no such entry).
    const unsigned devMajor = major(st.st_rdev);
    if (devMajor < PTY_SLAVE_MAJOR_FIRST || devMajor > PTY_SLAVE_MAJOR_LAST) {
        std::error_code ec;
        const std::string node = std::string(CHAR_DEVICES_DIR) + std::to_string(devMajor) + ":" +
                                 std::to_string(minor(st.st_rdev)) + "/subsystem";
        if (fs::read_symlink(node, ec).filename() != "tty")
            return OpenFailure{OpenError::NotSerial, 0, 0, {}};
    }
    if (::access(path.c_str(), R_OK | W_OK) != 0) {
        const int err = errno;
        return OpenFailure{
            err == EACCES || err == EPERM || err == EROFS ? OpenError::PermissionDenied : OpenError::System,
            err,
            0,
            {}};
    }
    if (const int owner = lockOwner(path.c_str()); owner != 0)
        return OpenFailure{OpenError::Busy, 0, owner, {}};
    return OpenFailure{};
}

std::string userConfigDirectory() {
    return userFolder("XDG_CONFIG_HOME", ".config");
}

}  // namespace serial::os
