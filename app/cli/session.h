#pragma once
// Opening the port a command names and making sure a Pelimorvant 3D answers on it, with the messages
// and exit codes of every way that can fail.
#include <ostream>
#include <string>

#include "app/cli/exit_codes.h"
#include "app/cli/port_arg.h"
#include "device/session.h"
#include "serial/serial_port.h"

namespace cli {

class Session {
  public:
    // Opens the port. On failure writes the cause to `err` and returns its exit code.
    ExitCode open(const PortArg& port, std::ostream& err);
    // Asks the device who it is. On failure writes the cause to `err` and returns its exit code; the
    // reply (when one came) is in `identity` either way.
    ExitCode identify(std::ostream& err, device::IdentifyResult& identity);
    // Both, for the commands that need a Pelimorvant 3D.
    ExitCode connect(const PortArg& port, std::ostream& err);

    // LINK_LOST with a message when the line has hung up; OK otherwise.
    ExitCode checkLink(std::ostream& err) const;

    serial::SerialPort& port() { return m_port; }
    const PortArg& portArg() const { return m_arg; }

  private:
    serial::SerialPort m_port;
    PortArg m_arg;
};

}  // namespace cli
