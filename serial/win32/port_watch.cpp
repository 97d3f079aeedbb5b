// The watcher of port changes on Windows: not built yet (a device-change notification needs a window
// or a service handle). start() says so, and the callers fall back on what they do without one: the
// window's list stays as made, `monitor --reconnect` lists the ports again at its own pace.
#include "serial/port_watch.h"

namespace serial {

struct PortWatcher::Impl {};

PortWatcher::PortWatcher(std::function<void()>) {}
PortWatcher::~PortWatcher() = default;

bool PortWatcher::start() { return false; }

}  // namespace serial
