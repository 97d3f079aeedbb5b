// pelimorvant-cli against devices that are slower than a prompt simulator, and against a port another
// program has marked as taken: run in-process against the simulated device on COM3, through the real
// serial link.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/cli/exit_codes.h"
#include "serial/lock_file.h"
#include "serial/linux/lock_files.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/device_models.h"
#include "tests/support/sim_fixture.h"

namespace {

using cli::ExitCode;
using Json = nlohmann::ordered_json;

// A monitor line with every value as the device has it (three decimals).
const Json LIVE_AXES = {
    {"x", {{"position", -123.457}, {"unit", "µm"}, {"ref", true}, {"amplitude", 57}}},
    {"y", {{"position", 45.25}, {"unit", "inch"}, {"ref", false}, {"amplitude", 64}}},
    {"z", {{"position", 1000.0}, {"unit", "mm"}, {"ref", true}, {"amplitude", nullptr}}},
};

const std::string READ_WIRE =
    "\r\r?version\r\r?enctype\r\r?encperiod\r\r?encdir\r\r?dim\r\r?originoffset\r\r?originsw\r"
    "\r?originref\r\r?resolution\r\r?encnumber\r";

class CliLink : public clitest::CliFixture {
  protected:
    void SetUp() override {
        CliFixture::SetUp();
        sim().update(testsupport::slowLinkModel);
    }
};

// The shared slow links, and replies that begin late and then come a byte every 10 ms.
std::vector<testsupport::SlowLink> links() {
    std::vector<testsupport::SlowLink> all = testsupport::slowLinks();
    all.push_back({"LateAndSlowBytes",
                   [](sim::Faults& f) {
                       f.latencyMs = 60;
                       f.byteGapMs = 10;
                   },
                   60});
    return all;
}

class SlowLinks : public CliLink, public ::testing::WithParamInterface<testsupport::SlowLink> {};

TEST_P(SlowLinks, IdentifyReadAndMonitorGetEveryValueRight) {
    const testsupport::SlowLink& c = GetParam();
    ASSERT_EQ(run({"read", "COM3"}), 0) << m_err;  // a prompt device: the reference
    const std::string backup = m_out;
    setFaults(c.apply);

    ASSERT_EQ(run({"identify", "COM3", "-f", "json"}), 0) << m_err;
    EXPECT_GE(Json::parse(m_out)["round_trip_ms"].get<double>(),
              c.leastRoundTripMs)
        << m_out;

    clearWire();
    ASSERT_EQ(run({"read", "COM3"}), 0) << m_err;
    EXPECT_EQ(m_out, backup);
    EXPECT_TRUE(wireIs("?version\r" + READ_WIRE));

    ASSERT_EQ(run({"monitor", "COM3", "-n", "3", "-f", "json", "-a"}), 0) << m_err;
    std::istringstream lines(m_out);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        SCOPED_TRACE(line);
        const Json tick = Json::parse(line);
        EXPECT_EQ(tick["axes"], LIVE_AXES);
        EXPECT_EQ(tick["error"], 7);
    }
    EXPECT_EQ(count, 3);
}

INSTANTIATE_TEST_SUITE_P(Links, SlowLinks, ::testing::ValuesIn(links()),
                         [](const ::testing::TestParamInfo<testsupport::SlowLink>& p) {
                             return p.param.name;
                         });

// A device behind an adapter that forwards bytes one at a time: every Nth reply begins 60 ms late and
// then comes a byte every 10 ms, so that the line bound may cut it while its tail is still on the way.
// Such a tail is dropped whenever it comes and never answers a later query: every value a tick shows is
// the device's, and every read writes the device's exact settings or exits non-zero without a file.
class OccasionallySlowReplies : public CliLink, public ::testing::WithParamInterface<int> {};

TEST_P(OccasionallySlowReplies, NoTickShowsAnotherQuerysValueAndNoReadWritesOne) {
    const std::string reference = m_ports->path() + "/reference.json";
    ASSERT_EQ(run({"read", "COM3", "-o", reference}), 0) << m_err;  // a prompt device
    const int every = GetParam();
    setFaults([every](sim::Faults& f) {
        f.slowEvery = every;
        f.slowLatencyMs = 60;
        f.slowByteGapMs = 10;
    });

    constexpr int TICKS = 40;
    ASSERT_EQ(run({"monitor", "COM3", "-n", std::to_string(TICKS), "-f", "json", "-a"}), 0) << m_err;
    std::istringstream lines(m_out);
    int ticks = 0;
    int whole = 0;
    for (std::string line; std::getline(lines, line); ++ticks) {
        const Json tick = Json::parse(line);
        bool right = tick["error"].is_null() || tick["error"] == 7;
        for (const auto& [axis, want] : LIVE_AXES.items()) {
            const Json& got = tick["axes"][axis];
            for (const char* field : {"position", "amplitude"})
                right = right && (got[field].is_null() || got[field] == want[field]);
            // A lamp is off when a status reply is missing, as for an axis not referenced.
            right = right && (got["ref"] == want["ref"] || (want["ref"] == true && got["ref"] == false));
        }
        whole += tick["axes"] == LIVE_AXES && tick["error"] == 7 ? 1 : 0;
        EXPECT_TRUE(right) << line;
    }
    EXPECT_EQ(ticks, TICKS);
    RecordProperty("whole_ticks", whole);  // the rest showed a value missing, none a wrong one

    const std::string backup = m_ports->path() + "/backup.json";
    int exact = 0;
    for (int i = 0; i < 3; ++i) {
        const int code = run({"read", "COM3", "-o", backup});
        if (code == 0) {
            EXPECT_EQ(slurp(backup), slurp(reference));
            ++exact;
        } else {
            EXPECT_FALSE(std::ifstream(backup).good()) << "exit " << code << " left a file";
        }
        std::remove(backup.c_str());
    }
    RecordProperty("exact_reads", exact);
}

INSTANTIATE_TEST_SUITE_P(SlowEvery, OccasionallySlowReplies, ::testing::Values(7, 5, 3),
                         [](const ::testing::TestParamInfo<int>& p) {
                             return "Every" + std::to_string(p.param) + "thReply";
                         });

// A device that takes its time to store: the backup made by read goes back with --save, the save is
// confirmed, and the read-back finds every setting as sent.
class SlowStore : public CliLink, public ::testing::WithParamInterface<int> {};

TEST_P(SlowStore, WriteWithSaveOfABackupExitsZero) {
    const std::string backup = m_ports->path() + "/backup.json";
    ASSERT_EQ(run({"read", "COM3", "-o", backup}), 0) << m_err;
    const int storeMs = GetParam();
    setFaults([storeMs](sim::Faults& f) { f.saveDelayMs = storeMs; });
    clearWire();

    ASSERT_EQ(run({"write", "COM3", backup, "--save"}), 0) << m_err;
    EXPECT_EQ(m_err, "");
    EXPECT_EQ(sim().saveCount(), 1);
    EXPECT_TRUE(
        wireIs("?version\r" + READ_WIRE + testsupport::SLOW_LINK_MODEL_SEND + "\r!save\r" + READ_WIRE));
}

INSTANTIATE_TEST_SUITE_P(StoreTimes, SlowStore, ::testing::Values(150, 400),
                         [](const ::testing::TestParamInfo<int>& p) {
                             return "Store" + std::to_string(p.param) + "ms";
                         });

// Another program's lock file: a live owner makes the port busy, a stale one does not.
TEST_F(CliLink, LockFileOfAnotherProgram) {
    const std::string lock = serial::os::lockPathFor(sim().ttyPath().c_str());
    ASSERT_FALSE(lock.empty());
    std::ofstream(lock) << serial::lockfile::textFor(1);  // process 1 always runs
    EXPECT_EQ(run({"identify", "COM3"}), cli::toInt(ExitCode::PORT_BUSY));
    EXPECT_NE(m_err.find("held by another program"), std::string::npos) << m_err;
    EXPECT_EQ(wire(), "");

    std::ofstream(lock) << serial::lockfile::textFor(0x7ffffff0);  // no such process
    EXPECT_EQ(run({"identify", "COM3"}), 0) << m_err;
    EXPECT_FALSE(std::ifstream(lock).good()) << "the stale lock was replaced by ours, then removed";
}

}  // namespace
