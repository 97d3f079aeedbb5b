// `write` keeps what the device held in the unit's history, `history` lists the entries with their files,
// and `write` restores any of them; a history that cannot be written stops no write.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/cli/exit_codes.h"
#include "tests/cli/cli_fixture.h"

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

class CliHistoryTest : public clitest::CliFixture {
  protected:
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
    EXPECT_EQ(head.rfind("# Pelimorvant 3D V1.03 on ", 0), 0u) << head;
    const std::regex time("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d");
    for (const Listed& entry : listed) EXPECT_TRUE(std::regex_match(entry.time, time)) << entry.time;
    EXPECT_LT(listed[0].path, listed[1].path);
    EXPECT_EQ(listed[0].changes, "decimal_places");
    EXPECT_EQ(listed[1].changes, "not known (the newest entry; the window shows it against the device)");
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
}

// A history folder that cannot be made: `write` says so and sends all the same.
TEST_F(CliHistoryTest, AHistoryThatCannotBeWrittenStopsNoWrite) {
    ::setenv("XDG_DATA_HOME", file("not-a-folder", "x").c_str(), 1);
    ASSERT_EQ(run({"read", "COM3"}), 0) << m_err;
    Json doc = Json::parse(m_out);
    doc["decimal_places"] = 5;
    EXPECT_EQ(run({"write", "COM3", file("changed.json", doc.dump())}), 0) << m_err;
    EXPECT_NE(
        m_err.find("pelimorvant-cli: warning: the settings COM3 held were not kept in the history; they are "
                   "overwritten all the same: cannot make " +
                   m_ports->path() + "/not-a-folder/pelimorvant/history/"),
        std::string::npos)
        << m_err;
    EXPECT_EQ(sim().model().resolution, 5);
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
}

}  // namespace
