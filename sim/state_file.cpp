/*
 * Turns the settings of a DeviceModel into text and back, and moves that text to and from disk.
 * Saving builds the whole text in memory, writes it to a temporary file and renames that into
 * place. Loading reads the whole file first, then applies it line by line to the caller's model,
 * so settings the file does not give keep their values. Both directions walk the same two key
 * tables, which keeps the names written and the names accepted in step.
 */
#include "sim/state_file.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>

#include <sys/stat.h>

#include "sim/number_text.h"

namespace sim {
namespace {

constexpr char AXIS_LETTERS[] = "xyz";

// Pairs a key with a pointer to member, so one table row serves all three axes for reading and
// writing.
struct AxisIntKey {
    const char* name;
    int AxisModel::*field;
};
struct AxisRealKey {
    const char* name;
    double AxisModel::*field;
};

constexpr AxisIntKey AXIS_INT_KEYS[] = {
    {"enctype", &AxisModel::encType},   {"encdir", &AxisModel::encDir},       {"dim", &AxisModel::dim},
    {"originsw", &AxisModel::originSw}, {"originref", &AxisModel::originRef},
};
constexpr AxisRealKey AXIS_REAL_KEYS[] = {
    {"encperiod", &AxisModel::encPeriod},
    {"originoffset", &AxisModel::originOffset},
};

// Axis 1 with "dim" gives "y.dim". The axis must be 0 to 2, as the index is not checked.
std::string axisKey(int axis, const char* name) {
    return std::string(1, AXIS_LETTERS[axis]) + '.' + name;
}

bool applyLine(std::string_view key, std::string_view value, DeviceModel& model) {
    if (key == "encnumber") return parseInt(value, model.encNumber);
    if (key == "resolution") return parseInt(value, model.resolution);
    for (int a = 0; a < 3; ++a) {
        for (const AxisIntKey& k : AXIS_INT_KEYS)
            if (key == axisKey(a, k.name)) return parseInt(value, model.axis[a].*k.field);
        for (const AxisRealKey& k : AXIS_REAL_KEYS)
            if (key == axisKey(a, k.name)) return parseReal(value, model.axis[a].*k.field);
    }
    return false;
}

// Carriage returns are dropped at the end only, which lets files with CRLF line ends parse.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::string stateText(const DeviceModel& model) {
    std::string text = "# Pelimorvant 3D simulator: stored settings\n";
    text += "encnumber " + formatInt(model.encNumber) + '\n';
    text += "resolution " + formatInt(model.resolution) + '\n';
    for (int a = 0; a < 3; ++a) {
        for (const AxisIntKey& k : AXIS_INT_KEYS)
            text += axisKey(a, k.name) + ' ' + formatInt(model.axis[a].*k.field) + '\n';
        for (const AxisRealKey& k : AXIS_REAL_KEYS)
            text += axisKey(a, k.name) + ' ' + formatExact(model.axis[a].*k.field) + '\n';
    }
    return text;
}

int applyStateText(const std::string& text, DeviceModel& model) {
    int taken = 0;
    std::istringstream lines(text);
    std::string raw;
    while (std::getline(lines, raw)) {
        const std::string_view line = trim(raw);
        if (line.empty() || line.front() == '#') continue;
        // The line is already trimmed, so the key before the first blank is never empty: "x.dim \t
        // 4" splits into "x.dim" and "4".
        const auto space = line.find_first_of(" \t");
        if (space == std::string_view::npos) continue;
        if (applyLine(line.substr(0, space), trim(line.substr(space + 1)), model)) ++taken;
    }
    return taken;
}

StateLoad loadState(const std::string& path, DeviceModel& model) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errno == ENOENT ? StateLoad::Missing : StateLoad::Unreadable;
    // Opening a FIFO could block, and a directory has no text to read.
    if (!S_ISREG(info.st_mode)) return StateLoad::Unreadable;
    std::ifstream in(path, std::ios::binary);
    if (!in) return StateLoad::Unreadable;
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) return StateLoad::Unreadable;
    // The count is ignored: a file with no usable line still counts as Loaded.
    applyStateText(content.str(), model);
    return StateLoad::Loaded;
}

bool saveState(const std::string& path, const DeviceModel& model) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << stateText(model);
        // Pushes buffered text out now, so that a write error shows in the check below. The
        // enclosing block then closes the file before the rename.
        out.flush();
        if (!out) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace sim
