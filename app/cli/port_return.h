#pragma once
// `monitor --reconnect`: waiting for the port of a lost link to come back. The same adapter (the same
// identity; in the PELIMORVANT_PORTS mode the same entry) must first be seen gone and then present
// again; another port never counts.
#include <string>

#include "app/cli/port_arg.h"
#include "app/cli/tick_loop.h"

namespace cli {

// How long a lost port is waited for, as the window waits.
inline constexpr int PORT_RETURN_WAIT_MS = 5 * 60 * 1000;

// A port that came back but does not open or answer yet is tried again after this long (a network
// port: after the growing pauses of device::networkRetryMs).
inline constexpr int PORT_RETRY_MS = 1000;

// Sleeps `ms`; false when a stop was requested meanwhile.
bool pauseUnlessStopped(const StopSignals& signals, int ms);

// The identity of the port a command names; empty when it is not in the port list.
std::string portIdentity(const PortArg& port);

// Sleeps until the port of `identity` has gone and come back, then sets `port` to it (its number may
// be another one if it was forgotten meanwhile). False when `waitMs` passed or a stop was requested.
// Woken by the platform's notifications of port changes, not by looking at the ports over and over.
bool waitForPortReturn(const std::string& identity, const StopSignals& signals, int waitMs, PortArg& port);

}  // namespace cli
