#include "serial/ports.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "serial/os_port.h"
#include "serial/port_memory_file.h"
#include "serial/port_numbers.h"

namespace serial {
namespace {

constexpr char MEMORY_FILE_NAME[] = "ports";

// What the process holds of the mapping. The port list is made on the window's thread and the port
// doctor's worker at once, so it is guarded.
struct State {
    std::mutex mutex;
    PortMemory memory;    // the last numbers known, used when the file cannot be written
    bool warned = false;  // a set-aside file has been reported
    std::string warning;  // not yet taken
};

State& state() {
    static State s;
    return s;
}

// The numbered devices, with the file read before and written after when something new was numbered.
// A platform that numbers its ports itself (Windows) keeps its numbers and needs no file.
std::vector<NumberedPort> numberedDevices(State& s, const std::vector<os::SerialDevice>& found) {
    std::vector<NumberedPort> ports;
    std::vector<PortDevice> devices;
    for (const os::SerialDevice& d : found) {
        const PortDevice device{d.path, d.identity.empty() ? "dev/" + d.name : d.identity, d.maker, d.model,
                                d.serialNumber};
        if (d.number != 0)
            ports.push_back({d.number, device});
        else
            devices.push_back(device);
    }
    if (devices.empty())
        return ports;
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
    for (NumberedPort& p : assignPortNumbers(devices, s.memory)) ports.push_back(std::move(p));
    if (!file.empty() && (load != MemoryLoad::Read || formatPortMemory(s.memory) != before))
        savePortMemory(file, s.memory);
    std::sort(ports.begin(), ports.end(), [](const NumberedPort& a, const NumberedPort& b) { return a.number < b.number; });
    return ports;
}

// The remembered numbers as the file has them now (another program, a --forget, may have changed it);
// the numbers known before when it cannot be read. Under the state's lock.
void refreshMemory(State& s) {
    const std::string file = portMemoryFile();
    PortMemory memory;
    if (!file.empty() && loadPortMemory(file, memory) == MemoryLoad::Read)
        s.memory = memory;
}

}  // namespace

std::string portName(int portNumber) {
    return "COM" + std::to_string(portNumber);
}

std::string portsDirectory() {
    const char* dir = std::getenv(PORTS_DIR_ENV);
    return dir != nullptr && *dir != '\0' && os::isDirectory(dir) ? std::string(dir) : std::string();
}

std::string portMemoryFile() {
    const std::string dir = os::userConfigDirectory();
    return dir.empty() ? std::string() : dir + "/" + MEMORY_FILE_NAME;
}

std::vector<PortInfo> listPorts() {
    std::vector<PortInfo> ports;
    const std::string dir = portsDirectory();
    if (!dir.empty()) {
        // The number is the entry's name, so it stays the same however entries come and go.
        for (int n = 1; n <= MAX_PORT_NUMBER; ++n) {
            const std::string path = dir + "/" + portName(n);
            if (os::pathExists(path))
                ports.push_back(PortInfo{n, portName(n), path, path, {}, {}, {}});
        }
        return ports;
    }
    const std::vector<os::SerialDevice> found = os::listSerialDevices();
    State& s = state();
    std::lock_guard lock(s.mutex);
    for (const NumberedPort& p : numberedDevices(s, found)) {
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

std::string portIdentity(int portNumber) {
    for (const PortInfo& port : listPorts())
        if (port.number == portNumber)
            return port.identity;
    if (const std::string dir = portsDirectory(); !dir.empty())
        return dir + "/" + portName(portNumber);
    State& s = state();
    std::lock_guard lock(s.mutex);
    refreshMemory(s);
    for (const PortMemory::Entry& entry : s.memory.entries)
        if (entry.number == portNumber)
            return entry.identity;
    return {};
}

ForgetOutcome forgetPortNumber(int portNumber) {
    if (!portsDirectory().empty())
        return ForgetOutcome::PortsDirMode;
    State& s = state();
    std::lock_guard lock(s.mutex);
    refreshMemory(s);
    if (!s.memory.forget(portNumber))
        return ForgetOutcome::NotRemembered;
    const std::string file = portMemoryFile();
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
