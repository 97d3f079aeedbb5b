#pragma once
// Finding the device, identifying it, and the commands that need no reply (zeroing, encoder count).
#include <string>
#include <vector>

#include "device/port_list.h"
#include "device/settings.h"
#include "serial/serial_port.h"

namespace device {

// The port number of a list item's text: the number after "COM" (C decimal conversion of what follows
// the first three characters). 0 when the text holds no "COM" or no number; callers reject < 1.
int portNumberFromItemText(const char* text);

inline constexpr int CONNECT_ATTEMPTS = 5;
// Up to CONNECT_ATTEMPTS calls of Open. True on the first success.
bool openWithRetries(serial::SerialPort& port, int portNumber);

struct IdentifyResult {
    bool replied = false;       // a reply line came; text holds it
    bool isPelimorvant = false; // the reply contains "Pelimorvant 3D" (exact case)
    char text[serial::SerialPort::LINE_BUFFER_SIZE] = {};
};
// "?version\r" (no resynchronisation, no leading CR), one reply.
IdentifyResult IdentifyDevice(serial::SerialPort& port);

// "!pos x 0\r" (no leading CR, no reply read).
void zeroAxis(serial::SerialPort& port, AxisIndex axis);

// Activating an axis: "\r!encnumber n\r" for the axes in use now (n = axis + 1), then a pause of
// PAUSE_TICKS_AFTER_ACTIVATION. The caller reads the settings back without the encoder count.
void sendActivation(serial::SerialPort& port, DeviceState& state, AxisIndex axis);

}  // namespace device
