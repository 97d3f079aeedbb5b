// Sending (and saving) the settings record, and the texts of the period and offset fields.
#include <string_view>

#include "device/settings_io.h"
#include "serial/commands.h"
#include "serial/exchange.h"

namespace device {

namespace {

enum class Sent { Yes, TooLong, NotWritten };

// Formats one settings command into its 64-byte buffer and writes it. A command that does not fit is
// skipped: a truncated command could set the device to a value nobody chose. So is one the line would
// not take whole (output stalled), which is counted in `out`.
template <typename... Args>
Sent sendFormatted(serial::SerialPort& port, SendResult& out, const char* format, Args... args) {
    char command[serial::cmd::BUFFER_SIZE] = {};
    if (!serial::formatCommand(command, sizeof command, format, args...))
        return Sent::TooLong;
    if (!serial::sendCommand(port, command)) {
        out.commandsNotWritten += port.lastWriteSkipped() ? 1 : 0;
        return Sent::NotWritten;
    }
    ++out.commandsSent;
    return Sent::Yes;
}

// Takes a period or offset field into `held`. Text that is not one number (refused), or a value outside
// [min, max], keeps the held value, which is then sent in its place, and asks for the field to be
// rewritten with it.
void takeField(const std::string& text, bool decimalComma, double& held, double min, double max,
               bool& rewritten, bool& refused) {
    double value = held;
    if (!parseFieldValue(text.c_str(), value, decimalComma)) {
        refused = true;
        rewritten = true;
        return;
    }
    if (!(value >= min && value <= max)) {
        rewritten = true;
        return;
    }
    held = value;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Skips the digits at `p`; how many there were.
std::size_t skipDigits(std::string_view text, std::size_t& p) {
    const std::size_t start = p;
    while (p < text.size() && isDigit(text[p])) ++p;
    return p - start;
}

}  // namespace

bool parseFieldValue(const char* text, double& value, bool decimalComma) {
    if (text == nullptr)
        return false;
    std::string_view number(text);
    while (!number.empty() && isSpace(number.front())) number.remove_prefix(1);
    while (!number.empty() && isSpace(number.back())) number.remove_suffix(1);
    // The whole text must be [sign] digits [point digits] [e [sign] digits], with a digit before or
    // after the point. Checked here, not left to the C library, which stops at the first character
    // that does not fit and would take "0,007" as 0 and "12abc" as 12.
    std::size_t p = 0;
    if (p < number.size() && (number[p] == '+' || number[p] == '-'))
        ++p;
    std::size_t digits = skipDigits(number, p);
    std::size_t point = std::string_view::npos;
    if (p < number.size() && (number[p] == '.' || (decimalComma && number[p] == ','))) {
        point = p++;
        digits += skipDigits(number, p);
    }
    if (digits == 0)
        return false;
    if (p < number.size() && (number[p] == 'e' || number[p] == 'E')) {
        ++p;
        if (p < number.size() && (number[p] == '+' || number[p] == '-'))
            ++p;
        if (skipDigits(number, p) == 0)
            return false;
    }
    if (p != number.size())
        return false;
    std::string plain(number);
    if (point != std::string_view::npos)
        plain[point] = '.';  // the C locale's decimal point, whatever the field used
    return serial::scanDoubles(plain.c_str(), &value, 1) == 1;
}

std::string fieldText(double value) {
    // Large enough for "%lf" of any double (309 integer digits, sign, point, six decimals).
    char text[400] = {};
    if (!serial::formatCommand(text, sizeof text, "%lf", value))
        return {};
    return text;
}

void SendSettingsToDevice(serial::SerialPort& port, DeviceState& state, const SendInput& input, bool save,
                          SendResult& out) {
    out = SendResult{};
    DeviceSettings& settings = state.settings;
    state.pollPauseTicks = PAUSE_TICKS_AFTER_SEND;

    sendFormatted(port, out, serial::cmd::ENC_NUMBER, encoderCountForActive(settings.active));

    // A type goes out only where it differs from the type the device was last known to hold.
    for (int axis = 0; axis < AXIS_COUNT; ++axis) {
        if (settings.encType[axis] == settings.deviceEncType[axis])
            continue;
        if (sendFormatted(port, out, serial::cmd::ENC_TYPE, AXIS_LETTER[axis], settings.encType[axis]) ==
            Sent::Yes)
            settings.deviceEncType[axis] = settings.encType[axis];
    }

    for (int axis = 0; axis < AXIS_COUNT; ++axis)
        takeField(input.periodText[axis], input.decimalComma, settings.encPeriod[axis], ENC_PERIOD_MIN_MM,
                  ENC_PERIOD_MAX_MM, out.periodRewritten[axis], out.periodRefused[axis]);
    out.periodCommandSkipped = sendFormatted(port, out, serial::cmd::ENC_PERIOD, settings.encPeriod[0],
                                             settings.encPeriod[1], settings.encPeriod[2]) == Sent::TooLong;

    sendFormatted(port, out, serial::cmd::ENC_DIR, settings.encDir[0], settings.encDir[1],
                  settings.encDir[2]);
    sendFormatted(port, out, serial::cmd::DIM, settings.dim[0], settings.dim[1], settings.dim[2]);

    for (int axis = 0; axis < AXIS_COUNT; ++axis)
        takeField(input.offsetText[axis], input.decimalComma, settings.originOffset[axis],
                  ORIGIN_OFFSET_MIN_MM, ORIGIN_OFFSET_MAX_MM, out.offsetRewritten[axis],
                  out.offsetRefused[axis]);
    out.offsetCommandSkipped =
        sendFormatted(port, out, serial::cmd::ORIGIN_OFFSET, settings.originOffset[0],
                      settings.originOffset[1], settings.originOffset[2]) == Sent::TooLong;

    for (int axis = 0; axis < AXIS_COUNT; ++axis) {
        OriginCommand pair[2];
        if (!originCommandsForMode(settings.originMode[axis], pair))
            continue;
        for (const OriginCommand& command : pair)
            sendFormatted(port, out, command.isSwitch ? serial::cmd::ORIGIN_SW : serial::cmd::ORIGIN_REF,
                          AXIS_LETTER[axis], command.value);
    }

    sendFormatted(port, out, serial::cmd::RESOLUTION, settings.resolution);
    state.displayDecimals = settings.resolution;

    if (save) {
        // The device acknowledges a save with one line once it has stored the settings, which may take
        // a second or two. It is awaited that long and dropped: the read-back that follows must never
        // take it for the reply to its first query, or every later reply would shift by one.
        char reply[serial::SerialPort::LINE_BUFFER_SIZE] = {};
        out.saveReplied = serial::saveQuery(port, serial::cmd::SAVE, reply);
        if (port.lastWriteSkipped())
            ++out.commandsNotWritten;
        else
            ++out.commandsSent;
    }
    state.pollPauseTicks = PAUSE_TICKS_AFTER_SEND;
}

}  // namespace device
