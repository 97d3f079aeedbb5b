// `read` and `write`: the settings backup and its restore.
#include <algorithm>
#include <charconv>
#include <iterator>
#include <optional>

#include "app/cli/commands.h"
#include "app/cli/session_messages.h"
#include "device/device_text.h"
#include "device/session.h"
#include "device/settings_compare.h"
#include "device/settings_file.h"
#include "device/settings_history.h"
#include "device/terminal_text.h"

namespace cli {
namespace {

using device::SettingsFile;

// A file of thousands of unknown keys is refused with the first few; the rest are only counted.
constexpr std::size_t MAX_REPORTED_FAULTS = 20;

// Reads every setting, with the encoder count. NO_ANSWER with the missing parts named when the read is
// not complete: a backup with a gap would restore values the device never had.
ExitCode readDevice(device::Session& session, const PortArg& port, device::ReadResult& read,
                    std::ostream& err) {
    const device::SessionRead done = session.readSettings(true);
    read = done.result;
    if (const ExitCode lost = reportLinkLost(done.linkLost, port, err); lost != ExitCode::OK)
        return lost;
    const std::vector<std::string> missing = device::missingFromRead(read, true);
    if (missing.empty())
        return ExitCode::OK;
    err << "pelimorvant-cli: the device on " << port.name << " did not report:\n";
    for (const std::string& part : missing) err << "  " << part << "\n";
    return ExitCode::NO_ANSWER;
}

// The shortest text that reads back as exactly `value`: where the window's fields hold six decimals, a
// file's period or offset reaches the command unrounded, so that only the command's own decimals apply.
std::string exactText(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// The settings to send: the device's own record, with every value the file gives. The period and offset
// travel as field texts, as in the window (but exact); the record keeps the device's values as the held
// ones, which the send falls back to for a text outside the ranges.
void applyFile(const SettingsFile& file, device::DeviceState& state, device::SendInput& input) {
    device::DeviceSettings& s = state.settings;
    const device::DeviceSettings& f = file.settings;
    for (int a = 0; a < device::AXIS_COUNT; ++a) {
        s.encType[a] = f.encType[a];
        s.encDir[a] = f.encDir[a];
        s.active[a] = f.active[a];
        s.dim[a] = f.dim[a];
        s.originMode[a] = f.originMode[a];
        input.periodText[a] = exactText(f.encPeriod[a]);
        input.offsetText[a] = exactText(f.originOffset[a]);
    }
    s.resolution = f.resolution;
}

// Keeps the settings the device holds before they are overwritten, in the port's history; the entry's
// path, or empty when it was not kept. A history that cannot be written is reported and stops nothing.
std::string keepInHistory(const PortArg& port, const std::string& firmware, const device::DeviceSettings& held,
                          std::ostream& err) {
    std::vector<std::string> faults;
    std::string why;
    if (device::checkBackup(held, faults)) {
        const device::KeepResult kept = device::keepSettings(
            device::historyRoot(), historyUnit(port, firmware), held, device::HistoryClock::now());
        if (kept.ok)
            return kept.path;
        why = kept.error;
    } else {
        why = "the device reports values a settings file could not restore: " + faults.front();
    }
    err << "pelimorvant-cli: warning: the settings " << port.name
        << " held were not kept in the history; they are overwritten all the same: " << why << "\n";
    return {};
}

// Whether `path` is an entry of the port's history that the device does not follow on: the steps of the
// entry's line left the port's device with other settings than it holds now (another unit on the same
// adapter, or settings changed elsewhere), so that writing the entry would not undo steps made on it.
bool entryOfAnotherLine(const std::string& path, const device::HistoryUnit& unit,
                        const device::DeviceSettings& now) {
    const std::string root = device::historyRoot();
    if (!device::isHistoryEntryOf(root, unit, path))
        return false;
    std::vector<std::string> notes;
    const device::UnitHistory history = device::listUnitHistory(root, unit, notes);
    const std::optional<std::size_t> index = device::findEntry(history, path);
    return index.has_value() && device::entryFollows(history, *index, now) == device::Continuity::NotMadeHere;
}

}  // namespace

ExitCode runRead(const PortArg& port, const std::string& outputFile, std::ostream& out, std::ostream& err) {
    device::Session session;
    if (const ExitCode connected = reportConnect(connectTo(session, port), port, err);
        connected != ExitCode::OK)
        return connected;
    device::ReadResult read;
    if (const ExitCode code = readDevice(session, port, read, err); code != ExitCode::OK)
        return code;
    const device::DeviceState& state = session.state();
    // A backup that `write` would refuse, or could not send, is no backup.
    std::vector<std::string> faults;
    if (!device::checkBackup(state.settings, faults)) {
        err << "pelimorvant-cli: the device on " << port.name
            << " reports settings that a backup could not restore; nothing was written:\n";
        for (const std::string& fault : faults) err << "  " << fault << "\n";
        return ExitCode::NO_ANSWER;
    }
    const std::string text = device::settingsToText(state.settings, read.version);
    if (outputFile.empty()) {
        out << text << std::flush;
        return ExitCode::OK;
    }
    std::string error;
    // Written whole or not at all: a failure never leaves a half-written backup behind.
    if (!device::writeSettingsFile(outputFile, text, error)) {
        err << "pelimorvant-cli: cannot write " << outputFile << ": " << error << "\n";
        return ExitCode::OUTPUT_FAILED;
    }
    return ExitCode::OK;
}

ExitCode runWrite(const PortArg& port, const std::string& path, bool save, bool force, std::ostream& out,
                  std::ostream& err) {
    std::string text;
    std::string error;
    if (!device::readSettingsFileText(path, text, error)) {
        err << "pelimorvant-cli: cannot read " << path << ": " << error << "\n";
        return ExitCode::INVALID_FILE;
    }
    const auto refuse = [&](const std::vector<std::string>& errors) {
        for (std::size_t i = 0; i < errors.size() && i < MAX_REPORTED_FAULTS; ++i)
            err << path << ": " << errors[i] << "\n";
        if (errors.size() > MAX_REPORTED_FAULTS)
            err << path << ": ... and " << errors.size() - MAX_REPORTED_FAULTS << " more faults\n";
        err << "pelimorvant-cli: nothing was sent\n";
        return ExitCode::INVALID_FILE;
    };
    // Everything the file alone can show is checked before the port is opened.
    SettingsFile file;
    std::vector<std::string> errors;
    if (!device::parseSettingsFile(text, file, errors))
        return refuse(errors);

    device::Session session;
    if (const ExitCode connected = reportConnect(connectTo(session, port), port, err);
        connected != ExitCode::OK)
        return connected;
    device::DeviceState& state = session.state();
    device::ReadResult before;
    if (const ExitCode code = readDevice(session, port, before, err); code != ExitCode::OK)
        return code;
    if (!device::checkAgainstDevice(file, state.settings, errors))
        return refuse(errors);
    // As the window's load warns, and goes on.
    const std::string firmware = device::windows1252ToUtf8(before.version);
    if (!file.firmware.empty() && file.firmware != firmware)
        err << "pelimorvant-cli: warning: " << path << " was made with the firmware \""
            << device::utf8ForTerminal(file.firmware) << "\"; the device reports \""
            << device::utf8ForTerminal(firmware) << "\". It is sent all the same.\n";
    if (entryOfAnotherLine(path, historyUnit(port, before.version), state.settings)) {
        err << "pelimorvant-cli: " << path << " is an entry of the history of " << port.name
            << ", but the device there does not hold the settings that followed it: another unit, or "
               "its settings were changed elsewhere. ";
        if (!force) {
            err << "Nothing was sent; --force sends it all the same.\n";
            return ExitCode::NOT_FOLLOWED;
        }
        err << "It is sent all the same (--force).\n";
    }
    const std::string kept = keepInHistory(port, before.version, state.settings, err);

    device::SendInput input;
    const device::DeviceSettings held = state.settings;
    applyFile(file, state, input);
    const device::SendOutcome outcome = save ? session.save(input) : session.send(input);
    if (const ExitCode lost = reportLinkLost(outcome.linkLost, port, err); lost != ExitCode::OK)
        return lost;
    const device::SendResult& sent = outcome.sent;
    const device::DeviceSettings& asSent = outcome.asSent;
    const device::DeviceSettings& back = state.settings;  // as read back
    const device::ReadResult& after = outcome.readBackResult;
    const bool withCount = outcome.readBackWithCount;
    const bool readBackComplete = device::missingFromRead(after, withCount).empty();
    // What the step left, for the next write or connection to tell whether the device is still this one.
    if (!kept.empty() && readBackComplete) {
        std::string why;
        if (!device::noteStepOutcome(kept, before.version, back, save && sent.saveReplied, why))
            err << "pelimorvant-cli: warning: what " << port.name
                << " holds now was not noted in the history; the next write cannot tell whether the "
                   "device there is still this one: "
                << why << "\n";
    }
    // Without the entry there is no way back: a device that the write changed says so with a code of
    // its own, in place of the outcome's.
    const bool noWayBack = kept.empty() && (!readBackComplete || !device::settingsChanges(held, back).empty());
    const auto orNoWayBack = [&](ExitCode code) {
        if (!noWayBack)
            return code;
        err << "pelimorvant-cli: " << port.name
            << " was changed, and the settings it held before are not in the history (see above)\n";
        return ExitCode::NOT_KEPT;
    };

    std::vector<std::string> problems;
    for (const std::string& part : device::missingFromRead(after, withCount))
        problems.push_back("no answer when reading back " + part);
    for (const std::string& diff : device::compareReadBack(device::settingsAsSent(asSent), back, withCount))
        problems.push_back(diff);
    // Values far outside the ranges can make a command too long to send. When they are the values the
    // device holds already (a backup of such a device), nothing is lost: the backup still restores.
    const auto same = [](const double(&a)[device::AXIS_COUNT], const double(&b)[device::AXIS_COUNT]) {
        return std::equal(std::begin(a), std::end(a), std::begin(b));
    };
    if (sent.periodCommandSkipped && !same(asSent.encPeriod, held.encPeriod))
        problems.push_back("the signal periods were not sent: too long for a command");
    if (sent.offsetCommandSkipped && !same(asSent.originOffset, held.originOffset))
        problems.push_back("the machine-zero offsets were not sent: too long for a command");
    if (sent.commandsNotWritten > 0)
        problems.push_back(std::to_string(sent.commandsNotWritten) +
                           " command(s) were not sent: the port took no output for a second (a device that "
                           "does not read, or flow stopped); none went out in part");
    if (save && !sent.saveReplied)
        problems.push_back("the device did not confirm the save");
    const std::vector<std::string> rounded = device::roundedValues(asSent, back, after);
    if (!rounded.empty()) {
        err << "pelimorvant-cli: " << path
            << " gives values with more decimals than the device commands carry; "
            << "they were sent rounded:\n";
        for (const std::string& r : rounded) err << "  " << r << "\n";
    }
    if (!problems.empty()) {
        err << "pelimorvant-cli: the device on " << port.name << " did not take every setting of " << path
            << ":\n";
        for (const std::string& p : problems) err << "  " << p << "\n";
        return orNoWayBack(ExitCode::NOT_TAKEN);
    }
    out << "Sent " << path << " to " << port.name << (save ? " and saved it" : "");
    if (!rounded.empty()) {
        out << "; the device reports what was sent, but " << rounded.size()
            << (rounded.size() == 1 ? " value" : " values")
            << " of the file went out rounded (listed above).\n";
        return orNoWayBack(ExitCode::ROUNDED);
    }
    out << "; the device reports every setting as sent.\n";
    return orNoWayBack(ExitCode::OK);
}

}  // namespace cli
