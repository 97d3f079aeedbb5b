// pelimorvant-cli against devices that are slower than a prompt simulator, and against a port another
// program has marked as taken: run in-process against the simulated device on COM3, through the real
// serial link.
#include <gtest/gtest.h>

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
