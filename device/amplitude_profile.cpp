/*
 * Sorts amplitude samples into position bins and reads position ranges back out of them. add
 * centres the bins on the first sample, lets growToCover widen them when a later one falls
 * outside, then updates a single bin. growToCover folds bins together with mergeInto, and
 * bandRanges walks them from low to high position.
 */
#include "device/amplitude_profile.h"

#include <algorithm>
#include <cmath>

namespace device {

namespace {

constexpr double SPAN_BINS = PROFILE_BIN_COUNT;

}  // namespace

void AmplitudeProfile::mergeInto(ProfileBin& into, const ProfileBin& from) const {
    if (from.count == 0)
        return;
    // An empty bin's amplitudeLow is 0, so a minimum taken with it would give a false 0; the other
    // bin is copied whole instead.
    if (into.count == 0) {
        into = from;
        return;
    }
    into.count += from.count;
    into.amplitudeLow = std::min(into.amplitudeLow, from.amplitudeLow);
    into.amplitudeHigh = std::max(into.amplitudeHigh, from.amplitudeHigh);
    for (int b = 0; b < AMPLITUDE_BAND_COUNT; ++b) {
        if (from.bandLow[b] > from.bandHigh[b])
            continue;
        if (into.bandLow[b] > into.bandHigh[b]) {
            into.bandLow[b] = from.bandLow[b];
            into.bandHigh[b] = from.bandHigh[b];
        } else {
            into.bandLow[b] = std::min(into.bandLow[b], from.bandLow[b]);
            into.bandHigh[b] = std::max(into.bandHigh[b], from.bandHigh[b]);
        }
    }
}

void AmplitudeProfile::growToCover(double position) {
    constexpr int HALF = PROFILE_BIN_COUNT / 2;
    // Example: with low 0 and width 0.0001 the bins end at 0.0512. A sample at 0.06 folds bins 0
    // to 511 into 0 to 255 and doubles the width, so they end at 0.1024.
    while (position < m_low || position >= m_low + SPAN_BINS * m_width) {
        std::array<ProfileBin, PROFILE_BIN_COUNT> merged{};
        // Growing to the left puts the old span into the upper half, otherwise into the lower half.
        const bool left = position < m_low;
        const int offset = left ? HALF : 0;
        for (int bin = 0; bin < HALF; ++bin) {
            mergeInto(merged[offset + bin], m_bins[2 * bin]);
            mergeInto(merged[offset + bin], m_bins[2 * bin + 1]);
        }
        // Uses the old width, so it must run before the doubling; the right edge then stays where
        // it was.
        if (left)
            m_low -= SPAN_BINS * m_width;
        m_width *= 2.0;
        m_bins = merged;
    }
    ++m_plotVersion;
}

void AmplitudeProfile::add(float position, int percent) {
    const int value = clampAmplitude(percent);
    const double at = position;
    if (m_empty) {
        m_low = at - SPAN_BINS / 2 * m_width;
        m_empty = false;
    }
    if (at < m_low || at >= m_low + SPAN_BINS * m_width)
        growToCover(at);
    // The clamp catches rounding in the division that could yield 512 for a sample just below the
    // upper edge.
    const int index = std::clamp(static_cast<int>(std::floor((at - m_low) / m_width)), 0, PROFILE_BIN_COUNT - 1);
    ProfileBin& bin = m_bins[index];
    const auto amplitude = static_cast<std::uint8_t>(value);
    if (bin.count == 0) {
        bin.amplitudeLow = bin.amplitudeHigh = amplitude;
        ++m_plotVersion;
    } else if (amplitude < bin.amplitudeLow || amplitude > bin.amplitudeHigh) {
        bin.amplitudeLow = std::min(bin.amplitudeLow, amplitude);
        bin.amplitudeHigh = std::max(bin.amplitudeHigh, amplitude);
        ++m_plotVersion;
    }
    // Counted last, since the test for a bin's first sample needs the old count.
    ++bin.count;
    const int band = static_cast<int>(amplitudeBand(value));
    if (bin.bandLow[band] > bin.bandHigh[band]) {
        bin.bandLow[band] = bin.bandHigh[band] = position;
    } else {
        bin.bandLow[band] = std::min(bin.bandLow[band], position);
        bin.bandHigh[band] = std::max(bin.bandHigh[band], position);
    }
}

std::vector<PositionRange> AmplitudeProfile::bandRanges(AmplitudeBand band) const {
    std::vector<PositionRange> ranges;
    const int b = static_cast<int>(band);
    bool open = false;
    for (const ProfileBin& bin : m_bins) {
        if (bin.count == 0)
            continue;
        // Example: bins green, empty, green, yellow, green give two green ranges, one over the
        // first three bins and one for the last.
        if (!bin.hasBand(band)) {
            open = false;
            continue;
        }
        if (open) {
            // Bins ascend in position, so the latest bin's high is the highest of the run.
            ranges.back().high = bin.bandHigh[b];
        } else {
            ranges.push_back({bin.bandLow[b], bin.bandHigh[b]});
            open = true;
        }
    }
    return ranges;
}

}  // namespace device
