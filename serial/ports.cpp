#include "serial/ports.h"

#include <cstdlib>
#include <vector>

#include "serial/os_port.h"

namespace serial {
namespace {

struct Mapping {
    bool loaded = false;
    std::string portsDir;                  // PELIMORVANT_PORTS when it names a directory
    std::vector<os::SerialDevice> devices;  // otherwise: the machine's devices, COM1 first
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
    if (dir != nullptr && *dir != '\0' && os::isDirectory(dir)) {
        m.portsDir = dir;
        return m;
    }
    m.devices = os::listSerialDevices();
    return m;
}

}  // namespace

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
        return os::pathExists(path) ? path : std::string();
    }
    // A platform that numbers its ports itself keeps its numbers; otherwise the place in the list
    // is the number.
    for (std::size_t i = 0; i < m.devices.size(); ++i) {
        const int number = m.devices[i].number != 0 ? m.devices[i].number : static_cast<int>(i) + 1;
        if (number == portNumber)
            return m.devices[i].path;
    }
    return {};
}

void resetPortMapping() {
    storedMapping() = Mapping{};
}

}  // namespace serial
