#pragma once
// How live values are written as text, shared by the window and the command-line monitor.
#include <cstdint>

namespace device {

inline constexpr int POSITION_TEXT_SIZE = 16;  // 15 characters and NUL
inline constexpr int MAX_DISPLAY_DECIMALS = 6;

// Position with `decimals` decimals (period as separator). A count outside 0..6 is clamped into it;
// a number that would need more than 15 characters is shown as "-------" rather than cut.
void formatPosition(char (&out)[POSITION_TEXT_SIZE], float position, int decimals);

// Amplitude in percent, clamped to 0..100.
int clampAmplitude(int percent);
// "57 %" for the clamped value.
void formatAmplitude(char (&out)[POSITION_TEXT_SIZE], int percent);

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};
inline constexpr Rgb AMPLITUDE_GREEN{50, 205, 50};
inline constexpr Rgb AMPLITUDE_YELLOW{255, 215, 0};
inline constexpr Rgb AMPLITUDE_RED{238, 44, 44};
// Colour band of a clamped amplitude: 40..85 green, 30..39 and 86..95 yellow, the rest red.
Rgb amplitudeColour(int percent);

// "OK" for 0, "Error E%i" otherwise.
void formatDeviceError(char (&out)[32], int code);

}  // namespace device
