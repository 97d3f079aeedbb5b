#pragma once
// The one wait of the Linux side: poll() on a descriptor beside the waker's eventfd, shared by the tty
// (port.cpp) and the sockets of network ports (net_socket.cpp).
#include "serial/os_port.h"

namespace serial::os::detail {

// Waits until `fd` reports one of `events` (or a hang-up or error), at most timeoutMs (0: just look),
// or until `waker` (when given) is raised. A wait interrupted by a signal goes on with the time that
// remains. Returns poll()'s result: 0 when the time ran out, < 0 on a lasting failure; `revents` are
// the descriptor's, `woken` tells the waker was raised.
int pollWithWaker(int fd, short events, int timeoutMs, Waker* waker, short& revents, bool& woken);

// The waker's eventfd.
int wakerDescriptor(Waker& waker);

}  // namespace serial::os::detail
