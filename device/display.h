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

// The colour bands of the amplitude, the one table the bar, the signal check and its plot read.
enum class AmplitudeBand : int { Green = 0, Yellow = 1, Red = 2 };
inline constexpr int AMPLITUDE_BAND_COUNT = 3;
struct AmplitudeBandRange {
    int low;   // percent, inclusive
    int high;  // percent, inclusive
    AmplitudeBand band;
};
// Covers 0..100 without gaps, in ascending order.
inline constexpr AmplitudeBandRange AMPLITUDE_BANDS[] = {
    {0, 29, AmplitudeBand::Red},     {30, 39, AmplitudeBand::Yellow}, {40, 85, AmplitudeBand::Green},
    {86, 95, AmplitudeBand::Yellow}, {96, 100, AmplitudeBand::Red},
};
inline constexpr Rgb bandColour(AmplitudeBand band) {
    return band == AmplitudeBand::Green ? AMPLITUDE_GREEN
           : band == AmplitudeBand::Yellow ? AMPLITUDE_YELLOW
                                           : AMPLITUDE_RED;
}
// "green", "yellow", "red": the names in reports.
const char* bandName(AmplitudeBand band);

// Band of an amplitude after clamping it to 0..100.
AmplitudeBand amplitudeBand(int percent);
// Colour band of a clamped amplitude: 40..85 green, 30..39 and 86..95 yellow, the rest red.
Rgb amplitudeColour(int percent);

// "OK" for 0, "Error E%i" otherwise.
void formatDeviceError(char (&out)[32], int code);

}  // namespace device
