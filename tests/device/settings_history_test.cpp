// The history of a port's settings: entries in the settings file format, one folder per adapter and
// firmware, the newest 200 kept, foreign and broken files skipped with a note, a folder that takes no
// files reported instead of written, and the lines of the history that what each step left tells apart.
#include "device/settings_history.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "device/report_files.h"
#include "device/settings_file.h"
#include "tests/support/ordinary_user.h"

namespace {

namespace fs = std::filesystem;
using device::HistoryClock;
using device::SettingChange;
using device::SettingField;

// 2026-12-15 08:59:48.123 UTC
const HistoryClock::time_point SOME_MOMENT =
    HistoryClock::time_point(std::chrono::milliseconds(1797325188123LL));

device::DeviceSettings settingsWith(int resolution) {
    device::DeviceSettings s{};
    for (int a = 0; a < device::AXIS_COUNT; ++a) {
        s.active[a] = 1;
        s.encType[a] = 3;
        s.encPeriod[a] = 0.02;
        s.dim[a] = 1;
    }
    s.resolution = resolution;
    return s;
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class SettingsHistory : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "peli-history.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_base = pattern;
        m_root = (m_base / "history").string();
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(m_root, fs::perms::owner_all, fs::perm_options::add, ec);
        for (fs::recursive_directory_iterator it(m_root, ec), end; !ec && it != end; it.increment(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_base, ec);
    }

    device::KeepResult keep(const device::HistoryUnit& unit, int resolution,
                            HistoryClock::time_point at = SOME_MOMENT) {
        return device::keepSettings(m_root, unit, settingsWith(resolution), at);
    }
    fs::path unitFolder(const device::HistoryUnit& unit) const {
        return fs::path(m_root) / device::historyUnitFolder(unit);
    }

    fs::path m_base;
    std::string m_root;
    const device::HistoryUnit m_unit{"by-id/usb-FTDI_FT232R_USB_UART_A1B2C3D4-if00-port0",
                                     "Pelimorvant 3D V1.03"};
};

TEST(HistoryEntryName, IsTheMomentInUtcAndNothingElseReadsAsOne) {
    EXPECT_EQ(device::historyEntryName(SOME_MOMENT), "20261215-085948-123.json");
    HistoryClock::time_point back;
    ASSERT_TRUE(device::parseHistoryEntryName("20261215-085948-123.json", back));
    EXPECT_EQ(back, SOME_MOMENT);
    for (const char* name :
         {"20261215-085948-123.json.Ab12Cd", "20261215-085948-12.json", "20261315-085948-123.json",
          "20260230-085948-123.json", "20261215-245948-123.json", "2026121x-085948-123.json",
          "20261215_085948-123.json", "20261215-085948-123.jsn", "unit", "notes.json"})
        EXPECT_FALSE(device::parseHistoryEntryName(name, back)) << name;
}

// Entries are settings files that restore, listed oldest first per unit; a firmware of its own is a unit of
// its own; a second entry in the same millisecond gets the next one.
TEST_F(SettingsHistory, KeepsSettingsFilesPerAdapterAndFirmware) {
    const device::HistoryUnit updated{m_unit.identity, "Pelimorvant 3D V1.04"};
    const device::HistoryUnit other{"by-id/usb-Prolific_1234-if00", m_unit.firmware};
    const device::KeepResult first = keep(m_unit, 3);
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(fs::path(first.path), unitFolder(m_unit) / "20261215-085948-123.json");
    EXPECT_EQ(slurp(first.path), device::settingsToText(settingsWith(3), m_unit.firmware));
    const device::KeepResult second = keep(m_unit, 4);  // the same moment
    ASSERT_TRUE(second.ok) << second.error;
    EXPECT_EQ(fs::path(second.path).filename(), "20261215-085948-124.json");
    ASSERT_TRUE(keep(updated, 5).ok);
    ASSERT_TRUE(keep(other, 6).ok);

    std::vector<std::string> notes;
    const device::UnitHistory history = device::listUnitHistory(m_root, m_unit, notes);
    EXPECT_EQ(notes, std::vector<std::string>{});
    ASSERT_EQ(history.entries.size(), 2u);
    EXPECT_EQ(history.entries[0].path, first.path);
    EXPECT_EQ(history.entries[0].kept, SOME_MOMENT);
    EXPECT_EQ(history.entries[0].settings.resolution, 3);
    EXPECT_EQ(history.entries[1].settings.resolution, 4);

    const std::vector<device::UnitHistory> adapter = device::listHistory(m_root, m_unit.identity, notes);
    ASSERT_EQ(adapter.size(), 2u);
    EXPECT_EQ(adapter[0].firmware, "Pelimorvant 3D V1.03");
    EXPECT_EQ(adapter[1].firmware, "Pelimorvant 3D V1.04");
    EXPECT_EQ(adapter[1].entries.size(), 1u);
    EXPECT_EQ(device::listHistory(m_root, "", notes).size(), 3u);
    EXPECT_EQ(notes, std::vector<std::string>{});
}

// A full history: with 200 entries kept, the next one takes the place of the oldest.
TEST_F(SettingsHistory, KeepsTheNewest200) {
    const fs::path folder = unitFolder(m_unit);
    const device::KeepResult oldest = keep(m_unit, 0, SOME_MOMENT - std::chrono::hours(1000));  // makes the folder
    ASSERT_TRUE(oldest.ok);
    std::string error;
    ASSERT_TRUE(device::noteStepOutcome(oldest.path, m_unit.firmware, settingsWith(1), false, error)) << error;
    const fs::path orphan = folder / "20000101-000000-000.json.after";  // its entry went by other hands
    std::ofstream(orphan, std::ios::binary) << "{}";
    const std::string text = device::settingsToText(settingsWith(1), m_unit.firmware);
    for (int i = 1; i < 200; ++i)
        std::ofstream(folder / device::historyEntryName(SOME_MOMENT - std::chrono::hours(1000 - i)),
                      std::ios::binary)
            << text;
    std::vector<std::string> notes;
    ASSERT_EQ(device::listUnitHistory(m_root, m_unit, notes).entries.size(), 200u);

    const device::KeepResult newest = keep(m_unit, 6);
    ASSERT_TRUE(newest.ok) << newest.error;
    const device::UnitHistory history = device::listUnitHistory(m_root, m_unit, notes);
    ASSERT_EQ(history.entries.size(), 200u);
    EXPECT_EQ(history.entries.front().kept, SOME_MOMENT - std::chrono::hours(999));
    EXPECT_EQ(history.entries.back().path, newest.path);
    EXPECT_EQ(notes, std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(oldest.path + ".after"));
    EXPECT_FALSE(fs::exists(orphan));
}

// Whatever else lies in the folders is skipped with a note that names it and says why; the good entries
// are listed all the same.
TEST_F(SettingsHistory, SkipsBadFilesWithANote) {
    ASSERT_TRUE(keep(m_unit, 3).ok);
    const fs::path folder = unitFolder(m_unit);
    const std::string good = device::settingsToText(settingsWith(2), m_unit.firmware);
    struct Bad {
        const char* name;
        std::string content;
        const char* why;
    };
    const Bad bad[] = {
        {"20261215-090000-000.json", good.substr(0, good.size() / 2), "not a settings file (cut short"},
        {"20261215-090001-000.json", device::settingsToText(settingsWith(2), "Acme 2.0"),
         "made with the firmware \"Acme 2.0\""},
        {"notes.txt", "kept by hand", "not a history entry"},
        {"20261215-090002-000.json", "", "not a settings file"},
    };
    for (const Bad& b : bad) std::ofstream(folder / b.name, std::ios::binary) << b.content;
    fs::create_directory(folder / "20261215-090003-000.json");  // cannot be read as a file
    std::ofstream(folder / "20261215-085948-123.json.after", std::ios::binary) << "{\"held\": {";
    ASSERT_TRUE(keep({"COM7", "Pelimorvant 3D V1.03"}, 1).ok);
    std::ofstream(unitFolder({"COM7", "Pelimorvant 3D V1.03"}) / "unit", std::ios::binary)
        << "{";  // cut short
    std::ofstream(fs::path(m_root) / "stray.json", std::ios::binary) << good;

    std::vector<std::string> notes;
    const std::vector<device::UnitHistory> units = device::listHistory(m_root, "", notes);
    ASSERT_EQ(units.size(), 2u);  // the folder with the damaged unit file too
    ASSERT_EQ(units[1].entries.size(), 1u);
    EXPECT_EQ(units[1].entries[0].settings.resolution, 3);
    EXPECT_FALSE(units[1].entries[0].outcome.has_value());
    const auto noted = [&](const fs::path& path, const std::string& why) {
        return std::any_of(notes.begin(), notes.end(), [&](const std::string& note) {
            return note.rfind(path.string() + ": ", 0) == 0 && note.find(why) != std::string::npos;
        });
    };
    for (const Bad& b : bad) EXPECT_TRUE(noted(folder / b.name, b.why)) << b.name;
    EXPECT_TRUE(noted(folder / "20261215-090003-000.json", "cannot be read: is a directory"));
    EXPECT_TRUE(noted(unitFolder({"COM7", "Pelimorvant 3D V1.03"}) / "unit", "not a unit file"));
    EXPECT_TRUE(noted(fs::path(m_root) / "stray.json", "not a unit's folder"));
    EXPECT_TRUE(noted(folder / "20261215-085948-123.json.after",
                      "not an outcome of the history (cut short, or made by something else); what the step "
                      "left is not known"));
    EXPECT_EQ(notes.size(), 8u) << ::testing::PrintToString(notes);
}

// A damaged or missing unit file hides none of the folder's entries: a listing of the port's history, or
// of every port's, finds them by the folder's name and the entries' firmware, with a note; the next entry
// kept writes the unit file anew.
TEST_F(SettingsHistory, ADamagedUnitFileHidesNoEntry) {
    ASSERT_TRUE(keep(m_unit, 3).ok);
    ASSERT_TRUE(keep(m_unit, 4).ok);
    ASSERT_TRUE(keep({"COM7", m_unit.firmware}, 5).ok);
    const fs::path unitFile = unitFolder(m_unit) / "unit";
    for (const bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "unit file gone" : "unit file cut short");
        if (gone)
            fs::remove(unitFile);
        else
            std::ofstream(unitFile, std::ios::binary) << "{\"adapter\": ";
        const std::string why = gone ? ": cannot be read: " : ": not a unit file of the history";
        const std::string listedAllTheSame =
            "; the folder's entries are listed all the same, for the port and firmware that its name and its "
            "entries give";
        std::vector<std::string> notes;
        const std::vector<device::UnitHistory> port = device::listHistory(m_root, m_unit.identity, notes);
        ASSERT_EQ(port.size(), 1u);
        EXPECT_EQ(port[0].identity, m_unit.identity);
        EXPECT_EQ(port[0].firmware, m_unit.firmware);
        EXPECT_EQ(port[0].entries.size(), 2u);
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].rfind(unitFile.string() + why, 0), 0u) << notes[0];
        EXPECT_TRUE(notes[0].ends_with(listedAllTheSame)) << notes[0];

        notes.clear();
        EXPECT_EQ(device::listUnitHistory(m_root, m_unit, notes).entries.size(), 2u);
        EXPECT_EQ(notes.size(), 1u);

        notes.clear();
        const std::vector<device::UnitHistory> every = device::listHistory(m_root, "", notes);
        ASSERT_EQ(every.size(), 2u);
        // Without the port to look for, its name as the folder spells it.
        const auto it = std::find_if(every.begin(), every.end(),
                                     [](const device::UnitHistory& h) { return h.entries.size() == 2; });
        ASSERT_NE(it, every.end());
        EXPECT_EQ(it->identity, device::fileNamePart(m_unit.identity));
        EXPECT_EQ(notes.size(), 1u);
    }
    ASSERT_TRUE(keep(m_unit, 6, SOME_MOMENT + std::chrono::seconds(1)).ok);
    std::vector<std::string> notes;
    EXPECT_EQ(device::listHistory(m_root, m_unit.identity, notes).at(0).entries.size(), 3u);
    EXPECT_EQ(notes, std::vector<std::string>{});
}

// A folder that takes no files (read-only, or a path through a file) is reported with the system's reason,
// and nothing is left behind.
TEST_F(SettingsHistory, AFolderThatTakesNoFilesIsReported) {
    std::ofstream(m_base / "file", std::ios::binary) << "x";
    const device::KeepResult throughFile =
        device::keepSettings((m_base / "file" / "history").string(), m_unit, settingsWith(3), SOME_MOMENT);
    EXPECT_FALSE(throughFile.ok);
    EXPECT_NE(throughFile.error.find("cannot make " + (m_base / "file" / "history").string()),
              std::string::npos)
        << throughFile.error;

    ASSERT_TRUE(keep(m_unit, 3).ok);
    fs::permissions(m_base, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(m_root, fs::perms::all, fs::perm_options::remove);
    fs::permissions(m_root, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    for (const fs::path& p : fs::recursive_directory_iterator(m_root))
        fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    const std::optional<std::string> seen = testsupport::asOrdinaryUser([&] {
        const device::KeepResult kept = keep(m_unit, 4, SOME_MOMENT + std::chrono::seconds(1));
        return kept.ok ? std::string("written") : kept.error;
    });
    if (!seen.has_value())
        GTEST_SKIP() << "root could not take the part of an ordinary user here";
    EXPECT_NE(seen->find("cannot write " + (unitFolder(m_unit) / "20261215-085949-123.json").string() +
                         ": Permission denied"),
              std::string::npos)
        << *seen;
    std::vector<std::string> left;
    for (const fs::directory_entry& e : fs::directory_iterator(unitFolder(m_unit)))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"20261215-085948-123.json", "unit"}));
}

// A disk that fills up while an entry is written: the entry is reported with the system's reason, and
// neither it nor a part of it is left; the entries before stay. A limit on the size of the files this
// process writes makes the write fail partway, as a full disk does.
TEST_F(SettingsHistory, AWriteThatFailsPartwayLeavesNothing) {
    ASSERT_TRUE(keep(m_unit, 3).ok);
    const std::size_t entryBytes = slurp(unitFolder(m_unit) / "20261215-085948-123.json").size();
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    small.rlim_cur = entryBytes / 2;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of ending the process
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const device::KeepResult kept = keep(m_unit, 4, SOME_MOMENT + std::chrono::seconds(1));
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(kept.ok);
    EXPECT_EQ(kept.error, "cannot write " + (unitFolder(m_unit) / "20261215-085949-123.json").string() +
                              ": " + std::strerror(EFBIG));
    std::vector<std::string> left;
    for (const fs::directory_entry& e : fs::directory_iterator(unitFolder(m_unit)))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"20261215-085948-123.json", "unit"}));
}

// What changed at each step: from an entry to the next one, and from the newest to the device's settings
// now when they are known.
TEST(HistorySteps, CompareEachEntryWithTheNext) {
    device::UnitHistory history;
    device::DeviceSettings a = settingsWith(3);
    device::DeviceSettings b = a;
    b.dim[1] = 2;
    b.originOffset[1] = 0.0000004;  // the same in a field of six decimals
    b.active[2] = 0;
    device::DeviceSettings c = b;
    c.resolution = 4;
    history.entries = {{"a", SOME_MOMENT, a, std::nullopt, false}, {"b", SOME_MOMENT, b, std::nullopt, false}};
    const auto steps = device::changesAtEachStep(history, &c);
    ASSERT_EQ(steps.size(), 2u);
    ASSERT_TRUE(steps[0].has_value());
    const std::vector<SettingChange> first = {
        {SettingField::Unit, 1}, {SettingField::MachineZeroOffset, 1}, {SettingField::InUse, 2}};
    EXPECT_EQ(*steps[0], first);
    EXPECT_EQ(*steps[1], (std::vector<SettingChange>{{SettingField::DecimalPlaces, -1}}));
    EXPECT_FALSE(device::changesAtEachStep(history, nullptr)[1].has_value());
    // Entries without outcomes (kept by an earlier version) claim nothing about where a device stands.
    EXPECT_EQ(device::continuityNow(history, settingsWith(0)), device::Continuity::NotKnown);
    EXPECT_EQ(device::entryFollows(history, 0, settingsWith(0)), device::Continuity::NotKnown);

    EXPECT_EQ(device::settingsChanges(a, b, true),
              (std::vector<SettingChange>{{SettingField::Unit, 1}, {SettingField::InUse, 2}}));
    std::vector<std::string> keys;
    for (const SettingChange& change : first) keys.push_back(device::settingKey(change));
    EXPECT_EQ(keys,
              (std::vector<std::string>{"axes.y.unit", "axes.y.machine_zero.offset_mm", "axes.z.in_use"}));
    EXPECT_EQ(device::settingKey({SettingField::DecimalPlaces, -1}), "decimal_places");
}

// Steps on one port, with what each left recorded beside its entry. Unit A: a saved step, an axis
// switched on after it, a step sent but not saved; then unit B on the same adapter; then A again. A
// device that holds neither what the steps before left in its memory nor what their last save stored
// starts a line of its own, and no step's changes reach across the break.
TEST_F(SettingsHistory, WhatEachStepLeftKeepsAnotherUnitApart) {
    using device::Continuity;
    const device::DeviceSettings a0 = settingsWith(3);
    device::DeviceSettings a1 = a0;
    a1.dim[device::AXIS_Y] = 2;
    a1.active[device::AXIS_Z] = 0;
    device::DeviceSettings a1z = a1;  // Z switched on again, as the window's Active box does at once
    a1z.active[device::AXIS_Z] = 1;
    device::DeviceSettings a2 = a1z;
    a2.resolution = 5;
    device::DeviceSettings b0 = settingsWith(1);
    b0.encDir[device::AXIS_X] = 1;
    device::DeviceSettings b1 = b0;
    b1.encPeriod[device::AXIS_Z] = 0.04;
    int second = 0;
    std::vector<std::string> paths;
    const auto step = [&](const device::DeviceSettings& before, const device::DeviceSettings& after,
                          bool saved) {
        const device::KeepResult kept =
            device::keepSettings(m_root, m_unit, before, SOME_MOMENT + std::chrono::seconds(second++));
        ASSERT_TRUE(kept.ok) << kept.error;
        std::string error;
        ASSERT_TRUE(device::noteStepOutcome(kept.path, m_unit.firmware, after, saved, error)) << error;
        paths.push_back(kept.path);
    };
    step(a0, a1, true);
    std::string error;
    ASSERT_TRUE(device::noteStepOutcome(paths[0], m_unit.firmware, a1z, false, error)) << error;
    step(a1z, a2, false);
    step(b0, b1, false);
    step(a1, a0, true);  // A again, switched off and on since: it holds what its save stored

    std::vector<std::string> notes;
    const device::UnitHistory history = device::listUnitHistory(m_root, m_unit, notes);
    EXPECT_EQ(notes, std::vector<std::string>{});
    ASSERT_EQ(history.entries.size(), 4u);
    std::vector<bool> breaks;
    for (const device::HistoryEntry& entry : history.entries) breaks.push_back(entry.notMadeHere);
    EXPECT_EQ(breaks, (std::vector<bool>{false, false, true, true}));
    ASSERT_TRUE(history.entries[0].outcome.has_value());
    EXPECT_EQ(history.entries[0].outcome->held.active[device::AXIS_Z], 1);
    ASSERT_TRUE(history.entries[0].outcome->stored.has_value());  // the switch on is not stored
    EXPECT_EQ(history.entries[0].outcome->stored->active[device::AXIS_Z], 0);
    EXPECT_FALSE(history.entries[1].outcome->stored.has_value());

    // Each step's changes up to what it left, also for the newest without the device.
    const auto steps = device::changesAtEachStep(history, nullptr);
    using device::SettingChange;
    using device::SettingField;
    EXPECT_EQ(steps[0], (std::vector<SettingChange>{{SettingField::Unit, device::AXIS_Y}}));
    EXPECT_EQ(steps[1], (std::vector<SettingChange>{{SettingField::DecimalPlaces, -1}}));
    EXPECT_EQ(steps[2], (std::vector<SettingChange>{{SettingField::SignalPeriod, device::AXIS_Z}}));
    EXPECT_EQ(steps[3], (std::vector<SettingChange>{{SettingField::Unit, device::AXIS_Y},
                                                    {SettingField::InUse, device::AXIS_Z}}));

    // Where a device stands: against the line of each entry, as the line's steps left it.
    EXPECT_EQ(device::continuityNow(history, a0), Continuity::Follows);
    EXPECT_EQ(device::continuityNow(history, b1), Continuity::NotMadeHere);
    struct Case {
        std::size_t entry;
        device::DeviceSettings now;
        Continuity expected;
    };
    const Case cases[] = {
        {0, a2, Continuity::Follows},       // A as its second step left it
        {0, a1, Continuity::Follows},       // A switched off and on: what its save stored
        {1, a1, Continuity::Follows},
        {0, a0, Continuity::NotMadeHere},   // A as it was before: changed elsewhere
        {0, b1, Continuity::NotMadeHere},   // B
        {2, b1, Continuity::Follows},
        {2, a2, Continuity::NotMadeHere},
        {3, a2, Continuity::NotMadeHere},
        {9, a0, Continuity::NotKnown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(device::entryFollows(history, c.entry, c.now), c.expected) << c.entry;
    EXPECT_EQ(device::findEntry(history, fs::path(paths[2]).parent_path() / ".." /
                                             fs::path(paths[2]).parent_path().filename() /
                                             fs::path(paths[2]).filename()),
              std::optional<std::size_t>(2));
    EXPECT_EQ(device::findEntry(history, m_root), std::nullopt);
    EXPECT_TRUE(device::isHistoryEntryOf(m_root, m_unit, paths[1]));
    EXPECT_FALSE(device::isHistoryEntryOf(m_root, {"COM7", m_unit.firmware}, paths[1]));

    // A send with no axis in use sends an encoder count of 1: a device that then reports X in use
    // holds what the step left.
    device::DeviceSettings none = a0;
    for (int a = 0; a < device::AXIS_COUNT; ++a) none.active[a] = 0;
    device::DeviceSettings xOnly = none;
    xOnly.active[device::AXIS_X] = 1;
    ASSERT_TRUE(device::noteStepOutcome(paths[3], m_unit.firmware, none, false, error)) << error;
    EXPECT_EQ(device::continuityNow(device::listUnitHistory(m_root, m_unit, notes), xOnly), Continuity::Follows);
}

}  // namespace
