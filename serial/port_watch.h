#pragma once
// Tells when the system's serial ports may have changed (an adapter plugged in or pulled, an entry of
// the PELIMORVANT_PORTS directory made or removed), from the platform's own notifications: nothing is
// polled and no port is opened. One implementation per platform (serial/linux/ on Linux: inotify on
// /dev and /dev/serial/by-id, or on the PELIMORVANT_PORTS directory).
//
// The watcher runs a thread of its own; `onChange` is called on it, once a burst of changes has been
// quiet for PORT_CHANGE_SETTLE_MS (a plug-in creates the node first and udev's links a moment later),
// and at most PORT_CHANGE_MAX_DELAY_MS after the first change of the burst, so that whoever lists the
// ports again does so within a second of the change. It must not block; typically it posts an event.
#include <functional>
#include <memory>

namespace serial {

inline constexpr int PORT_CHANGE_SETTLE_MS = 100;
inline constexpr int PORT_CHANGE_MAX_DELAY_MS = 400;

class PortWatcher {
  public:
    explicit PortWatcher(std::function<void()> onChange);
    ~PortWatcher();  // stops the thread; no call of onChange is running or follows
    PortWatcher(const PortWatcher&) = delete;
    PortWatcher& operator=(const PortWatcher&) = delete;

    // Starts watching (the PELIMORVANT_PORTS mode is decided now). False when the platform offers no
    // notifications here: the ports are then seen only when listed.
    bool start();

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace serial
