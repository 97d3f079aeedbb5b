// `write` keeps what the device held in the port's history with what the write left, `history` lists the
// entries with their files, and `write` restores any of them; units taking turns on one port are kept
// apart, and a write that could not keep its entry says that there is no way back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/cli/exit_codes.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/window_wire.h"

namespace {

using Json = nlohmann::ordered_json;

struct Listed {
    std::string time;
    std::string path;
    std::string changes;
};

// The entry lines of `history` (time, file, changes; tab-separated), the unit's head line apart.
std::vector<Listed> entries(const std::string& out, std::string& head) {
    std::vector<Listed> listed;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("# ", 0) == 0) {
            head = line;
            continue;
        }
        const std::size_t tab1 = line.find('\t');
        const std::size_t tab2 = line.find('\t', tab1 + 1);
        if (tab1 == std::string::npos || tab2 == std::string::npos)
            return {};
        listed.push_back(
            {line.substr(0, tab1), line.substr(tab1 + 1, tab2 - tab1 - 1), line.substr(tab2 + 1)});
    }
    return listed;
}

constexpr char NOT_MADE_HERE[] = "# these settings were not made here: another unit, or changed elsewhere";

class CliHistoryTest : public clitest::CliFixture {
  protected:
    std::string head() const {
        return "# the port " + m_ports->entry(3) + " with the firmware Pelimorvant 3D V1.03 (any unit connected "
                                                   "there)";
    }
    std::string file(const std::string& name, const std::string& content) {
        const std::string path = m_ports->path() + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // `write` of the device's settings with one change.
    void writeChanged(const std::function<void(Json&)>& change) {
        ASSERT_EQ(run({"read", "COM3"}), 0) << m_err;
        Json doc = Json::parse(m_out);
        change(doc);
        ASSERT_EQ(run({"write", "COM3", file("changed.json", doc.dump(2))}), 0) << m_err;
        EXPECT_EQ(m_err, "");
    }
    // The entry lines of `history COM3`, with the line of each break as an entry of its own (path empty).
    std::vector<Listed> listing() {
        EXPECT_EQ(run({"history", "COM3"}), 0) << m_err;
        std::vector<Listed> listed;
        std::istringstream lines(m_out);
        for (std::string line; std::getline(lines, line);) {
            if (line == NOT_MADE_HERE) {
                listed.push_back({line, "", ""});
                continue;
            }
            std::string ignored;
            const std::vector<Listed> one = entries(line, ignored);
            listed.insert(listed.end(), one.begin(), one.end());
        }
        return listed;
    }
};

TEST_F(CliHistoryTest, WriteKeepsWhatTheDeviceHeldAndHistoryListsIt) {
    ASSERT_EQ(run({"read", "COM3"}), 0) << m_err;
    const std::string original = m_out;
    writeChanged([](Json& d) { d["decimal_places"] = 2; });
    writeChanged([](Json& d) {
        d["axes"]["y"]["unit"] = "cm";
        d["axes"]["z"]["in_use"] = false;
    });

    ASSERT_EQ(run({"history", "COM3"}), 0) << m_err;
    EXPECT_EQ(m_err, "");
    std::string head;
    const std::vector<Listed> listed = entries(m_out, head);
    ASSERT_EQ(listed.size(), 2u) << m_out;
    EXPECT_EQ(head, this->head());
    const std::regex time("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d");
    for (const Listed& entry : listed) EXPECT_TRUE(std::regex_match(entry.time, time)) << entry.time;
    EXPECT_LT(listed[0].path, listed[1].path);
    EXPECT_EQ(listed[0].changes, "decimal_places");
    // What the newest step left was read back and recorded: known without the device.
    EXPECT_EQ(listed[1].changes, "axes.y.unit, axes.z.in_use");
    // Without a port, every unit's; this test's unit among them.
    ASSERT_EQ(run({"history"}), 0) << m_err;
    EXPECT_NE(m_out.find(head + "\n" + listed[0].time + "\t" + listed[0].path + "\t"), std::string::npos)
        << m_out;

    // The first entry is the device as it was: `write` restores it, and it joins the history itself.
    if (clitest::externalCommand().empty()) {
        std::ifstream in(listed[0].path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), original);
    }
    ASSERT_EQ(run({"write", "COM3", listed[0].path}), 0) << m_err;
    ASSERT_EQ(run({"read", "COM3"}), 0) << m_err;
    EXPECT_EQ(m_out, original);
    ASSERT_EQ(run({"history", "COM3"}), 0) << m_err;
    const std::vector<Listed> after = entries(m_out, head);
    ASSERT_EQ(after.size(), 3u) << m_out;
    EXPECT_EQ(after[1].changes, "axes.y.unit, axes.z.in_use");
    EXPECT_EQ(m_out.find(NOT_MADE_HERE), std::string::npos) << m_out;

    // Entries kept by an earlier version have no record of what their step left: the newest's changes
    // are not known without the device, and nothing is claimed about the lines. (The files are this
    // process's to change only where the program runs here.)
    if (!clitest::externalCommand().empty())
        return;
    for (const Listed& entry : after) std::filesystem::remove(entry.path + ".after");
    ASSERT_EQ(run({"history", "COM3"}), 0) << m_err;
    EXPECT_EQ(entries(m_out, head).back().changes,
              "not known (the newest entry; the window shows it against the device)");
}

// A history folder that cannot be made: `write` says so and sends all the same, and a write that
// changed the device then ends with a code of its own: there is no way back. One that changed nothing
// keeps its code.
TEST_F(CliHistoryTest, AWriteThatCouldNotKeepItsEntrySaysThereIsNoWayBack) {
    ::setenv("XDG_DATA_HOME", file("not-a-folder", "x").c_str(), 1);
    ASSERT_EQ(run({"read", "COM3"}), 0) << m_err;
    Json doc = Json::parse(m_out);
    doc["decimal_places"] = 5;
    const std::string changed = file("changed.json", doc.dump());
    const std::string warning =
        "pelimorvant-cli: warning: the settings COM3 held were not kept in the history; they are overwritten all "
        "the same: cannot make " +
        m_ports->path() + "/not-a-folder/pelimorvant/history/";
    EXPECT_EQ(run({"write", "COM3", changed}), cli::toInt(cli::ExitCode::NOT_KEPT)) << m_err;
    EXPECT_EQ(m_out, "Sent " + changed + " to COM3; the device reports every setting as sent.\n");
    EXPECT_EQ(m_err.rfind(warning, 0), 0u) << m_err;
    EXPECT_TRUE(m_err.ends_with(
        "\npelimorvant-cli: COM3 was changed, and the settings it held before are not in the history (see "
        "above)\n"))
        << m_err;
    EXPECT_EQ(sim().model().resolution, 5);

    EXPECT_EQ(run({"write", "COM3", changed}), 0) << m_err;
    EXPECT_EQ(m_err.rfind(warning, 0), 0u) << m_err;
    EXPECT_EQ(m_err.find("was changed"), std::string::npos) << m_err;
}

// A file made with another firmware text goes out with the window's warning.
TEST_F(CliHistoryTest, AFileOfAnotherFirmwareIsSentWithAWarning) {
    ASSERT_EQ(run({"read", "COM3"}), 0) << m_err;
    Json doc = Json::parse(m_out);
    doc["firmware"] = "Pelimorvant 3D V2.00";
    doc["axes"]["x"]["unit"] = "inch";
    const std::string made = file("v2.json", doc.dump(2));
    EXPECT_EQ(run({"write", "COM3", made}), 0) << m_err;
    EXPECT_EQ(m_err, "pelimorvant-cli: warning: " + made +
                         " was made with the firmware \"Pelimorvant 3D V2.00\"; the device reports \"Pelimorvant "
                         "3D V1.03\". It is sent all the same.\n");
    EXPECT_EQ(sim().model().axis[0].dim, 4);
}

// Two units with different settings taking turns on one port: COM3 leads to unit A, then to unit B,
// then to A again. What was made on A stays A's; an entry of A's is not written to B without --force
// (nothing but the read reaches B), and the listing keeps B's entries apart from A's.
TEST_F(CliHistoryTest, TwoUnitsTakingTurnsOnOnePortAreKeptApart) {
    sim::Options options;
    options.movePositions = false;
    sim::Simulator unitB(options);
    unitB.update([](sim::DeviceModel& m) {
        m.resolution = 1;
        for (sim::AxisModel& axis : m.axis) axis.encDir = 1;
        m.axis[1].dim = 4;
    });
    ASSERT_TRUE(unitB.start());
    const auto plugIn = [&](sim::Simulator& unit) { ASSERT_TRUE(m_ports->link(3, unit.ttyPath())); };

    ASSERT_EQ(run({"read", "COM3"}), 0) << m_err;
    const std::string unitA = m_out;
    writeChanged([](Json& d) { d["decimal_places"] = 2; });
    writeChanged([](Json& d) { d["axes"]["y"]["unit"] = "cm"; });
    std::vector<Listed> listed = listing();
    ASSERT_EQ(listed.size(), 2u) << m_out;
    const std::string firstOfA = listed[0].path;

    plugIn(unitB);
    unitB.clearLog();
    EXPECT_EQ(run({"write", "COM3", firstOfA, "--save"}), cli::toInt(cli::ExitCode::NOT_FOLLOWED));
    EXPECT_EQ(m_out, "");
    EXPECT_EQ(m_err, "pelimorvant-cli: " + firstOfA +
                         " is an entry of the history of COM3, but the device there does not hold the settings "
                         "that followed it: another unit, or its settings were changed elsewhere. Nothing was "
                         "sent; --force sends it all the same.\n");
    EXPECT_EQ(testsupport::escapeBytes(unitB.received()), testsupport::escapeBytes(window_test::CONNECT_WIRE));
    EXPECT_EQ(unitB.saveCount(), 0);
    EXPECT_EQ(listing().size(), 2u) << "nothing kept for a write that sent nothing";

    // B's own step: the history keeps A's apart, and A's steps still say what they changed on A.
    writeChanged([](Json& d) { d["axes"]["z"]["reverse"] = false; });
    listed = listing();
    ASSERT_EQ(listed.size(), 4u) << m_out;
    EXPECT_EQ(listed[0].changes, "decimal_places");
    EXPECT_EQ(listed[1].changes, "axes.y.unit");
    EXPECT_EQ(listed[2].time, NOT_MADE_HERE);
    EXPECT_EQ(listed[3].changes, "axes.z.reverse");

    // --force sends A's entry to B all the same, and says so.
    EXPECT_EQ(run({"write", "COM3", firstOfA, "--force"}), 0) << m_err;
    EXPECT_EQ(m_err.rfind("pelimorvant-cli: " + firstOfA + " is an entry of the history of COM3", 0), 0u) << m_err;
    EXPECT_TRUE(m_err.ends_with("changed elsewhere. It is sent all the same (--force).\n")) << m_err;
    EXPECT_EQ(unitB.model().resolution, 3);

    // A again, as its steps left it: its first entry restores it without a question.
    plugIn(sim());
    EXPECT_EQ(run({"write", "COM3", firstOfA, "--save"}), 0) << m_err;
    ASSERT_EQ(run({"read", "COM3"}), 0) << m_err;
    EXPECT_EQ(m_out, unitA);
    listed = listing();
    ASSERT_EQ(listed.size(), 7u) << m_out;
    EXPECT_EQ(listed[5].time, NOT_MADE_HERE);
    unitB.stop();
}

// Files in the history that are no entries of it are named on the error stream; the good ones are listed.
TEST_F(CliHistoryTest, HistorySkipsBadFilesWithANote) {
    writeChanged([](Json& d) { d["decimal_places"] = 1; });
    ASSERT_EQ(run({"history", "COM3"}), 0) << m_err;
    std::string head;
    const std::vector<Listed> listed = entries(m_out, head);
    ASSERT_EQ(listed.size(), 1u) << m_out;
    const std::filesystem::path folder = std::filesystem::path(listed[0].path).parent_path();
    std::ofstream(folder / "20200101-000000-000.json", std::ios::binary)
        << "{\"decimal_places\": 3, \"axes\"";

    ASSERT_EQ(run({"history", "COM3"}), 0) << m_err;
    EXPECT_EQ(entries(m_out, head).size(), 1u) << m_out;
    const std::string note =
        "pelimorvant-cli: skipped " + (folder / "20200101-000000-000.json").string() +
        ": not a settings file (cut short, or made by something else): (file): not valid JSON: ";
    EXPECT_EQ(m_err.rfind(note, 0), 0u) << m_err;
    EXPECT_EQ(m_err.find('\n'), m_err.size() - 1) << m_err;

    EXPECT_EQ(run({"history", "COM5"}), 0);
    EXPECT_EQ(m_out, "");
    EXPECT_EQ(m_err.rfind("pelimorvant-cli: no settings have been kept for COM5 yet (history folder: " +
                              m_ports->dataHome() + "/pelimorvant/history)",
                          0),
              0u)
        << m_err;

    // A damaged unit file hides no entry: the folder's name and its entries say whose they are.
    std::ofstream(folder / "unit", std::ios::binary) << "{\"adapter\": \"COM";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"history", "COM3"}, std::vector<std::string>{"history"}}) {
        ASSERT_EQ(run(args), 0) << m_err;
        EXPECT_EQ(entries(m_out, head).size(), 1u) << m_out;
        EXPECT_NE(m_err.find("pelimorvant-cli: skipped " + (folder / "unit").string() +
                             ": not a unit file of the history (cut short, or made by something else); the "
                             "folder's entries are listed all the same"),
                  std::string::npos)
            << m_err;
    }
}

}  // namespace
