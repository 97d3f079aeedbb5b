#pragma once
// A simulated axis for the signal check tests: it moves 5 units at every position query (one per
// polling tick, whatever the machine's load), from 0 up to 100 and back, with reference marks at 25
// and 75 (status 1 within 6 units: three ticks see each pass, so a tick whose reply came too late for
// the poll's wait loses no mark) and, when asked, a weak region.
// Tick k of a check (k = 1, 2, ...) therefore reads position 5k up to 100, then 200 - 5k.
#include "device/settings.h"
#include "sim/simulator.h"

namespace testsupport {

inline constexpr double TRAVEL_STEP = 5.0;
inline constexpr double TRAVEL_HIGH = 100.0;
inline constexpr double MARK_A = 25.0;
inline constexpr double MARK_B = 75.0;
inline constexpr double WEAK_LOW = 40.0;
inline constexpr double WEAK_HIGH = 60.0;
inline constexpr int GOOD_AMPLITUDE = 60;
// A tick left out (a reply later than the poll's wait, on a loaded machine) moves a range's end or a
// mark's centre by up to one step.
inline constexpr double STEP_TOLERANCE = TRAVEL_STEP;
// Ticks for one pass up and one back down.
inline constexpr int ROUND_TRIP_TICKS = 40;

inline void travel(sim::DeviceModel& model, device::AxisIndex axis, int weakAmplitude = -1) {
    sim::AxisModel& a = model.axis[axis];
    a.position = 0.0;
    a.velocity = 0.0;
    sim::AxisMotion& m = a.motion;
    m.enabled = true;
    m.low = 0.0;
    m.high = TRAVEL_HIGH;
    m.speed = TRAVEL_STEP * 10.0;
    m.secondsPerPositionQuery = 0.1;
    m.amplitude = GOOD_AMPLITUDE;
    m.marks = {MARK_A, MARK_B};
    m.markHalfWidth = 6.0;
    if (weakAmplitude >= 0) {
        m.weakLow = WEAK_LOW;
        m.weakHigh = WEAK_HIGH;
        m.weakAmplitude = weakAmplitude;
    }
}

}  // namespace testsupport
