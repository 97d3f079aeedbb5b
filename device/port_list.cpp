#include "device/port_list.h"

#include <algorithm>

#include "serial/port_devices.h"

namespace device {
const char* probeText(PortProbe probe) {
    switch (probe) {
        case PortProbe::Busy:
            return "held by another program";
        case PortProbe::Denied:
            return "permission denied";
        case PortProbe::Failed:
            return "cannot be examined";
        case PortProbe::Present:
            break;
    }
    return "";
}

std::vector<PortEntry> EnumerateComPorts() {
    std::vector<PortEntry> entries;
    for (const serial::PortInfo& port : serial::listPorts()) {
        PortProbe probe = PortProbe::Present;
        switch (serial::checkPort(port.path)) {
            case serial::PortPresence::Absent:
                continue;
            case serial::PortPresence::Present:
                break;
            case serial::PortPresence::Busy:
                probe = PortProbe::Busy;
                break;
            case serial::PortPresence::Denied:
                probe = PortProbe::Denied;
                break;
            case serial::PortPresence::Failed:
                probe = PortProbe::Failed;
                break;
        }
        entries.push_back({port.number, port.name, port.path, probe, port.identity, port.maker, port.model,
                           port.serialNumber});
    }
    // The window's list keeps its items sorted as text: COM1, COM10, ..., COM19, COM2.
    std::sort(entries.begin(), entries.end(),
              [](const PortEntry& a, const PortEntry& b) { return a.name < b.name; });
    return entries;
}

std::string adapterText(const PortEntry& port) {
    std::string what = port.maker;
    if (!port.model.empty())
        what += (what.empty() ? "" : " ") + port.model;
    if (!port.serialNumber.empty())
        what += (what.empty() ? "serial " : ", serial ") + port.serialNumber;
    return what;
}

const PortEntry* findByIdentity(const std::vector<PortEntry>& ports, const std::string& identity) {
    for (const PortEntry& port : ports)
        if (!identity.empty() && port.identity == identity)
            return &port;
    return nullptr;
}

}  // namespace device
