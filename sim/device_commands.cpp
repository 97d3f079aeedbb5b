// The device's vocabulary. It is the device's own table and deliberately not derived from the tool's
// command texts: a command the tool misspells then goes unanswered here, as on the real device.
#include "sim/device_commands.h"

#include <array>
#include <string_view>
#include <vector>

#include "sim/number_text.h"

namespace sim {
namespace {

using Words = std::vector<std::string_view>;

constexpr int AXES = 3;
// A letter's place in this string is its index into the model's axis array, so the order matters:
// "y" is found at 1 and selects axis[1].
constexpr std::string_view AXIS_LETTERS = "xyz";

// The words are views into the caller's line, so they are valid only while that text lives. Runs
// of spaces count as one separator, and only the space separates: a tab stays inside its word.
Words splitWords(std::string_view line) {
    Words words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        const std::size_t begin = i;
        while (i < line.size() && line[i] != ' ') ++i;
        // After trailing spaces the scan stops at the end with begin equal to i; without this test
        // an empty word would be added and upset the argument counts.
        if (i > begin) words.push_back(line.substr(begin, i - begin));
    }
    return words;
}

// Exactly one lower-case letter is accepted; "X" and "xy" both give -1, which the setters treat as
// a malformed line.
int axisOf(std::string_view word) {
    if (word.size() != 1) return -1;
    const auto at = AXIS_LETTERS.find(word[0]);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

std::string intTriple(int x, int y, int z) {
    return formatInt(x) + ' ' + formatInt(y) + ' ' + formatInt(z);
}

// Takes a pointer to an AxisModel member, so one helper serves each integer field and the axis
// order is written in one place.
template <typename Field>
std::string intTriple(const DeviceModel& m, Field field) {
    return intTriple(m.axis[0].*field, m.axis[1].*field, m.axis[2].*field);
}

template <typename Field>
std::string realTriple(const DeviceModel& m, Field field, int decimals) {
    return formatFixed(m.axis[0].*field, decimals) + ' ' + formatFixed(m.axis[1].*field, decimals) + ' ' +
           formatFixed(m.axis[2].*field, decimals);
}

// Queries: the word alone; any argument makes the line unknown.
struct Query {
    std::string_view word;
    ReplyKind kind;
    // A plain function pointer, so the lambdas in the table cannot capture; the const model keeps
    // a query from changing the device.
    std::string (*answer)(const DeviceModel&);
};

const std::array<Query, 15> QUERIES = {{
    {"?version", ReplyKind::Text, [](const DeviceModel& m) { return m.version; }},
    {"?pos", ReplyKind::Numbers,
     [](const DeviceModel& m) { return realTriple(m, &AxisModel::position, POSITION_DECIMALS); }},
    {"?encrefstatusl", ReplyKind::Numbers,
     [](const DeviceModel& m) { return intTriple(m, &AxisModel::encRefStatus); }},
    {"?swrefstatusl", ReplyKind::Numbers,
     [](const DeviceModel& m) { return intTriple(m, &AxisModel::swRefStatus); }},
    {"?encamp", ReplyKind::Numbers, [](const DeviceModel& m) { return intTriple(m, &AxisModel::amplitude); }},
    {"?err", ReplyKind::Numbers, [](const DeviceModel& m) { return formatInt(m.errorCode); }},
    {"?enctype", ReplyKind::Numbers, [](const DeviceModel& m) { return intTriple(m, &AxisModel::encType); }},
    {"?encperiod", ReplyKind::Numbers,
     [](const DeviceModel& m) { return realTriple(m, &AxisModel::encPeriod, REAL_SETTING_DECIMALS); }},
    {"?encdir", ReplyKind::Numbers, [](const DeviceModel& m) { return intTriple(m, &AxisModel::encDir); }},
    {"?dim", ReplyKind::Numbers, [](const DeviceModel& m) { return intTriple(m, &AxisModel::dim); }},
    {"?originoffset", ReplyKind::Numbers,
     [](const DeviceModel& m) { return realTriple(m, &AxisModel::originOffset, REAL_SETTING_DECIMALS); }},
    {"?originsw", ReplyKind::Numbers, [](const DeviceModel& m) { return intTriple(m, &AxisModel::originSw); }},
    {"?originref", ReplyKind::Numbers, [](const DeviceModel& m) { return intTriple(m, &AxisModel::originRef); }},
    {"?resolution", ReplyKind::Numbers, [](const DeviceModel& m) { return formatInt(m.resolution); }},
    {"?encnumber", ReplyKind::Numbers, [](const DeviceModel& m) { return formatInt(m.encNumber); }},
}};

// Settings parse all their arguments before they change anything: a malformed line changes nothing.
bool setAxisInt(DeviceModel& m, const Words& args, int AxisModel::*field) {
    int value = 0;
    // The count is tested before args[0] is touched, and -1 stands for both a wrong count and an
    // unknown letter. "!enctype y 2" gives axis 1 and value 2.
    const int axis = args.size() == 2 ? axisOf(args[0]) : -1;
    if (axis < 0 || !parseInt(args[1], value)) return false;
    m.axis[axis].*field = value;
    return true;
}

// One value per axis, all parsed before any is set.
template <typename T>
bool setTriple(DeviceModel& m, const Words& args, T AxisModel::*field, bool (*parse)(std::string_view, T&)) {
    // Left uninitialised, and read only once all three parses have returned true.
    T values[AXES];
    if (args.size() != AXES) return false;
    for (int a = 0; a < AXES; ++a)
        if (!parse(args[a], values[a])) return false;
    // A separate loop from the parsing: with "!encdir 1 1 foo" the third parse fails while axis 0
    // and 1 still hold their old values.
    for (int a = 0; a < AXES; ++a) m.axis[a].*field = values[a];
    return true;
}

// Parses straight into the field without a local copy, so what a refused number leaves there is up
// to parseInt.
bool setInt(const Words& args, int& field) {
    return args.size() == 1 && parseInt(args[0], field);
}

// "!pos x 0" sets the axis's position (the tool only ever sends 0).
bool setPosition(DeviceModel& m, const Words& args) {
    double value = 0.0;
    const int axis = args.size() == 2 ? axisOf(args[0]) : -1;
    if (axis < 0 || !parseReal(args[1], value)) return false;
    m.axis[axis].position = value;
    return true;
}

// A new unit keeps the physical position: the device reports the same place in the new unit.
bool setDim(DeviceModel& m, const Words& args) {
    // setTriple overwrites the units, so the old ones must be copied first to work out the
    // conversion.
    DeviceModel before = m;
    if (!setTriple(m, args, &AxisModel::dim, parseInt)) return false;
    for (int a = 0; a < AXES; ++a) {
        const double from = millimetresPerUnit(before.axis[a].dim);
        const double to = millimetresPerUnit(m.axis[a].dim);
        // A code without a known length gives 0.0: the new code is still stored, but the numbers
        // stay as they are instead of being divided by zero or wiped. Going from dim 1 to dim 4,
        // position 50.8 becomes 50.8 * 1.0 / 25.4 = 2.
        if (from > 0.0 && to > 0.0 && from != to) {
            m.axis[a].position = before.axis[a].position * from / to;
            m.axis[a].velocity = before.axis[a].velocity * from / to;
        }
    }
    return true;
}

struct Setting {
    std::string_view word;
    bool (*apply)(DeviceModel&, const Words&);
};

// Two argument forms occur here: an axis letter with one value ("!enctype x 1") and one value for
// each axis ("!encdir 1 1 1"). The form belongs to the setter, so swapping setters changes which
// lines are accepted.
const std::array<Setting, 10> SETTINGS = {{
    {"!pos", setPosition},
    {"!encnumber", [](DeviceModel& m, const Words& a) { return setInt(a, m.encNumber); }},
    {"!enctype", [](DeviceModel& m, const Words& a) { return setAxisInt(m, a, &AxisModel::encType); }},
    {"!encperiod",
     [](DeviceModel& m, const Words& a) { return setTriple(m, a, &AxisModel::encPeriod, parseReal); }},
    {"!encdir", [](DeviceModel& m, const Words& a) { return setTriple(m, a, &AxisModel::encDir, parseInt); }},
    {"!dim", setDim},
    {"!originoffset",
     [](DeviceModel& m, const Words& a) { return setTriple(m, a, &AxisModel::originOffset, parseReal); }},
    {"!originsw", [](DeviceModel& m, const Words& a) { return setAxisInt(m, a, &AxisModel::originSw); }},
    {"!originref", [](DeviceModel& m, const Words& a) { return setAxisInt(m, a, &AxisModel::originRef); }},
    {"!resolution", [](DeviceModel& m, const Words& a) { return setInt(a, m.resolution); }},
}};

// Kept out of the settings table because it is answered, while settings are silent.
constexpr std::string_view SAVE_WORD = "!save";

}  // namespace

// Returning 0.0 marks an unknown code; setDim tests for it before dividing.
double millimetresPerUnit(int dim) {
    switch (dim) {
    case 0: return 0.001;
    case 1: return 1.0;
    case 2: return 10.0;
    case 3: return 1000.0;
    case 4: return 25.4;
    case 5: return 0.0254;
    default: return 0.0;
    }
}

// Tries queries, then save, then settings. ReplyKind::None means that nothing is to be sent, not
// that the line had no effect. Both outputs are reset first, so nothing from an earlier line
// survives an early return.
ReplyKind interpretCommand(DeviceModel& model, const std::string& line, std::string& reply, bool& save) {
    reply.clear();
    save = false;
    // A line of exactly MAX_COMMAND_CHARS is still accepted; a longer one is dropped whole, not
    // cut.
    if (line.size() > static_cast<std::size_t>(MAX_COMMAND_CHARS)) return ReplyKind::None;
    const Words words = splitWords(line);
    if (words.empty()) return ReplyKind::None;
    const std::string_view word = words[0];
    const Words args(words.begin() + 1, words.end());

    for (const Query& q : QUERIES) {
        if (q.word != word) continue;
        if (!args.empty()) return ReplyKind::None;
        reply = q.answer(model);
        return q.kind;
    }
    // Nothing is stored here: the flag hands that to the caller. "!save 1" fails this test,
    // matches no setting and goes unanswered.
    if (word == SAVE_WORD && args.empty()) {
        save = true;
        reply = SAVE_REPLY_OK;
        return ReplyKind::Status;
    }
    for (const Setting& s : SETTINGS)
        if (s.word == word) {
            // The result is dropped on purpose of silence: accepted and refused settings look
            // alike to the sender, who can only ask with a query such as "?dim".
            s.apply(model, args);
            break;
        }
    return ReplyKind::None;
}

// False also covers a setting that was applied, so it must not be read as a refusal.
bool handleCommand(DeviceModel& model, const std::string& line, std::string& reply, bool& save) {
    return interpretCommand(model, line, reply, save) != ReplyKind::None;
}

}  // namespace sim
