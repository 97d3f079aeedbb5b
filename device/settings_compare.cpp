/*
 * Compares device settings after a transfer and between two records, and returns the findings as
 * texts or as field/axis pairs; an empty list means nothing to report. A restore is judged in
 * steps: settingsAsSent rounds a record as the commands do, compareReadBack holds that result
 * against what was read back, and roundedValues names the values that lost digits on the way.
 * compareReadBack works on the JSON form of both records, so its messages use the settings file's
 * keys and values, but it compares periods and offsets as doubles with a tolerance.
 * settingsChanges and settingKey are independent of any transfer. No state is kept between calls.
 */
#include "device/settings_compare.h"

#include <cmath>
#include <iterator>

#include "device/settings_file.h"
#include "device/wire_precision.h"

namespace device {
namespace {

// Compared with the value as sent. A device may keep a period with the six decimals the window shows it
// with; an offset comes back within half a unit of the four decimals it is sent with. The relative part
// covers values far outside the usual ranges, which come back with the precision of a double.
constexpr double PERIOD_TOLERANCE_MM = 1e-6;
constexpr double OFFSET_TOLERANCE_MM = 0.5e-4;
// At 10 mm this adds 1e-8, a hundredth of the period tolerance; at 1e6 mm it adds 0.001 and
// outweighs both fixed tolerances.
constexpr double RELATIVE_TOLERANCE = 1e-9;

// The relative part scales with `a`, so the sent value goes first. A NaN on either side makes the
// comparison false and so shows up as a difference.
bool close(double a, double b, double tolerance) {
    return std::fabs(a - b) <= tolerance + RELATIVE_TOLERANCE * std::fabs(a);
}

// One line of JSON, so texts come out quoted. Bytes that are not UTF-8 are replaced, where dump
// would otherwise throw.
std::string shown(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::vector<std::string> missingFromRead(const device::ReadResult& r, bool encoderCountQueried) {
    std::vector<std::string> missing;
    if (!r.versionReplied)
        missing.push_back("the firmware version");
    if (!r.encTypeReplied)
        missing.push_back("the encoder types");
    if (!r.encPeriodReplied)
        missing.push_back("the signal periods");
    if (!r.encDirReplied)
        missing.push_back("the counting directions");
    if (!r.dimReplied)
        missing.push_back("the units");
    if (!r.originOffsetReplied)
        missing.push_back("the machine-zero offsets");
    // The mode is derived per axis from two replies, so it can be absent for one axis and present
    // for another; the other parts have one flag for all axes.
    for (int a = 0; a < device::AXIS_COUNT; ++a)
        if (!r.originModeDerived[a])
            missing.push_back(std::string("the machine-zero mode of axis ") + device::AXIS_NAME[a] +
                              " (no answer, or not one of the four modes)");
    if (!r.resolutionReplied)
        missing.push_back("the decimal places");
    // An encoder count that was never asked for is not missing.
    if (encoderCountQueried && !r.encNumberReplied)
        missing.push_back("the number of axes in use");
    return missing;
}

device::DeviceSettings settingsAsSent(const device::DeviceSettings& settings) {
    device::DeviceSettings sent = settings;
    for (int a = 0; a < device::AXIS_COUNT; ++a) {
        sent.encPeriod[a] = asSent(settings.encPeriod[a], periodDecimals());
        sent.originOffset[a] = asSent(settings.originOffset[a], offsetDecimals());
    }
    return sent;
}

std::vector<std::string> compareReadBack(const device::DeviceSettings& sent,
                                         const device::DeviceSettings& got, bool compareInUse) {
    std::vector<std::string> diffs;
    // The firmware is not compared, hence the empty text. Both documents are const, and reading an
    // absent key from a const document is undefined, so settingsToJson must write each key used
    // below.
    const Json w = settingsToJson(sent, "");
    const Json g = settingsToJson(got, "");
    const auto differ = [&](const std::string& path, const Json& value, const Json& read) {
        diffs.push_back(path + ": sent " + shown(value) + ", the device reports " + shown(read));
    };
    if (w[key::DECIMAL_PLACES] != g[key::DECIMAL_PLACES])
        differ(key::DECIMAL_PLACES, w[key::DECIMAL_PLACES], g[key::DECIMAL_PLACES]);
    for (int a = 0; a < device::AXIS_COUNT; ++a) {
        const std::string path = std::string(key::AXES) + "." + AXIS_KEYS[a] + ".";
        const Json& wa = w[key::AXES][AXIS_KEYS[a]];
        const Json& ga = g[key::AXES][AXIS_KEYS[a]];
        if (compareInUse && wa[key::IN_USE] != ga[key::IN_USE])
            differ(path + key::IN_USE, wa[key::IN_USE], ga[key::IN_USE]);
        // A value outside its list stays a raw number in the JSON, so unit index 9 differs from
        // "mm" and the message shows the 9.
        for (const char* name : {key::TYPE, key::REVERSE, key::UNIT})
            if (wa[name] != ga[name])
                differ(path + name, wa[name], ga[name]);
        // Compared as doubles because exact JSON equality would report harmless rounding; the JSON
        // values serve for the message only.
        if (!close(sent.encPeriod[a], got.encPeriod[a], PERIOD_TOLERANCE_MM))
            differ(path + key::SIGNAL_PERIOD, wa[key::SIGNAL_PERIOD], ga[key::SIGNAL_PERIOD]);
        const std::string zeroPath = path + key::MACHINE_ZERO + ".";
        if (wa[key::MACHINE_ZERO][key::MODE] != ga[key::MACHINE_ZERO][key::MODE])
            differ(zeroPath + key::MODE, wa[key::MACHINE_ZERO][key::MODE], ga[key::MACHINE_ZERO][key::MODE]);
        if (!close(sent.originOffset[a], got.originOffset[a], OFFSET_TOLERANCE_MM))
            differ(zeroPath + key::OFFSET, wa[key::MACHINE_ZERO][key::OFFSET],
                   ga[key::MACHINE_ZERO][key::OFFSET]);
    }
    return diffs;
}

std::vector<std::string> roundedValues(const device::DeviceSettings& file, const device::DeviceSettings& got,
                                       const device::ReadResult& readBack) {
    std::vector<std::string> rounded;
    const auto check = [&](double value, int decimals, bool replied, double reported,
                           const std::string& path) {
        const double sent = asSent(value, decimals);
        // The comparisons are exact on purpose. 12.34567 goes out as 12.3457: if the device
        // replied with 12.34567 nothing was lost, if it replied with 12.3457 the value is listed.
        // Without a reply the reported number proves nothing and is ignored.
        if (sent != value && !(replied && reported == value))
            rounded.push_back(path + ": " + shown(Json(value)) + " in the file, sent as " +
                              shown(Json(sent)) + " (the command carries " + std::to_string(decimals) +
                              " decimals)");
    };
    for (int a = 0; a < device::AXIS_COUNT; ++a) {
        const std::string path = std::string(key::AXES) + "." + AXIS_KEYS[a] + ".";
        check(file.encPeriod[a], periodDecimals(), readBack.encPeriodReplied, got.encPeriod[a],
              path + key::SIGNAL_PERIOD);
        check(file.originOffset[a], offsetDecimals(), readBack.originOffsetReplied, got.originOffset[a],
              path + key::MACHINE_ZERO + "." + key::OFFSET);
    }
    return rounded;
}

std::vector<SettingChange> settingsChanges(const DeviceSettings& a, const DeviceSettings& b, bool asFields) {
    // As fields, 0.5 and 0.5000001 both read 0.500000 and count as equal; compared exactly, they
    // differ.
    const auto sameNumber = [asFields](double x, double y) {
        return asFields ? fieldText(x) == fieldText(y) : x == y;
    };
    std::vector<SettingChange> changes;
    if (a.resolution != b.resolution)
        changes.push_back({SettingField::DecimalPlaces, -1});
    for (int axis = 0; axis < AXIS_COUNT; ++axis) {
        // The position in this array is cast to SettingField below, so the entries must keep the
        // order of the enumerators. DecimalPlaces comes last there and has no entry here.
        const bool differs[] = {
            a.active[axis] != b.active[axis],
            a.encType[axis] != b.encType[axis],
            !sameNumber(a.encPeriod[axis], b.encPeriod[axis]),
            a.encDir[axis] != b.encDir[axis],
            a.dim[axis] != b.dim[axis],
            a.originMode[axis] != b.originMode[axis],
            !sameNumber(a.originOffset[axis], b.originOffset[axis]),
        };
        for (int field = 0; field < static_cast<int>(std::size(differs)); ++field)
            if (differs[field])
                changes.push_back({static_cast<SettingField>(field), axis});
    }
    return changes;
}

std::string settingKey(const SettingChange& change) {
    // Must come before the axis path is built: the axis is -1 here and would index outside
    // AXIS_KEYS.
    if (change.field == SettingField::DecimalPlaces)
        return key::DECIMAL_PLACES;
    // Indexed by the enumerator's value, InUse (0) to Unit (4); the two machine-zero fields lie
    // past its end and have their own cases.
    static const char* const NAMES[] = {key::IN_USE, key::TYPE, key::SIGNAL_PERIOD, key::REVERSE, key::UNIT};
    const std::string axis = std::string(key::AXES) + "." + AXIS_KEYS[change.axis] + ".";
    switch (change.field) {
        case SettingField::MachineZeroMode:
            return axis + key::MACHINE_ZERO + "." + key::MODE;
        case SettingField::MachineZeroOffset:
            return axis + key::MACHINE_ZERO + "." + key::OFFSET;
        default:
            return axis + NAMES[static_cast<int>(change.field)];
    }
}

}  // namespace device
