#include "app/cli/port_return.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "device/port_list.h"
#include "serial/net_address.h"

namespace cli {
namespace {

// The longest a Ctrl-C waits to be noticed: the signal handler only sets a flag.
constexpr auto STOP_CHECK = std::chrono::milliseconds(100);

}  // namespace

bool pauseUnlessStopped(const StopSignals& signals, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!signals.stopRequested() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            STOP_CHECK, end - std::chrono::steady_clock::now()));
    return !signals.stopRequested();
}

std::string portIdentity(const PortArg& port) {
    if (serial::isNetworkAddress(port.path))
        return port.path;  // a network port is its address, with or without a number
    for (const device::PortEntry& entry : device::EnumerateComPorts())
        if ((port.number > 0 && entry.number == port.number) || (port.number == 0 && entry.path == port.path))
            return entry.identity;
    return {};
}

bool waitForPortReturn(const std::string& identity, const StopSignals& signals, int waitMs, PortArg& port) {
    // A network port cannot be seen going and coming back: whether its server is back shows only by
    // connecting, which the caller tries after the pauses of device::networkRetryMs.
    if (serial::isNetworkAddress(identity))
        return pauseUnlessStopped(signals, device::networkRetryMs(0));
    std::mutex mutex;
    std::condition_variable changed;
    bool pending = true;  // look once at the start
    device::PortWatcher watcher([&] {
        std::lock_guard lock(mutex);
        pending = true;
        changed.notify_all();
    });
    const bool watching = watcher.start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    bool sawItGone = false;
    for (;;) {
        {
            std::unique_lock lock(mutex);
            while (!pending) {
                if (signals.stopRequested() || std::chrono::steady_clock::now() >= deadline)
                    return false;
                // Without notifications the ports are looked at on this period instead.
                changed.wait_for(lock, STOP_CHECK);
                if (!watching)
                    pending = true;
            }
            pending = false;
        }
        const std::vector<device::PortEntry> ports = device::EnumerateComPorts();
        const device::PortEntry* entry = device::findByIdentity(ports, identity);
        if (entry == nullptr) {
            sawItGone = true;
        } else if (sawItGone) {
            port.number = port.number > 0 ? entry->number : 0;
            port.name = port.number > 0 ? entry->name : port.name;
            port.path = entry->path;
            return true;
        }
    }
}

}  // namespace cli
