#pragma once
// Reading every setting from the device, and sending (and saving) them. These operations change the
// settings record and report what they received or changed, so that the window can apply exactly the
// control changes that follow from it; they touch no control themselves.
#include <string>

#include "device/settings.h"
#include "serial/serial_port.h"

namespace device {

struct ReadResult {
    bool versionReplied = false;
    char version[serial::SerialPort::LINE_BUFFER_SIZE] = {};
    bool encTypeReplied = false;
    bool encPeriodReplied = false;
    bool encDirReplied = false;
    bool dimReplied = false;
    bool originOffsetReplied = false;
    // Per axis: the switch/reference pair was received and recognised, so originMode was derived from it.
    bool originModeDerived[AXIS_COUNT] = {};
    bool resolutionReplied = false;
    bool encNumberQueried = false;
    bool encNumberReplied = false;  // when queried: the active states are to be applied
    int encNumber = 0;
};

// Resynchronise, then "\r?version\r", the nine settings queries and, when asked, "\r?encnumber\r".
void ReadSettingsFromDevice(serial::SerialPort& port, DeviceState& state, bool queryEncoderCount,
                            ReadResult& out);

// The texts of the period and offset fields at the time of sending. Each must be one number as a whole
// (parseFieldValue); `decimalComma` lets a comma stand for the decimal point too, as users of a German
// interface write it.
struct SendInput {
    std::string periodText[AXIS_COUNT];
    std::string offsetText[AXIS_COUNT];
    bool decimalComma = false;
};

struct SendResult {
    // The field's value was out of range and replaced by the value held before: rewrite the field.
    bool periodRewritten[AXIS_COUNT] = {};
    bool offsetRewritten[AXIS_COUNT] = {};
    // The field's text was no number: the value held before was sent in its place, and the field is
    // to show that value again (rewritten is set too). The text was not sent, not even a part of it.
    bool periodRefused[AXIS_COUNT] = {};
    bool offsetRefused[AXIS_COUNT] = {};
    // A command that would not fit its buffer (values far outside the ranges, kept from the device) is
    // skipped, never sent truncated; the device then keeps what it holds.
    bool periodCommandSkipped = false;
    bool offsetCommandSkipped = false;
    // Commands the line would not take whole within the write bound (output stalled): skipped whole,
    // so the device never executes a cut command; it keeps what it holds for those settings.
    int commandsNotWritten = 0;
    bool saveReplied = false;
    int commandsSent = 0;
};

// Every command of a Send in its fixed order; with `save`, "\r!save\r" and its one reply line.
void SendSettingsToDevice(serial::SerialPort& port, DeviceState& state, const SendInput& input, bool save,
                          SendResult& out);

// A period or offset text as one number: white space around it is ignored, the rest must be a decimal
// number as a whole (a sign, digits with at most one decimal point, an exponent such as "e-3"), read as
// the C library's "%lf" reads it. With `decimalComma` a comma is a decimal point as well. False, and
// `value` untouched, for anything else: nothing, two numbers, a number followed by other text ("12abc",
// "1,5" without decimalComma), "nan", "inf", hexadecimal. A number too large for a double gives an
// infinite value (out of every range).
bool parseFieldValue(const char* text, double& value, bool decimalComma = false);
// The value written back into a period or offset field ("%lf", six decimals).
std::string fieldText(double value);

}  // namespace device
