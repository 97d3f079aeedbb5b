// Identification and the commands that need no reply.
#include "device/session.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "serial/commands.h"
#include "serial/exchange.h"

namespace device {

int portNumberFromItemText(const char* text) {
    if (text == nullptr || std::strstr(text, "COM") == nullptr)
        return 0;
    // The item texts are "COMn": the number follows the first three characters of the text.
    errno = 0;
    const long value = std::strtol(text + 3, nullptr, 10);
    // A number beyond int is no port number either; callers reject anything below 1.
    if (errno == ERANGE || value > INT_MAX || value < INT_MIN)
        return 0;
    return static_cast<int>(value);
}

bool openWithRetries(serial::SerialPort& port, int portNumber) {
    for (int attempt = 0; attempt < CONNECT_ATTEMPTS; ++attempt)
        if (port.Open(portNumber))
            return true;
    return false;
}

IdentifyResult IdentifyDevice(serial::SerialPort& port) {
    IdentifyResult result;
    char command[serial::cmd::BUFFER_SIZE] = {};
    if (!serial::formatCommand(command, sizeof command, "%s", serial::cmd::IDENTIFY))
        return result;
    // The identification query is the one query that goes out bare: no resynchronisation before it
    // and no leading CR.
    result.replied = serial::query(port, command, result.text);
    result.isPelimorvant = result.replied && std::strstr(result.text, serial::cmd::DEVICE_ID_TEXT) != nullptr;
    return result;
}

void zeroAxis(serial::SerialPort& port, AxisIndex axis) {
    if (axis < 0 || axis >= AXIS_COUNT)
        return;
    char command[serial::cmd::ZERO_BUFFER_SIZE] = {};
    if (serial::formatCommand(command, sizeof command, serial::cmd::ZERO_AXIS, AXIS_LETTER[axis]))
        serial::sendCommand(port, command);
}

void sendActivation(serial::SerialPort& port, DeviceState& state, AxisIndex axis) {
    if (axis < 0 || axis >= AXIS_COUNT)
        return;
    char command[serial::cmd::ENCNUMBER_BUFFER_SIZE] = {};
    if (serial::formatCommand(command, sizeof command, serial::cmd::ENC_NUMBER, axis + 1))
        serial::sendCommand(port, command);
    state.pollPauseTicks = PAUSE_TICKS_AFTER_ACTIVATION;
}

}  // namespace device
