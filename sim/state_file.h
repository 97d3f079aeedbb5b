#pragma once
// The device's stored settings: what "!save" keeps across a restart. A text file of "key value" lines:
//
//   encnumber 3
//   resolution 3
//   x.enctype 3        (and x.encdir, x.dim, x.encperiod, x.originoffset, x.originsw, x.originref;
//   y.enctype 3         the same for y and z)
//
// Lines starting with '#' and blank lines are skipped; an unknown key or a value that does not parse
// leaves that setting as it was. Reals are written in the shortest form that reads back exactly.
// Positions, statuses, amplitudes, the error code and the version are not settings and are not stored.
#include <string>

#include "sim/simulator.h"

namespace sim {

enum class StateLoad {
    Loaded,
    Missing,     // no such file: the defaults stay (the first "!save" creates it)
    Unreadable,  // exists but cannot be read: the defaults stay
};

std::string stateText(const DeviceModel& model);
// Applies every line it understands; returns the number of settings taken.
int applyStateText(const std::string& text, DeviceModel& model);

StateLoad loadState(const std::string& path, DeviceModel& model);
// Writes a temporary file beside `path` and renames it over `path`, so that a crash or a full disk
// never leaves a half-written state behind. False when the file could not be written.
bool saveState(const std::string& path, const DeviceModel& model);

}  // namespace sim
