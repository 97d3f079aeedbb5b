#pragma once
// Amplitude over position for one axis, in a fixed number of bins over the travel seen so far: per bin
// the lowest and highest amplitude, and per colour band the lowest and highest position of the samples
// that fell into it. The cost is the same after a minute and after ten hours, so the live plot and the
// band ranges of the report read it without ever walking the raw samples.
//
// The bins cover [low, low + PROFILE_BIN_COUNT * width). A sample outside them doubles the width,
// merging neighbouring bins pairwise, until it fits; min/max merge exactly, so rebinning loses nothing
// the profile keeps. The first sample sits in the middle of bins of INITIAL_BIN_WIDTH.
#include <array>
#include <cstdint>
#include <vector>

#include "device/display.h"

namespace device {

inline constexpr int PROFILE_BIN_COUNT = 512;  // about one bin per pixel column of a plot
// Positions come with at most six decimals; a still axis then shows its jitter over 0.05 units.
inline constexpr double INITIAL_BIN_WIDTH = 1e-4;

struct ProfileBin {
    std::uint32_t count = 0;
    std::uint8_t amplitudeLow = 0;  // clamped percent; valid when count > 0
    std::uint8_t amplitudeHigh = 0;
    // Positions of the samples in each band (index: AmplitudeBand); low > high when the band has none.
    float bandLow[AMPLITUDE_BAND_COUNT] = {1.0f, 1.0f, 1.0f};
    float bandHigh[AMPLITUDE_BAND_COUNT] = {0.0f, 0.0f, 0.0f};

    bool hasBand(AmplitudeBand band) const {
        return bandLow[static_cast<int>(band)] <= bandHigh[static_cast<int>(band)];
    }
};

struct PositionRange {
    double low;
    double high;
};

class AmplitudeProfile {
  public:
    // `position` must be finite; `percent` is clamped to 0..100.
    void add(float position, int percent);

    bool empty() const { return m_empty; }
    double low() const { return m_low; }  // left edge of bin 0
    double binWidth() const { return m_width; }
    double binCentre(int bin) const { return m_low + (bin + 0.5) * m_width; }
    const std::array<ProfileBin, PROFILE_BIN_COUNT>& bins() const { return m_bins; }
    // Changes whenever what a plot shows changes: a bin's first sample, its lowest or highest
    // amplitude, a rebinning. Band positions alone do not count.
    std::uint64_t plotVersion() const { return m_plotVersion; }

    // The position ranges whose samples fell into `band`: runs of bins holding the band, with empty bins
    // (travel passed over between two samples) not breaking a run, from the band's lowest position in
    // the run's first bin to its highest in the last.
    std::vector<PositionRange> bandRanges(AmplitudeBand band) const;

  private:
    void growToCover(double position);
    void mergeInto(ProfileBin& into, const ProfileBin& from) const;

    std::array<ProfileBin, PROFILE_BIN_COUNT> m_bins{};
    double m_low = 0.0;
    double m_width = INITIAL_BIN_WIDTH;
    bool m_empty = true;
    std::uint64_t m_plotVersion = 0;
};

}  // namespace device
