#pragma once
// The device's command interpreter (what handleCommand in simulator.h wraps), with the kind of reply
// it gave, so that the line model can apply its faults (a comma as decimal separator concerns
// numbers, not the version text).
#include <string>

#include "sim/simulator.h"

namespace sim {

enum class ReplyKind {
    None,     // a setting, an empty line, or a line the device does not know: nothing is sent
    Text,     // the version text
    Numbers,  // one or three numbers
    Status,   // the answer to "!save"
};

// Replies are printed with these numbers of decimals.
inline constexpr int POSITION_DECIMALS = 6;      // "?pos"
inline constexpr int REAL_SETTING_DECIMALS = 10;  // "?encperiod", "?originoffset"
// The device's command buffer: a longer line is dropped whole, unanswered.
inline constexpr int MAX_COMMAND_CHARS = 63;

inline constexpr char SAVE_REPLY_OK[] = "OK";
inline constexpr char SAVE_REPLY_FAILED[] = "ERROR";  // the state file could not be written

ReplyKind interpretCommand(DeviceModel& model, const std::string& line, std::string& reply, bool& save);

// Millimetres per unit of the "dim" codes 0..5 (um, mm, cm, m, inch, mil); 0 for other codes.
double millimetresPerUnit(int dim);

}  // namespace sim
