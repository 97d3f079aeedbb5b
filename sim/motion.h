#pragma once
// The motion model of a simulated axis: when enabled, the axis travels back and forth between `low`
// and `high` at `speed`, and its amplitude and reference-mark status follow its position: `amplitude`
// everywhere except in an optional weak region, and status 1 while the position lies within
// `markHalfWidth` of one of `marks`. Tests use it to check that a signal check finds the weak region
// and the marks where they are.
//
// Time: by default the wall clock moves the axis (as the demo needs). With `secondsPerPositionQuery`
// set, every "?pos" the device answers moves it by that much time instead, so that a test's ticks
// see the same positions however loaded the machine is.
#include <string>
#include <vector>

namespace sim {

struct AxisModel;
struct DeviceModel;

struct AxisMotion {
    bool enabled = false;
    double low = 0.0;     // travel, in the axis's unit
    double high = 100.0;
    double speed = 10.0;  // units per second
    int amplitude = 60;   // percent outside the weak region
    double weakLow = 0.0;   // weak region, when weakHigh > weakLow
    double weakHigh = 0.0;
    int weakAmplitude = 20;
    std::vector<double> marks;   // reference mark positions
    double markHalfWidth = 0.5;  // status 1 within this distance of a mark (the program's --travel sets
                                 // it to MARK_HALF_WIDTH_TICKS of the distance per 100 ms poll)
    double secondsPerPositionQuery = 0.0;  // > 0: a "?pos" moves the axis by this much time
    int direction = 1;  // +1 towards high, -1 towards low (the model's state)
};

// A mark window a little over half the distance travelled between two 10 Hz polls: each pass over a
// mark then shows at least one poll with the status on.
inline constexpr double MARK_HALF_WIDTH_TICKS = 0.6;
inline constexpr double POLL_SECONDS = 0.1;

// Moves every enabled axis on by `seconds` of wall-clock time (ignored for axes moved by queries)
// and sets their amplitude and reference status from their position.
void advanceMotion(DeviceModel& model, double seconds);
// Called with each command line before it is answered: a "?pos" moves the axes that move by query.
void motionBeforeCommand(DeviceModel& model, const std::string& line);

// The program's options, "AXIS:LOW:HIGH:SPEED", "AXIS:FROM:TO:AMPLITUDE" and "AXIS:POSITION" (AXIS is
// x, y or z): travel (enables the motion), weak region, one more reference mark. False when malformed.
bool parseTravelOption(const char* text, DeviceModel& model);
bool parseWeakOption(const char* text, DeviceModel& model);
bool parseMarkOption(const char* text, DeviceModel& model);

}  // namespace sim
