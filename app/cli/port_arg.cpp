/*
 * Sorts the port argument into one of three kinds, tried in order: network address, absolute path,
 * COMn. The result is cleared first and filled only on success, so a refused text leaves it at its
 * defaults.
 */
#include "app/cli/port_arg.h"

#include <cctype>

#include "serial/net_address.h"
#include "serial/ports.h"

namespace cli {

bool parsePortArg(const std::string& text, PortArg& out, std::string& error) {
    out = PortArg{};
    if (serial::isNetworkAddress(text)) {
        serial::NetAddress address;
        std::string why;
        if (!serial::parseNetAddress(text, address, &why)) {
            error = "'" + text + "' is no network port: " + why;
            return false;
        }
        out.name = out.path = serial::addressText(address);
        return true;
    }
    if (!text.empty() && text[0] == '/') {
        out.name = text;
        out.path = text;
        return true;
    }
    // More than three characters are required, so the three letters can be read and at least one
    // character follows them.
    const bool isCom = text.size() > 3 && std::toupper(static_cast<unsigned char>(text[0])) == 'C' &&
                       std::toupper(static_cast<unsigned char>(text[1])) == 'O' &&
                       std::toupper(static_cast<unsigned char>(text[2])) == 'M';
    int number = 0;
    // The length limit also keeps the number at 99 or less, so it cannot overflow however long the
    // argument is.
    bool digits = isCom && text.size() <= 5;  // at most two digits: COM1 .. COM40
    for (std::size_t i = 3; digits && i < text.size(); ++i) {
        digits = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        // A non-digit spoils the number, but it has cleared `digits` too, so the loop ends and the
        // text is refused.
        number = number * 10 + (text[i] - '0');
    }
    // Leading zeros pass, as in COM03 for 3; COM0 fails the lower bound.
    if (!digits || number < 1 || number > serial::MAX_PORT_NUMBER) {
        error = "'" + text + "' is no port: give COM1 to COM" + std::to_string(serial::MAX_PORT_NUMBER) +
                " as in the window (for example COM3), a device path such as /dev/ttyUSB0, or a network port "
                "such as tcp://HOST:4001 or rfc2217://HOST:4001";
        return false;
    }
    out.number = number;
    out.name = serial::portName(number);
    out.path = serial::devicePathForPort(number);
    return true;
}

}  // namespace cli
