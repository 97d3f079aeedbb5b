// `history`: the settings kept before each change, per port and firmware, with the files that `write`
// restores.
#include "app/cli/commands.h"
#include "device/settings_compare.h"
#include "device/terminal_text.h"
#include "serial/ports.h"

namespace cli {
namespace {

// The third column: the keys of the settings that changed at the step the entry was kept before.
// The line before an entry whose settings are not what the steps before left on the port.
constexpr char NOT_MADE_HERE[] = "# these settings were not made here: another unit, or changed elsewhere";

std::string changesColumn(const std::optional<std::vector<device::SettingChange>>& changes) {
    if (!changes.has_value())
        return "not known (the newest entry; the window shows it against the device)";
    if (changes->empty())
        return "nothing";
    std::string text;
    for (const device::SettingChange& change : *changes)
        text += (text.empty() ? "" : ", ") + device::settingKey(change);
    return text;
}

}  // namespace

std::string unitIdentity(const PortArg& port) {
    if (port.number > 0)
        return serial::portIdentity(port.number);
    for (const serial::PortInfo& info : serial::listPorts())
        if (info.path == port.path)
            return info.identity;
    return {};
}

device::HistoryUnit historyUnit(const PortArg& port, const std::string& firmware) {
    const std::string identity = unitIdentity(port);
    return {identity.empty() ? port.name : identity, firmware};
}

ExitCode runHistory(const PortArg* port, std::ostream& out, std::ostream& err) {
    const std::string root = device::historyRoot();
    std::string identity;
    if (port != nullptr) {
        identity = unitIdentity(*port);
        if (identity.empty())
            identity = port->name;
    }
    std::vector<std::string> notes;
    const std::vector<device::UnitHistory> units = device::listHistory(root, identity, notes);
    for (const std::string& note : notes)
        err << "pelimorvant-cli: skipped " << device::utf8ForTerminal(note) << "\n";
    std::size_t listed = 0;
    for (const device::UnitHistory& unit : units) {
        if (unit.entries.empty())
            continue;
        // The device reports no serial number: the history is the port's, whichever unit was on it.
        out << "# the port " << device::utf8ForTerminal(unit.identity) << " with the firmware "
            << device::utf8ForTerminal(unit.firmware) << " (any unit connected there)\n";
        const auto steps = device::changesAtEachStep(unit, nullptr);
        for (std::size_t i = 0; i < unit.entries.size(); ++i) {
            if (unit.entries[i].notMadeHere)
                out << NOT_MADE_HERE << "\n";
            out << device::historyTimeText(unit.entries[i].kept) << "\t" << unit.entries[i].path << "\t"
                << changesColumn(steps[i]) << "\n";
        }
        listed += unit.entries.size();
    }
    if (listed == 0)
        err << "pelimorvant-cli: no settings have been kept" << (port != nullptr ? " for " + port->name : "")
            << " yet (history folder: " << (root.empty() ? "none" : root) << ")\n";
    return ExitCode::OK;
}

}  // namespace cli
