#pragma once
// A fixture tree that stands for a Linux system: /dev, /sys, /proc, /etc, udev rules. Device nodes are
// plain files (the doctor decides "serial device" from sysfs), links are real symbolic links written
// the way the kernel writes them (relative in /sys, absolute in /proc/<pid>/fd).
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "doctor/doctor.h"

namespace doctor_test {

namespace fs = std::filesystem;

class FakeSystem {
  public:
    FakeSystem() {
        char pattern[] = "/tmp/peli-doctor-XXXXXX";
        m_root = ::mkdtemp(pattern);
        file("/etc/group", "root:x:0:\n");
        file("/etc/passwd", "root:x:0:0:root:/root:/bin/bash\n");
        file("/proc/locks", "");
    }
    ~FakeSystem() {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    FakeSystem(const FakeSystem&) = delete;
    FakeSystem& operator=(const FakeSystem&) = delete;

    const std::string& root() const { return m_root; }
    std::string host(const std::string& path) const { return m_root + path; }

    void file(const std::string& path, const std::string& content) {
        fs::create_directories(fs::path(host(path)).parent_path());
        std::ofstream(host(path), std::ios::binary | std::ios::trunc) << content;
    }
    void append(const std::string& path, const std::string& content) {
        fs::create_directories(fs::path(host(path)).parent_path());
        std::ofstream(host(path), std::ios::binary | std::ios::app) << content;
    }
    void dir(const std::string& path) { fs::create_directories(host(path)); }
    void link(const std::string& path, const std::string& target) {
        fs::create_directories(fs::path(host(path)).parent_path());
        fs::create_symlink(target, host(path));
    }

    // The group of the fixture's device nodes; the test user is given or denied it. Never 0, since
    // joining root's group is no advice the doctor gives: as root the nodes are handed to group 20.
    static unsigned nodeGid() { return ::geteuid() == 0 ? ROOT_RUN_GID : static_cast<unsigned>(::getegid()); }
    // A user other than the owner of the fixture's files, and never root.
    static unsigned userUid() { return static_cast<unsigned>(::geteuid()) + 1000; }

    void node(const std::string& path, fs::perms mode = fs::perms(0660)) {
        file(path, "");
        fs::permissions(host(path), mode);
        if (::geteuid() == 0 && ::chown(host(path).c_str(), static_cast<uid_t>(-1), ROOT_RUN_GID) != 0) {
            throw std::runtime_error("chown " + host(path));
        }
    }

    // An on-board port of the serial core. `type` 0 means no UART found.
    void onboardPort(const std::string& name, int type = 4, const std::string& flags = "0x10000000") {
        const std::string dev = "/sys/devices/platform/serial8250/tty/" + name;
        file(dev + "/type", std::to_string(type) + "\n");
        file(dev + "/flags", flags + "\n");
        link(dev + "/device", "../../../serial8250");
        link("/sys/class/tty/" + name, "../../devices/platform/serial8250/tty/" + name);
        node("/dev/" + name);
    }

    // A USB adapter with its port `name` (ttyUSBn through a usb-serial driver, or ttyACMn), as the
    // USB device `usbName` ("1-1"). A latency timer < 0 leaves the attribute out.
    void usbAdapter(const std::string& name, const std::string& vid, const std::string& pid,
                    const std::string& driver, const std::string& usbName = "1-1", int latencyMs = -1) {
        const std::string usbDev = "/sys/devices/pci0000:00/0000:00:14.0/usb1/" + usbName;
        const std::string intf = usbDev + "/" + usbName + ":1.0";
        usbDevice(usbName, vid, pid);
        dir(intf);
        std::string classTarget;
        if (name.starts_with("ttyACM")) {
            link(intf + "/driver", "../../../../../../bus/usb/drivers/" + driver);
            dir("/sys/bus/usb/drivers/" + driver);
            link(intf + "/tty/" + name + "/device", "../../../" + usbName + ":1.0");
            classTarget = intf + "/tty/" + name;
        } else {
            const std::string port = intf + "/" + name;
            link(port + "/driver", "../../../../../../../bus/usb-serial/drivers/" + driver);
            dir("/sys/bus/usb-serial/drivers/" + driver);
            link(port + "/tty/" + name + "/device", "../../../" + name);
            if (latencyMs >= 0) {
                file(port + "/latency_timer", std::to_string(latencyMs) + "\n");
            }
            link("/sys/bus/usb-serial/devices/" + name,
                 "../../../devices/pci0000:00/0000:00:14.0/usb1/" + usbName + "/" + usbName + ":1.0/" + name);
            classTarget = port + "/tty/" + name;
        }
        link("/sys/class/tty/" + name, "../.." + classTarget.substr(4));
        node("/dev/" + name);
    }

    // A USB device without any port (as when brltty took it).
    void usbDevice(const std::string& usbName, const std::string& vid, const std::string& pid) {
        const std::string usbDev = "/sys/devices/pci0000:00/0000:00:14.0/usb1/" + usbName;
        file(usbDev + "/idVendor", vid + "\n");
        file(usbDev + "/idProduct", pid + "\n");
        file(usbDev + "/bcdDevice", "0264\n");
        dir(usbDev + "/" + usbName + ":1.0");
        link("/sys/bus/usb/devices/" + usbName, "../../../devices/pci0000:00/0000:00:14.0/usb1/" + usbName);
    }

    void process(int pid, const std::string& comm) {
        file("/proc/" + std::to_string(pid) + "/comm", comm + "\n");
        dir("/proc/" + std::to_string(pid) + "/fd");
    }
    void openFile(int pid, int fd, const std::string& target) {
        link("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), target);
    }
    // A line of /proc/locks for `path` as the kernel writes it.
    std::string lockLine(int n, int pid, const std::string& path, bool waiting = false) const {
        struct stat st {};
        ::stat(host(path).c_str(), &st);
        char buf[160];
        std::snprintf(buf, sizeof buf, "%d: %sFLOCK  ADVISORY  WRITE %d %02x:%02x:%lu 0 EOF\n", n,
                      waiting ? "-> " : "", pid, major(st.st_dev), minor(st.st_dev),
                      static_cast<unsigned long>(st.st_ino));
        return buf;
    }

    // Options for this tree: user alice (not root), the given current groups, COMn -> ports[n].
    doctor::Options options(std::map<int, std::string> ports, std::vector<unsigned> gids = {}) const {
        doctor::Options o;
        o.root = m_root;
        o.user.uid = userUid();
        o.user.name = "alice";
        o.user.gids = gids.empty() ? std::vector<unsigned>{nodeGid() + 5000} : gids;
        o.selfPid = 0;
        o.portsDir.clear();
        o.devicePathForPort = [ports](int n) {
            const auto it = ports.find(n);
            return it == ports.end() ? std::string() : it->second;
        };
        return o;
    }

  private:
    static constexpr unsigned ROOT_RUN_GID = 20;
    std::string m_root;
};

}  // namespace doctor_test
