#include "device/port_list.h"

#include <algorithm>
#include <iterator>

#include "serial/net_address.h"
#include "serial/os_port.h"

namespace device {
std::vector<PortEntry> EnumerateComPorts() {
    std::vector<PortEntry> entries;
    for (const serial::PortInfo& port : serial::listPorts()) {
        // A port is left out only when there is no device or it is no serial device; busy, denied and
        // otherwise failing ports are listed (choosing one then tells why it does not open).
        // A network port is not looked at: that would mean the network, and its server's turn to say
        // whether the port is free comes only with a connection.
        const serial::OpenError probe = serial::isNetworkAddress(port.path)
                                            ? serial::OpenError::None
                                            : serial::os::lookAtPort(port.path).cause;
        if (probe == serial::OpenError::NoSuchPort || probe == serial::OpenError::NotSerial)
            continue;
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

bool isNetworkPort(const PortEntry& port) {
    return serial::isNetworkAddress(port.path);
}

bool isNetworkPortNumber(int portNumber) {
    return serial::isNetworkAddress(serial::devicePathForPort(portNumber));
}

int networkRetryMs(int failedTries) {
    constexpr int count = static_cast<int>(std::size(NETWORK_RETRY_MS));
    return NETWORK_RETRY_MS[std::clamp(failedTries, 0, count - 1)];
}

const PortEntry* findByIdentity(const std::vector<PortEntry>& ports, const std::string& identity) {
    for (const PortEntry& port : ports)
        if (!identity.empty() && port.identity == identity)
            return &port;
    return nullptr;
}

}  // namespace device
