#pragma once
// The messages and exit codes of what a device session reports, for the port the user named. The
// session itself (opening, identifying, every command sequence) is device::Session.
#include <ostream>

#include "app/cli/exit_codes.h"
#include "app/cli/port_arg.h"
#include "device/session.h"

namespace cli {

// COMn goes through the same attempts as the window's connection; a path the user typed is opened once.
device::ConnectResult connectTo(device::Session& session, const PortArg& port);

// OK when the port opened; otherwise the cause on `err` and its exit code.
ExitCode reportOpen(const device::ConnectResult& result, const PortArg& port, std::ostream& err);
// OK when a Pelimorvant 3D answered on the open port; otherwise the cause on `err` and its exit code.
ExitCode reportIdentify(const device::ConnectResult& result, const PortArg& port, std::ostream& err);
// Both, for the commands that need a Pelimorvant 3D.
ExitCode reportConnect(const device::ConnectResult& result, const PortArg& port, std::ostream& err);

// LINK_LOST with a message when the line has hung up; OK otherwise.
ExitCode reportLinkLost(bool linkLost, const PortArg& port, std::ostream& err);

}  // namespace cli
