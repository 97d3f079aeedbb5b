#include "serial/ports.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "serial/port_devices.h"
#include "serial/port_memory_file.h"
#include "serial/port_numbers.h"
#include "serial/port_scan.h"

namespace serial {
namespace {

namespace fs = std::filesystem;

constexpr char MEMORY_FILE_NAME[] = "ports";

// What the process holds of the mapping. The port list is made on the window's thread and the port
// doctor's worker at once, so it is guarded.
struct State {
    std::mutex mutex;
    std::string root;     // the system's root folder; empty: "/"
    PortMemory memory;    // the last numbers known, used when the file cannot be written
    bool warned = false;  // a set-aside file has been reported
    std::string warning;  // not yet taken
};

State& state() {
    static State s;
    return s;
}

bool isDirectory(const char* path) {
    std::error_code ec;
    return path != nullptr && *path != '\0' && fs::is_directory(path, ec);
}

bool entryExists(const std::string& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// The numbered devices, with the file read before and written after when something new was numbered.
std::vector<NumberedPort> numberedDevices(State& s) {
    const std::string file = portMemoryFile();
    PortMemory memory;
    const MemoryLoad load = file.empty() ? MemoryLoad::Missing : loadPortMemory(file, memory);
    if (load == MemoryLoad::Read)
        s.memory = memory;  // another program (a --forget) may have changed it
    if (load == MemoryLoad::SetAside && !s.warned) {
        s.warned = true;
        s.warning = "the file of remembered port numbers " + file +
                    " could not be read; it was set aside as " + file + ".bad and the numbers are given anew";
        s.memory = PortMemory{};
    }
    const std::string before = formatPortMemory(s.memory);
    std::vector<NumberedPort> ports = assignPortNumbers(listPortDevices(s.root), s.memory);
    if (!file.empty() && (load != MemoryLoad::Read || formatPortMemory(s.memory) != before))
        savePortMemory(file, s.memory);
    return ports;
}

}  // namespace

namespace detail {

void setSystemRoot(const std::string& root) {
    std::lock_guard lock(state().mutex);
    state().root = root;
    state().memory = PortMemory{};
}

}  // namespace detail

std::string portName(int portNumber) {
    return "COM" + std::to_string(portNumber);
}

std::string portsDirectory() {
    const char* dir = std::getenv(PORTS_DIR_ENV);
    return isDirectory(dir) ? std::string(dir) : std::string();
}

std::string portMemoryFile() {
    const std::string dir = userConfigDirectory();
    return dir.empty() ? std::string() : dir + "/" + MEMORY_FILE_NAME;
}

std::vector<PortInfo> listPorts() {
    std::vector<PortInfo> ports;
    const std::string dir = portsDirectory();
    if (!dir.empty()) {
        // The number is the entry's name, so it stays the same however entries come and go.
        for (int n = 1; n <= MAX_PORT_NUMBER; ++n) {
            const std::string path = dir + "/" + portName(n);
            if (entryExists(path))
                ports.push_back(PortInfo{n, portName(n), path, path, {}, {}, {}});
        }
        return ports;
    }
    State& s = state();
    std::lock_guard lock(s.mutex);
    for (const NumberedPort& p : numberedDevices(s)) {
        const PortDevice& d = p.device;
        ports.push_back(
            PortInfo{p.number, portName(p.number), d.path, d.identity, d.maker, d.model, d.serialNumber});
    }
    return ports;
}

std::string devicePathForPort(int portNumber) {
    if (portNumber < 1 || portNumber > MAX_PORT_NUMBER)
        return {};
    for (const PortInfo& port : listPorts())
        if (port.number == portNumber)
            return port.path;
    return {};
}

ForgetOutcome forgetPortNumber(int portNumber) {
    if (!portsDirectory().empty())
        return ForgetOutcome::PortsDirMode;
    State& s = state();
    std::lock_guard lock(s.mutex);
    const std::string file = portMemoryFile();
    PortMemory memory;
    if (!file.empty() && loadPortMemory(file, memory) == MemoryLoad::Read)
        s.memory = memory;
    if (!s.memory.forget(portNumber))
        return ForgetOutcome::NotRemembered;
    return !file.empty() && savePortMemory(file, s.memory) ? ForgetOutcome::Forgotten
                                                           : ForgetOutcome::NotSaved;
}

std::string takePortMemoryWarning() {
    std::lock_guard lock(state().mutex);
    std::string warning;
    warning.swap(state().warning);
    return warning;
}

void resetPortMapping() {
    std::lock_guard lock(state().mutex);
    state().memory = PortMemory{};
    state().warned = false;
    state().warning.clear();
}

}  // namespace serial
