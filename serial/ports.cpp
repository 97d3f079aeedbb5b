#include "serial/ports.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "serial/net_address.h"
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
    const std::string file = portMemoryFile();
    PortMemory memory;
    const MemoryLoad load = file.empty() ? MemoryLoad::Missing : loadPortMemory(file, memory);
    if (load == MemoryLoad::Read)
        s.memory = memory;  // another program (a --forget, an --add) may have changed it
    if (load == MemoryLoad::SetAside && !s.warned) {
        s.warned = true;
        s.warning = "the file of remembered port numbers " + file +
                    " could not be read; it was set aside as " + file + ".bad and the numbers are given anew";
        s.memory = PortMemory{};
    }
    // A remembered network port is always there (whether its server answers shows when it is opened),
    // so no new device takes its number; a number the platform gives one of its own ports stays that
    // port's.
    for (const PortMemory::Entry& e : s.memory.entries) {
        const bool systemHasIt = std::any_of(ports.begin(), ports.end(),
                                             [&](const NumberedPort& p) { return p.number == e.number; });
        if (isNetworkAddress(e.identity) && !systemHasIt)
            devices.push_back(PortDevice{e.identity, e.identity, {}, {}, {}});
    }
    if (devices.empty())
        return ports;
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
            std::error_code ec;
            const std::string target = std::filesystem::read_symlink(path, ec).string();
            if (!ec && isNetworkAddress(target))
                ports.push_back(PortInfo{n, portName(n), target, target, {}, {}, {}});
            else if (os::pathExists(path))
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

AddResult addNetworkPort(int portNumber, const std::string& address) {
    NetAddress parsed;
    std::string why;
    if (!parseNetAddress(address, parsed, &why))
        return AddResult{AddOutcome::InvalidAddress, 0, why};
    if (!portsDirectory().empty())
        return AddResult{AddOutcome::PortsDirMode, 0, {}};
    const std::string identity = addressText(parsed);
    // The platform's own numbers (Windows' COMn) cannot be given away.
    for (const os::SerialDevice& d : os::listSerialDevices()) {
        if (d.number == portNumber)
            return AddResult{AddOutcome::NumberTaken, 0, d.path};
    }
    State& s = state();
    std::lock_guard lock(s.mutex);
    refreshMemory(s);
    const std::string file = portMemoryFile();
    if (const int known = s.memory.numberOf(identity); known == portNumber)
        return AddResult{AddOutcome::Added, portNumber, {}};
    else if (known != 0)
        return AddResult{AddOutcome::AlreadyNumbered, known, {}};
    for (const PortMemory::Entry& e : s.memory.entries) {
        if (e.number == portNumber)
            return AddResult{AddOutcome::NumberTaken, 0, e.identity};
    }
    s.memory.entries.push_back({portNumber, identity});
    std::sort(s.memory.entries.begin(), s.memory.entries.end(),
              [](const PortMemory::Entry& a, const PortMemory::Entry& b) { return a.number < b.number; });
    if (file.empty() || !savePortMemory(file, s.memory))
        return AddResult{AddOutcome::NotSaved, portNumber, {}};
    return AddResult{AddOutcome::Added, portNumber, {}};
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
