// `pelimorvant-cli signal-check` against the simulated device with a travelling axis, in-process through
// the real serial link: the exact bytes on the wire, the report files, the summary and the exit code.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/cli/exit_codes.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/travelling_axis.h"

namespace {

using cli::ExitCode;
using CheckJson = nlohmann::json;
using testsupport::travel;

// Identification, then the settings read with the encoder count.
const std::string CONNECT_WIRE =
    "?version\r\r\r?version\r\r?enctype\r\r?encperiod\r\r?encdir\r\r?dim\r\r?originoffset\r\r?originsw\r"
    "\r?originref\r\r?resolution\r\r?encnumber\r";
const std::string TICK_WIRE = "\r\r?pos\r\r?encrefstatusl\r\r?swrefstatusl\r\r?encamp\r\r?err\r";

std::size_t crCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r'));
}

class SignalCheckCli : public clitest::CliFixture {
  protected:
    void SetUp() override {
        CliFixture::SetUp();
        m_output = m_ports->path() + "/reports";
        ASSERT_EQ(::mkdir(m_output.c_str(), 0755), 0);
    }

    // The files named in the "Wrote ..." lines, by extension.
    std::string written(const std::string& extension) const {
        std::istringstream lines(m_out);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("Wrote ", 0) == 0 && line.size() > extension.size() &&
                line.compare(line.size() - extension.size(), extension.size(), extension) == 0)
                return line.substr(6);
        }
        return {};
    }

    std::string m_output;
};

TEST_F(SignalCheckCli, CtrlCEndsACheckThatFindsTheWeakRegionAndTheMarks) {
    sim().update([](sim::DeviceModel& m) { travel(m, device::AXIS_X, 20); });
    // Ctrl-C once the device has answered a whole round trip of ticks; the duration only bounds a test
    // that goes wrong.
    const std::size_t commands = crCount(CONNECT_WIRE) + testsupport::ROUND_TRIP_TICKS * crCount(TICK_WIRE);
    const pthread_t program = ::pthread_self();  // the signal goes where the program sleeps between ticks
    std::thread interrupt([&] {
        if (sim().waitForCommands(static_cast<int>(commands), 60000))
            ::pthread_kill(program, SIGINT);
    });
    const int code = run({"signal-check", "COM3", "--axes", "x", "--duration", "90", "--output", m_output});
    interrupt.join();
    EXPECT_EQ(code, cli::toInt(ExitCode::SIGNAL_BAD)) << m_err;

    const CheckJson summary = CheckJson::parse(slurp(written(".json")));
    const std::size_t ticks = summary["ticks"];
    // The tick under way when the signal came ran to its end.
    ASSERT_GE(ticks, static_cast<std::size_t>(testsupport::ROUND_TRIP_TICKS));
    ASSERT_LE(ticks, static_cast<std::size_t>(testsupport::ROUND_TRIP_TICKS) + 1);
    std::string expectedWire = CONNECT_WIRE;
    for (std::size_t i = 0; i < ticks; ++i) expectedWire += TICK_WIRE;
    EXPECT_TRUE(wireIs(expectedWire));

    EXPECT_EQ(summary["firmware"], "Pelimorvant 3D V1.03");
    EXPECT_EQ(summary["verdict"], "bad");
    const std::size_t samples = summary["samples"];
    EXPECT_EQ(samples + summary["skipped_ticks"].get<std::size_t>(), ticks);
    // Exact when every tick was recorded; a tick left out shifts an end by one step at most.
    const double tol = testsupport::STEP_TOLERANCE;
    const CheckJson& x = summary["axes"]["x"];
    EXPECT_EQ(x["unit"], "mm");
    EXPECT_NEAR(x["travel"]["low"].get<double>(), 0.0, tol);
    EXPECT_NEAR(x["travel"]["high"].get<double>(), testsupport::TRAVEL_HIGH, tol);
    const CheckJson& red = x["bands"]["red"]["ranges"];
    ASSERT_EQ(red.size(), 1u) << red;
    EXPECT_NEAR(red[0][0].get<double>(), testsupport::WEAK_LOW, tol);
    EXPECT_NEAR(red[0][1].get<double>(), testsupport::WEAK_HIGH, tol);
    EXPECT_EQ(x["bands"]["green"]["ranges"].size(), 2u);
    EXPECT_EQ(x["amplitude"]["lowest"], 20);
    ASSERT_EQ(x["reference_marks"].size(), 2u);
    EXPECT_NEAR(x["reference_marks"][0]["position"].get<double>(), testsupport::MARK_A, tol / 2);
    EXPECT_NEAR(x["reference_marks"][1]["position"].get<double>(), testsupport::MARK_B, tol / 2);
    EXPECT_EQ(x["reference_marks"][1]["passes"], 2);
    EXPECT_FALSE(summary["axes"].contains("y"));

    // One CSV line per tick after the header; the PNG is a PNG.
    const std::string csv = slurp(written(".csv"));
    EXPECT_EQ(csv.substr(0, csv.find('\n')), "time_s,x_position,x_amplitude,x_lamp");
    EXPECT_EQ(static_cast<std::size_t>(std::count(csv.begin(), csv.end(), '\n')), samples + 1);
    EXPECT_EQ(slurp(written(".png")).substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_NE(written(".png").find("/Pelimorvant_3D_V1.03_signal-check_"), std::string::npos) << m_out;

    // The summary on standard output, the progress on standard error.
    EXPECT_NE(m_out.find("Axis X (mm): bad\n  travel  "), std::string::npos) << m_out;
    EXPECT_NE(m_out.find("  reference marks   "), std::string::npos) << m_out;
    EXPECT_NE(m_out.find("Verdict: bad\n"), std::string::npos) << m_out;
    EXPECT_NE(m_err.find("signal-check: 1 samples; X "), std::string::npos) << m_err;
}

TEST_F(SignalCheckCli, TheExitCodeFollowsTheVerdict) {
    struct Case {
        const char* name;
        int weakAmplitude;  // -1: none
        const char* axes;
        ExitCode code;
        const char* verdict;
    };
    const Case cases[] = {
        {"clean", -1, "x", ExitCode::OK, "good"},
        {"yellow", 90, "x", ExitCode::SIGNAL_CHECK, "check"},
        {"red", 5, "x", ExitCode::SIGNAL_BAD, "bad"},
        {"an axis that stands still", -1, "xy", ExitCode::SIGNAL_BAD, "bad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim().update([&](sim::DeviceModel& m) {
            m = sim::DeviceModel{};
            travel(m, device::AXIS_X, c.weakAmplitude);
            if (c.weakAmplitude >= 0) {
                // The weak region from the first tick on: a short check passes it whatever the load.
                m.axis[device::AXIS_X].motion.weakLow = 0.0;
                m.axis[device::AXIS_X].motion.weakHigh = 12.0;
            }
        });
        EXPECT_EQ(run({"signal-check", "COM3", "-a", c.axes, "-d", "1", "-o", m_output}), cli::toInt(c.code))
            << m_err;
        const CheckJson summary = CheckJson::parse(slurp(written(".json")));
        EXPECT_EQ(summary["verdict"], c.verdict);
        // The plot too, also from the Windows program (drawn with GDI, written with WIC).
        EXPECT_EQ(slurp(written(".png")).substr(0, 8), "\x89PNG\r\n\x1a\n") << m_err;
    }
}

TEST_F(SignalCheckCli, RefusesWhatCannotBeCheckedBeforeRecording) {
    sim().update([](sim::DeviceModel& m) { m.axis[device::AXIS_Z].encType = 1; });
    EXPECT_EQ(run({"signal-check", "COM3", "--axes", "xz", "--output", m_output}), cli::toInt(ExitCode::USAGE));
    EXPECT_NE(m_err.find("axis Z on COM3 is not in use with an analogue encoder"), std::string::npos) << m_err;
    EXPECT_TRUE(wireIs(CONNECT_WIRE));  // identified and read, then nothing more

    clearWire();
    EXPECT_EQ(run({"signal-check", "COM3", "--axes", "xx", "--output", m_output}), cli::toInt(ExitCode::USAGE));
    EXPECT_EQ(run({"signal-check", "COM3", "--axes", "w", "--output", m_output}), cli::toInt(ExitCode::USAGE));
    // A folder that cannot be made: a file stands where its parent would be.
    std::ofstream(m_output + "/file") << "x";
    EXPECT_EQ(run({"signal-check", "COM3", "--axes", "x", "--output", m_output + "/file/reports"}),
              cli::toInt(ExitCode::OUTPUT_FAILED));
    EXPECT_EQ(
        m_err.rfind("pelimorvant-cli: cannot make the output directory " + m_output + "/file/reports: ", 0),
        0u)
        << m_err;
    EXPECT_EQ(run({"signal-check", "COM3", "--axes", "x"}), cli::toInt(ExitCode::USAGE));
    EXPECT_EQ(wire(), "");
}

}  // namespace
