#include "device/wire_precision.h"

#include <cstdlib>
#include <cstring>

#include "serial/commands.h"
#include "serial/exchange.h"

namespace device {
namespace {

// The precision of the first "%.N" field of a command format.
int commandDecimals(const char* format) {
    const char* field = std::strstr(format, "%.");
    return field == nullptr ? 6 : static_cast<int>(std::strtol(field + 2, nullptr, 10));
}

}  // namespace

int periodDecimals() {
    static const int decimals = commandDecimals(serial::cmd::ENC_PERIOD);
    return decimals;
}

int offsetDecimals() {
    static const int decimals = commandDecimals(serial::cmd::ORIGIN_OFFSET);
    return decimals;
}

double asSent(double value, int decimals) {
    // Room for any double in fixed notation (309 integer digits, sign, point) and the decimals.
    char text[400] = {};
    double sent = value;
    if (serial::formatCommand(text, sizeof text, "%.*f", decimals, value))
        serial::scanDoubles(text, &sent, 1);
    return sent;
}

}  // namespace device
