/*
 * Moves the enabled axes of a device model and derives their amplitude and reference status from
 * the new position. Time comes in by one of two ways: advanceMotion() passes on elapsed seconds,
 * motionBeforeCommand() a fixed step for each position query, and secondsPerPositionQuery decides
 * which of them moves an axis. Both call move() and then follow(), in that order, as follow()
 * reads the position. The option parsers fill the same AxisMotion fields that these two use.
 */
#include "sim/motion.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "sim/number_text.h"
#include "sim/simulator.h"

namespace sim {
namespace {

constexpr std::string_view POSITION_QUERY = "?pos";

// Moves back and forth between low and high, turning at either end.
void move(AxisModel& axis, double seconds) {
    AxisMotion& m = axis.motion;
    const double span = m.high - m.low;
    if (span <= 0.0 || m.speed <= 0.0 || seconds <= 0.0) {
        // std::clamp requires its bounds in order; min and max provide that even if low lies above
        // high.
        axis.position = std::clamp(axis.position, std::min(m.low, m.high), std::max(m.low, m.high));
        return;
    }
    double position = std::clamp(axis.position, m.low, m.high);
    // A round trip of 2 * span ends at the same place in the same direction, so whole trips are
    // dropped and the loop stays short. From 90 upwards between 0 and 100, a distance of 30 uses
    // 10 to reach 100, turns, and ends at 80.
    double distance = std::fmod(m.speed * seconds, 2.0 * span);
    while (distance > 0.0) {
        const double room = m.direction > 0 ? m.high - position : position - m.low;
        if (distance < room) {
            position += m.direction * distance;
            break;
        }
        position = m.direction > 0 ? m.high : m.low;
        distance -= room;
        m.direction = -m.direction;
    }
    axis.position = position;
}

void follow(AxisModel& axis) {
    const AxisMotion& m = axis.motion;
    // Both ends belong to the weak region. The defaults, 0 and 0, fail the first test and mean no
    // region.
    const bool weak = m.weakHigh > m.weakLow && axis.position >= m.weakLow && axis.position <= m.weakHigh;
    axis.amplitude = weak ? m.weakAmplitude : m.amplitude;
    axis.encRefStatus = std::any_of(m.marks.begin(), m.marks.end(),
                                    [&](double mark) { return std::abs(axis.position - mark) <= m.markHalfWidth; })
                            ? 1
                            : 0;
}

// "x:1:2:3" -> axis 0 and the numbers; false unless exactly `count` numbers follow.
bool splitOption(std::string_view text, int& axis, double* numbers, int count) {
    if (text.size() < 2 || text[1] != ':')
        return false;
    const auto at = std::string_view("xyz").find(text[0]);
    if (at == std::string_view::npos)
        return false;
    axis = static_cast<int>(at);
    text.remove_prefix(2);
    for (int i = 0; i < count; ++i) {
        const std::size_t colon = text.find(':');
        const bool last = i == count - 1;
        // Fails on too few and too many numbers alike: of three, "x:1:2" lacks a colon after the
        // 2, and "x:1:2:3:4" has one after the 3.
        if (last != (colon == std::string_view::npos))
            return false;
        if (!parseReal(text.substr(0, colon), numbers[i]))
            return false;
        text.remove_prefix(last ? text.size() : colon + 1);
    }
    return true;
}

// Whole numbers only, so the later cast to int loses nothing: 37.5 is refused.
bool isPercent(double value) {
    return value >= 0.0 && value <= 100.0 && value == std::floor(value);
}

}  // namespace

void advanceMotion(DeviceModel& model, double seconds) {
    for (AxisModel& axis : model.axis) {
        if (!axis.motion.enabled)
            continue;
        if (axis.motion.secondsPerPositionQuery <= 0.0)
            move(axis, seconds);
        // Also runs for axes moved by queries, whose position stays as it is here.
        follow(axis);
    }
}

void motionBeforeCommand(DeviceModel& model, const std::string& line) {
    // Only the word itself: the device ignores blanks around it.
    const auto begin = line.find_first_not_of(' ');
    const auto end = line.find_last_not_of(' ');
    if (begin == std::string::npos || std::string_view(line).substr(begin, end - begin + 1) != POSITION_QUERY)
        return;
    for (AxisModel& axis : model.axis) {
        if (!axis.motion.enabled || axis.motion.secondsPerPositionQuery <= 0.0)
            continue;
        move(axis, axis.motion.secondsPerPositionQuery);
        follow(axis);
    }
}

bool parseTravelOption(const char* text, DeviceModel& model) {
    int axis = 0;
    double n[3];
    if (!splitOption(text, axis, n, 3) || n[1] <= n[0] || n[2] <= 0.0)
        return false;
    AxisMotion& m = model.axis[axis].motion;
    m.enabled = true;
    m.low = n[0];
    m.high = n[1];
    m.speed = n[2];
    // At speed 10 this is 0.6 * 10 * 0.1 = 0.6, so a mark at 50 shows from about 49.4 to 50.6,
    // while a poll interval covers 1 unit.
    m.markHalfWidth = MARK_HALF_WIDTH_TICKS * n[2] * POLL_SECONDS;
    model.axis[axis].velocity = 0.0;
    model.axis[axis].position = n[0];
    return true;
}

bool parseWeakOption(const char* text, DeviceModel& model) {
    int axis = 0;
    double n[3];
    if (!splitOption(text, axis, n, 3) || n[1] <= n[0] || !isPercent(n[2]))
        return false;
    AxisMotion& m = model.axis[axis].motion;
    m.weakLow = n[0];
    m.weakHigh = n[1];
    m.weakAmplitude = static_cast<int>(n[2]);
    return true;
}

bool parseMarkOption(const char* text, DeviceModel& model) {
    int axis = 0;
    double position = 0.0;
    if (!splitOption(text, axis, &position, 1))
        return false;
    // Marks add up, whereas a repeated --weak replaces the region.
    model.axis[axis].motion.marks.push_back(position);
    return true;
}

}  // namespace sim
