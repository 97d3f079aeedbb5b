/*
 * Turns the ticks polled while an axis is moved into running figures and a verdict for each
 * checked axis. A tick enters through addTick, which drops an incomplete one; addSample stores the
 * rest and hands each checked axis to addToAxis. That keeps travel, amplitude bands and lamp runs
 * up to date, so summary and marks need no second pass over the samples. Both only read the state
 * and can be called between ticks. Lamp runs become reference marks in clusterLampRuns.
 */
#include "device/signal_check.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace device {

namespace {

// Stops at the 16-bit limits instead of wrapping: 40000 becomes 32767, not a negative amplitude.
std::int16_t saturate16(int value) {
    return static_cast<std::int16_t>(
        std::clamp(value, static_cast<int>(std::numeric_limits<std::int16_t>::min()),
                   static_cast<int>(std::numeric_limits<std::int16_t>::max())));
}

// An index outside the unit table counts as millimetres, so the table is never read past its end.
double millimetresPerUnit(int dim) {
    return dim >= 0 && dim < UNIT_COUNT ? UnitMillimetres[dim] : 1.0;
}

// Works only while the enumerators are numbered from best to worst.
SignalVerdict worse(SignalVerdict a, SignalVerdict b) {
    return static_cast<int>(a) >= static_cast<int>(b) ? a : b;
}

}  // namespace

const char* verdictName(SignalVerdict verdict) {
    switch (verdict) {
        case SignalVerdict::Good:
            return "good";
        case SignalVerdict::Check:
            return "check";
        // Leaves the switch for the return below, so a value outside the enumeration also reads
        // "bad".
        case SignalVerdict::Bad:
            break;
    }
    return "bad";
}

bool axisCheckable(const DeviceSettings& settings, AxisIndex axis) {
    const int type = settings.encType[axis];
    return settings.active[axis] != 0 && (type == ENC_TYPE_MR || type == ENC_TYPE_1VPP);
}

// Bit n stands for axis n: axes 0 and 2 alone give 5.
unsigned checkableAxes(const DeviceSettings& settings) {
    unsigned mask = 0;
    for (int axis = 0; axis < AXIS_COUNT; ++axis) {
        if (axisCheckable(settings, static_cast<AxisIndex>(axis)))
            mask |= 1u << axis;
    }
    return mask;
}

SignalRecorder::SignalRecorder(const SignalCheckSetup& setup) : m_setup(setup) {
    m_setup.axisMask &= (1u << AXIS_COUNT) - 1;
}

SignalRecorder::Outcome SignalRecorder::addTick(const TickResult& tick, std::uint32_t elapsedMs) {
    // A tick without a poll is not counted in m_skipped, unlike an incomplete one further down.
    if (!tick.polled)
        return Outcome::Skipped;
    if (full())
        return Outcome::Full;
    // A missing reply, or a value a short reply did not supply, reads as zero for the display;
    // recorded, those zeros would show as a red amplitude or a lamp going off that the device never
    // reported.
    bool complete = tick.positionsReplied && tick.refStatusReplied && tick.amplitudesReplied;
    SignalSample sample{};
    sample.timeMs = elapsedMs;
    for (int axis = 0; axis < AXIS_COUNT && complete; ++axis) {
        sample.position[axis] = tick.sample.position[axis];
        sample.amplitude[axis] = saturate16(tick.sample.amplitude[axis]);
        if (tick.lampOn[axis])
            sample.lamps |= static_cast<std::uint8_t>(1u << axis);
        // Only checked axes can reject a tick; an unchecked axis is stored with whatever it
        // reported. A position that is not finite must stay out, because a NaN as the first
        // position would stick in the travel limits.
        if (checked(static_cast<AxisIndex>(axis)) &&
            (!std::isfinite(sample.position[axis]) || !tick.positionKnown(axis) || !tick.lampKnown(axis) ||
             !tick.amplitudeKnown(axis)))
            complete = false;
    }
    if (!complete) {
        ++m_skipped;
        return Outcome::Skipped;
    }
    return addSample(sample);
}

SignalRecorder::Outcome SignalRecorder::addSample(const SignalSample& sample) {
    if (full())
        return Outcome::Full;
    m_samples.push_back(sample);
    for (int axis = 0; axis < AXIS_COUNT; ++axis) {
        if (checked(static_cast<AxisIndex>(axis))) {
            addToAxis(m_axis[axis], sample.position[axis], sample.amplitude[axis],
                      (sample.lamps & (1u << axis)) != 0);
        }
    }
    return Outcome::Recorded;
}

void SignalRecorder::addToAxis(AxisState& axis, float position, int amplitude, bool lampOn) {
    const int value = clampAmplitude(amplitude);
    // The first sample sets both ends of each range, so that no starting value passes for a
    // measured one.
    if (axis.count == 0) {
        axis.travelLow = axis.travelHigh = position;
        axis.amplitudeLow = axis.amplitudeHigh = value;
    } else {
        axis.travelLow = std::min<double>(axis.travelLow, position);
        axis.travelHigh = std::max<double>(axis.travelHigh, position);
        axis.amplitudeLow = std::min(axis.amplitudeLow, value);
        axis.amplitudeHigh = std::max(axis.amplitudeHigh, value);
    }
    axis.amplitudeSum += value;
    ++axis.bandSamples[static_cast<int>(amplitudeBand(value))];
    axis.profile.add(position, value);

    // Lamp runs: a run that begins at the first sample began before the check and shows no edge.
    if (lampOn && !axis.lampWasOn) {
        // Must be read before the count is raised at the end, as must lampWasOn and lastPosition,
        // which still describe the previous sample here.
        axis.runCounts = axis.count > 0;
        const float before = axis.count > 0 ? axis.lastPosition : position;
        // The lit range covers positions seen with the lamp on; the hull also takes in the dark
        // sample on either side, between which the real edges lie. Positions 10 off, 12 on, 13 on,
        // 15 off give lit 12 to 13 and hull 10 to 15.
        axis.runs.push_back({position, position, std::min(before, position), std::max(before, position)});
        axis.runOpen = true;
        // Raised when a run opens or closes, not while an open run grows.
        ++axis.runsVersion;
    } else if (lampOn) {
        LampRun& run = axis.runs.back();
        run.low = std::min(run.low, position);
        run.high = std::max(run.high, position);
        run.hullLow = std::min(run.hullLow, position);
        run.hullHigh = std::max(run.hullHigh, position);
    } else if (axis.lampWasOn) {
        LampRun& run = axis.runs.back();
        run.hullLow = std::min(run.hullLow, position);
        run.hullHigh = std::max(run.hullHigh, position);
        axis.runOpen = false;
        // A run without a starting edge stays in the list until it closes, so that the branches
        // above can rely on runs.back().
        if (!axis.runCounts)
            axis.runs.pop_back();
        ++axis.runsVersion;
    }
    axis.lampWasOn = lampOn;
    axis.lastPosition = position;
    ++axis.count;
}

std::vector<ReferenceMark> SignalRecorder::marks(AxisIndex axis) const {
    const AxisState& state = m_axis[axis];
    std::vector<LampRun> runs = state.runs;
    // The open run is the last one in the list. One that counts is kept as it stands, so its mark
    // can still shift while the lamp is on.
    if (state.runOpen && !state.runCounts)
        runs.pop_back();
    return clusterLampRuns(std::move(runs));
}

// Sweeps the runs by the start of their hulls and joins those whose hulls overlap or touch into
// one mark, placed at the mean of their centres. Lit 12 to 13 in hull 10 to 15 and lit 15 to 17 in
// hull 14 to 18 give one mark of two passes at 14.25; a hull starting at 19 begins the next.
std::vector<ReferenceMark> clusterLampRuns(std::vector<LampRun> runs) {
    std::sort(runs.begin(), runs.end(), [](const LampRun& a, const LampRun& b) { return a.hullLow < b.hullLow; });
    std::vector<ReferenceMark> marks;
    double reach = 0.0;  // highest hull end of the current mark
    double centreSum = 0.0;
    for (const LampRun& run : runs) {
        const double centre = (static_cast<double>(run.low) + run.high) / 2.0;
        if (marks.empty() || run.hullLow > reach) {
            if (!marks.empty())
                marks.back().position = centreSum / marks.back().passes;
            // Starts with no passes, since the run that opens the mark is counted below like the
            // others.
            marks.push_back({centre, centre, centre, 0});
            centreSum = 0.0;
            reach = run.hullHigh;
        }
        ReferenceMark& mark = marks.back();
        ++mark.passes;
        centreSum += centre;
        mark.lowest = std::min(mark.lowest, centre);
        mark.highest = std::max(mark.highest, centre);
        // A later run may end inside an earlier one: after hull 10 to 20, hull 12 to 14 must leave
        // the reach at 20.
        reach = std::max<double>(reach, run.hullHigh);
    }
    // The loop settles a mark's position only when the next one begins, so the last is settled
    // here.
    if (!marks.empty())
        marks.back().position = centreSum / marks.back().passes;
    return marks;
}

std::size_t SignalRecorder::memoryBytes() const {
    std::size_t bytes = sizeof *this + m_samples.capacity() * sizeof(SignalSample);
    for (const AxisState& axis : m_axis) bytes += axis.runs.capacity() * sizeof(LampRun);
    return bytes;
}

SignalSummary SignalRecorder::summary() const {
    SignalSummary out;
    out.samples = m_samples.size();
    out.skippedTicks = m_skipped;
    out.ticks = out.samples + out.skippedTicks;
    // The time of the last sample, so samples have to be added in time order.
    out.durationMs = m_samples.empty() ? 0 : m_samples.back().timeMs;
    out.verdict = SignalVerdict::Good;
    bool anyChecked = false;
    for (int index = 0; index < AXIS_COUNT; ++index) {
        const auto axis = static_cast<AxisIndex>(index);
        AxisSummary& s = out.axis[index];
        if (!checked(axis))
            continue;
        anyChecked = true;
        const AxisState& state = m_axis[index];
        s.checked = true;
        s.samples = state.count;
        s.travelLow = state.travelLow;
        s.travelHigh = state.travelHigh;
        // Travel is converted from the axis's display unit before the comparison. An axis without
        // samples has not moved and ends up Bad.
        s.moved = state.count > 0 &&
                  (state.travelHigh - state.travelLow) * millimetresPerUnit(m_setup.dim[index]) >= MIN_TRAVEL_MM;
        s.amplitudeLowest = state.amplitudeLow;
        s.amplitudeHighest = state.amplitudeHigh;
        s.amplitudeMean = state.count > 0 ? static_cast<double>(state.amplitudeSum) / state.count : 0.0;
        for (int band = 0; band < AMPLITUDE_BAND_COUNT; ++band) {
            s.bandSamples[band] = state.bandSamples[band];
            s.bandRanges[band] = state.profile.bandRanges(static_cast<AmplitudeBand>(band));
        }
        s.marks = marks(axis);
        // A single red sample is enough for Bad, and a single yellow one for Check, however many
        // green ones there are.
        if (!s.moved || s.bandSamples[static_cast<int>(AmplitudeBand::Red)] > 0)
            s.verdict = SignalVerdict::Bad;
        else if (s.bandSamples[static_cast<int>(AmplitudeBand::Yellow)] > 0)
            s.verdict = SignalVerdict::Check;
        else
            s.verdict = SignalVerdict::Good;
        out.verdict = worse(out.verdict, s.verdict);
    }
    // With no axis checked the verdict would still be the Good it started with.
    if (!anyChecked)
        out.verdict = SignalVerdict::Bad;
    return out;
}

}  // namespace device
