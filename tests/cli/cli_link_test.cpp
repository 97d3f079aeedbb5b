// pelimorvant-cli against devices that are slower than a prompt simulator, and against a port another
// program has marked as taken: run in-process against the simulated device on COM3, through the real
// serial link.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/cli/cli.h"
#include "app/cli/exit_codes.h"
#include "serial/lock_file.h"
#include "serial/lock_linux.h"
#include "tests/support/sim_fixture.h"

namespace {

using cli::ExitCode;
using Json = nlohmann::ordered_json;

// Settings unlike the defaults, live values that tell the queries apart.
void model(sim::DeviceModel& m) {
    const int type[] = {3, 2, 1};
    const double period[] = {0.04, 0.5, 0.125};
    const int dim[] = {0, 4, 1};
    const double offset[] = {2.5, -12.125, 0.75};
    const double position[] = {-123.4567, 45.25, 1000.0};
    const int encRef[] = {1, 0, 0};
    const int swRef[] = {0, 0, 1};
    const int amplitude[] = {57, 64, 33};
    for (int a = 0; a < 3; ++a) {
        m.axis[a].encType = type[a];
        m.axis[a].encPeriod = period[a];
        m.axis[a].encDir = a % 2;
        m.axis[a].dim = dim[a];
        m.axis[a].originSw = a == 1 ? 1 : 0;
        m.axis[a].originRef = a == 0 ? 1 : 0;
        m.axis[a].originOffset = offset[a];
        m.axis[a].position = position[a];
        m.axis[a].encRefStatus = encRef[a];
        m.axis[a].swRefStatus = swRef[a];
        m.axis[a].amplitude = amplitude[a];
    }
    m.resolution = 3;
    m.errorCode = 7;
}

// A monitor line with every value as the device has it (three decimals).
const Json LIVE_AXES = {
    {"x", {{"position", -123.457}, {"unit", "µm"}, {"ref", true}, {"amplitude", 57}}},
    {"y", {{"position", 45.25}, {"unit", "inch"}, {"ref", false}, {"amplitude", 64}}},
    {"z", {{"position", 1000.0}, {"unit", "mm"}, {"ref", true}, {"amplitude", nullptr}}},
};

const std::string READ_WIRE =
    "\r\r?version\r\r?enctype\r\r?encperiod\r\r?encdir\r\r?dim\r\r?originoffset\r\r?originsw\r"
    "\r?originref\r\r?resolution\r\r?encnumber\r";

class CliLink : public testsupport::SimLinkTest {
  protected:
    bool openPortAtSetUp() const override { return false; }

    void SetUp() override {
        SimLinkTest::SetUp();
        sim().update(model);
        m_ports = std::make_unique<testsupport::PortsDir>();
        ASSERT_TRUE(m_ports->link(3, sim().ttyPath()));
    }
    void TearDown() override {
        m_ports.reset();
        SimLinkTest::TearDown();
    }

    int run(std::vector<std::string> args) {
        args.insert(args.begin(), "pelimorvant-cli");
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        std::ostringstream out, err;
        const int code = cli::runCli(static_cast<int>(argv.size()), argv.data(), out, err);
        m_out = out.str();
        m_err = err.str();
        return code;
    }

    std::unique_ptr<testsupport::PortsDir> m_ports;
    std::string m_out;
    std::string m_err;
};

struct LinkCase {
    const char* name;
    std::function<void(sim::Faults&)> link;
    double leastRoundTripMs;
};

// The device's think time runs from when it read the command, which can be a little before the tool's
// clock reads after its write returned.
constexpr double ROUND_TRIP_SLACK_MS = 10;

class SlowLinks : public CliLink, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(SlowLinks, IdentifyReadAndMonitorGetEveryValueRight) {
    const LinkCase& c = GetParam();
    ASSERT_EQ(run({"read", "COM3"}), 0) << m_err;  // a prompt device: the reference
    const std::string backup = m_out;
    setFaults(c.link);

    ASSERT_EQ(run({"identify", "COM3", "-f", "json"}), 0) << m_err;
    EXPECT_GE(Json::parse(m_out)["round_trip_ms"].get<double>(), c.leastRoundTripMs - ROUND_TRIP_SLACK_MS)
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

INSTANTIATE_TEST_SUITE_P(
    Links, SlowLinks,
    ::testing::Values(LinkCase{"Latency60", [](sim::Faults& f) { f.latencyMs = 60; }, 60},
                      LinkCase{"Latency150", [](sim::Faults& f) { f.latencyMs = 150; }, 150},
                      LinkCase{"Jitter30To120",
                               [](sim::Faults& f) {
                                   f.jitterMinMs = 30;
                                   f.jitterMaxMs = 120;
                                   f.jitterSeed = 5;
                               },
                               30},
                      // Replies that begin late and then come a byte every 10 ms.
                      LinkCase{"LateAndSlowBytes",
                               [](sim::Faults& f) {
                                   f.latencyMs = 60;
                                   f.byteGapMs = 10;
                               },
                               60}),
    [](const ::testing::TestParamInfo<LinkCase>& p) { return std::string(p.param.name); });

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
    EXPECT_TRUE(wireIs("?version\r" + READ_WIRE +
                       "\r!encnumber 3\r"
                       "\r!encperiod 0.0400000000 0.5000000000 0.1250000000\r"
                       "\r!encdir 0 1 0\r"
                       "\r!dim 0 4 1\r"
                       "\r!originoffset 2.5000 -12.1250 0.7500\r"
                       "\r!originsw x 0\r\r!originref x 1\r"
                       "\r!originref y 0\r\r!originsw y 1\r"
                       "\r!originsw z 0\r\r!originref z 0\r"
                       "\r!resolution 3\r"
                       "\r!save\r" +
                       READ_WIRE));
}

INSTANTIATE_TEST_SUITE_P(StoreTimes, SlowStore, ::testing::Values(150, 400),
                         [](const ::testing::TestParamInfo<int>& p) {
                             return "Store" + std::to_string(p.param) + "ms";
                         });

// Another program's lock file: a live owner makes the port busy, a stale one does not.
TEST_F(CliLink, LockFileOfAnotherProgram) {
    const std::string lock = serial::tty::lockPathFor(sim().ttyPath().c_str());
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
