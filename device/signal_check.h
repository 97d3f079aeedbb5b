#pragma once
// The axis signal check: while the technician moves the axes over their travel, every poll tick's
// positions, amplitudes and reference lamps are recorded for the chosen axes; the summary then says
// per axis how far it travelled, how its amplitude went, where it sat in each colour band, where the
// reference lamp came on, and gives a verdict.
//
// Memory: each recorded tick is one 24-byte SignalSample (all three axes), about 0.86 MB per hour at
// 10 Hz; the recorder refuses ticks beyond MAX_SIGNAL_SAMPLES (ten hours) and the caller ends the
// check. The per-axis profile (amplitude_profile.h) and statistics are fixed in size; the lamp runs
// grow by one per pass over a reference mark.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "device/amplitude_profile.h"
#include "device/display.h"
#include "device/poll.h"
#include "device/settings.h"

namespace device {

inline constexpr std::size_t MAX_SIGNAL_SAMPLES = 10u * 3600u * 10u;  // ten hours at 10 Hz
// An axis "did not move" when its travel (highest minus lowest position) stays below this, in mm
// (converted with the axis's unit). Hand jitter and encoder noise stay far below it; a check needs
// the head to pass over many signal periods (0.02 mm to 2 mm) to say anything about the scale.
inline constexpr double MIN_TRAVEL_MM = 1.0;

// One recorded tick. Positions as the device reported them (single precision, as the poll holds them),
// amplitudes as reported (saturated to 16 bits), the lamp of axis i in bit i.
struct SignalSample {
    std::uint32_t timeMs;
    float position[AXIS_COUNT];
    std::int16_t amplitude[AXIS_COUNT];
    std::uint8_t lamps;
};

enum class SignalVerdict : int { Good = 0, Check = 1, Bad = 2 };
// "good", "check", "bad".
const char* verdictName(SignalVerdict verdict);

struct SignalCheckSetup {
    unsigned axisMask = 0;              // bit i: axis i is checked
    int dim[AXIS_COUNT] = {1, 1, 1};    // unit of each axis (UnitList index); unknown ones count as mm
};

// Only axes in use with an analogue encoder report an amplitude.
bool axisCheckable(const DeviceSettings& settings, AxisIndex axis);
unsigned checkableAxes(const DeviceSettings& settings);

// A stretch of recorded ticks with the lamp on: the positions of its samples, and its hull, which adds
// the positions of the lamp-off samples just before and after. The mark's window lies inside the hull.
struct LampRun {
    float low;
    float high;
    float hullLow;
    float hullHigh;
};

// A reference mark: lamp runs whose hulls overlap, at the mean of their centres.
struct ReferenceMark {
    double position;
    double lowest;   // lowest and highest run centre
    double highest;
    int passes;      // number of runs
};

struct AxisSummary {
    bool checked = false;
    std::size_t samples = 0;
    double travelLow = 0.0;
    double travelHigh = 0.0;
    bool moved = false;  // travel of at least MIN_TRAVEL_MM
    int amplitudeLowest = 0;
    int amplitudeHighest = 0;
    double amplitudeMean = 0.0;
    std::size_t bandSamples[AMPLITUDE_BAND_COUNT] = {};
    std::vector<PositionRange> bandRanges[AMPLITUDE_BAND_COUNT];
    std::vector<ReferenceMark> marks;
    SignalVerdict verdict = SignalVerdict::Bad;
};

struct SignalSummary {
    std::size_t ticks = 0;         // polled ticks offered
    std::size_t samples = 0;       // recorded
    std::size_t skippedTicks = 0;  // polled, but a reply was missing
    std::uint32_t durationMs = 0;  // time of the last recorded sample
    AxisSummary axis[AXIS_COUNT];
    SignalVerdict verdict = SignalVerdict::Bad;  // the worst of the checked axes
};

class SignalRecorder {
  public:
    explicit SignalRecorder(const SignalCheckSetup& setup);

    enum class Outcome { Recorded, Skipped, Full };
    // A polled tick is recorded when its position, reference status and amplitude replies all came
    // and the checked axes' positions are finite; a paused tick is ignored (Skipped, not counted).
    // `elapsedMs`: time since the check started.
    Outcome addTick(const TickResult& tick, std::uint32_t elapsedMs);
    // The same for a sample built elsewhere (benchmarks, tests).
    Outcome addSample(const SignalSample& sample);

    const SignalCheckSetup& setup() const { return m_setup; }
    bool checked(AxisIndex axis) const { return (m_setup.axisMask & (1u << axis)) != 0; }
    const std::vector<SignalSample>& samples() const { return m_samples; }
    const AmplitudeProfile& profile(AxisIndex axis) const { return m_axis[axis].profile; }
    std::size_t skippedTicks() const { return m_skipped; }
    bool full() const { return m_samples.size() >= MAX_SIGNAL_SAMPLES; }
    // Travel so far; (0, 0) before the first sample.
    double travelLow(AxisIndex axis) const { return m_axis[axis].travelLow; }
    double travelHigh(AxisIndex axis) const { return m_axis[axis].travelHigh; }
    // The marks seen so far; `version` changes when a lamp run begins or ends.
    std::vector<ReferenceMark> marks(AxisIndex axis) const;
    std::uint64_t marksVersion(AxisIndex axis) const { return m_axis[axis].runsVersion; }
    // Bytes held, for the benchmark.
    std::size_t memoryBytes() const;

    SignalSummary summary() const;

  private:
    struct AxisState {
        AmplitudeProfile profile;
        std::size_t count = 0;
        double travelLow = 0.0;
        double travelHigh = 0.0;
        int amplitudeLow = 0;
        int amplitudeHigh = 0;
        long long amplitudeSum = 0;
        std::size_t bandSamples[AMPLITUDE_BAND_COUNT] = {};
        std::vector<LampRun> runs;
        bool runOpen = false;     // the last run has not ended yet
        bool lampWasOn = false;
        bool runCounts = false;   // the open run began with a rising edge (not at the first sample)
        float lastPosition = 0.0f;
        std::uint64_t runsVersion = 0;
    };
    void addToAxis(AxisState& axis, float position, int amplitude, bool lampOn);

    SignalCheckSetup m_setup;
    std::vector<SignalSample> m_samples;
    AxisState m_axis[AXIS_COUNT];
    std::size_t m_skipped = 0;
};

// The reference marks of a set of lamp runs (exposed for the tests).
std::vector<ReferenceMark> clusterLampRuns(std::vector<LampRun> runs);

}  // namespace device
