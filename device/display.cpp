// Texts and colours of the live display. std::to_chars keeps every number independent of the
// process locale (the window toolkit switches the process to the user's locale).
#include "device/display.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace device {

namespace {

// Shown instead of a position that would not fit its text: a cut number would be a wrong number.
constexpr char POSITION_PLACEHOLDER[] = "-------";

// Writes `text` followed by NUL into out[size]; false when it does not fit.
bool appendText(char*& cursor, char* end, const char* text) {
    const std::size_t length = std::strlen(text);
    if (static_cast<std::size_t>(end - cursor) < length + 1)
        return false;
    std::memcpy(cursor, text, length + 1);
    cursor += length;
    return true;
}

// Writes the integer and a NUL; false when it does not fit.
bool appendInt(char*& cursor, char* end, int value) {
    const auto result = std::to_chars(cursor, end, value);
    if (result.ec != std::errc{} || result.ptr == end)
        return false;
    *result.ptr = '\0';
    cursor = result.ptr;
    return true;
}

}  // namespace

void formatPosition(char (&out)[POSITION_TEXT_SIZE], float position, int decimals) {
    decimals = std::clamp(decimals, 0, MAX_DISPLAY_DECIMALS);
    char* const end = out + POSITION_TEXT_SIZE;
    const auto result =
        std::to_chars(out, end, static_cast<double>(position), std::chars_format::fixed, decimals);
    if (result.ec != std::errc{} || result.ptr == end) {
        std::memcpy(out, POSITION_PLACEHOLDER, sizeof POSITION_PLACEHOLDER);
        return;
    }
    *result.ptr = '\0';
}

int clampAmplitude(int percent) {
    return std::clamp(percent, 0, 100);
}

void formatAmplitude(char (&out)[POSITION_TEXT_SIZE], int percent) {
    char* cursor = out;
    char* const end = out + POSITION_TEXT_SIZE;
    // "100 %" is the longest text; both appends always fit.
    appendInt(cursor, end, clampAmplitude(percent));
    appendText(cursor, end, " %");
}

AmplitudeBand amplitudeBand(int percent) {
    const int value = clampAmplitude(percent);
    for (const AmplitudeBandRange& range : AMPLITUDE_BANDS) {
        if (value >= range.low && value <= range.high)
            return range.band;
    }
    return AmplitudeBand::Red;  // not reached: the table covers 0..100
}

Rgb amplitudeColour(int percent) {
    return bandColour(amplitudeBand(percent));
}

const char* bandName(AmplitudeBand band) {
    switch (band) {
        case AmplitudeBand::Green:
            return "green";
        case AmplitudeBand::Yellow:
            return "yellow";
        case AmplitudeBand::Red:
            break;
    }
    return "red";
}

void formatDeviceError(char (&out)[32], int code) {
    char* cursor = out;
    char* const end = out + sizeof out;
    if (code == 0) {
        appendText(cursor, end, "OK");
        return;
    }
    // "Error E-2147483648" is the longest text; it fits 32 bytes.
    appendText(cursor, end, "Error E");
    appendInt(cursor, end, code);
}

}  // namespace device
