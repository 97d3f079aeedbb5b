// The signal check's analysis over tables of samples: travel, band ranges, reference marks as rising
// edges of the lamp, the verdict, which ticks are recorded, and the report's texts and files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "device/report_files.h"
#include "device/signal_check.h"
#include "device/signal_report.h"

namespace {

using namespace device;

// The bands serve as array indices into bandSamples and bandRanges, and a scoped enum does not
// convert to an integer by itself.
constexpr int GREEN = static_cast<int>(AmplitudeBand::Green);
constexpr int YELLOW = static_cast<int>(AmplitudeBand::Yellow);
constexpr int RED = static_cast<int>(AmplitudeBand::Red);

// Axis X alone: amplitude and lamp as functions of the position, sampled at the positions given.
struct Sweep {
    std::vector<float> positions;
    // By default the amplitude is green everywhere and the lamp stays off, so a test sets only
    // what it wants to vary.
    std::function<int(float)> amplitude = [](float) { return 60; };
    std::function<bool(float)> lamp = [](float) { return false; };
};

// from, from +- step, ... up to `to`.
std::vector<float> range(float from, float to, float step) {
    std::vector<float> out;
    // Rounding keeps the end point when the division lands just below a whole number; plain
    // truncation would then lose the last position. From 0 to 100 in steps of 0.5 this gives 200
    // steps and 201 positions.
    const int count = static_cast<int>(std::lround(std::abs(to - from) / step));
    const float signedStep = to >= from ? step : -step;
    // Each position is computed from the start, so rounding errors do not add up along the sweep.
    for (int i = 0; i <= count; ++i) out.push_back(from + signedStep * static_cast<float>(i));
    return out;
}

// The first list is taken by value and extended. When an upward and a downward range share their
// turning point, that position appears twice in a row.
std::vector<float> join(std::vector<float> a, const std::vector<float>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Plays a sweep into a recorder that checks X only and hands the recorder back, so a test can ask
// for its summary. The unit code defaults to 1, which the verdict cases below use for travel in
// millimetres.
SignalRecorder record(const Sweep& sweep, int dim = 1) {
    SignalCheckSetup setup;
    setup.axisMask = 1u << AXIS_X;
    setup.dim[AXIS_X] = dim;
    SignalRecorder recorder(setup);
    std::uint32_t ms = 0;
    for (const float position : sweep.positions) {
        SignalSample sample{};
        // The time advances before it is stored, so the first sample is at 100 ms and not at 0.
        sample.timeMs = ms += 100;
        sample.position[AXIS_X] = position;
        sample.amplitude[AXIS_X] = static_cast<std::int16_t>(sweep.amplitude(position));
        sample.lamps = sweep.lamp(position) ? 1 : 0;
        // An EXPECT is needed here, since gtest's ASSERT macros return without a value and this
        // function returns a recorder.
        EXPECT_EQ(recorder.addSample(sample), SignalRecorder::Outcome::Recorded);
    }
    return recorder;
}

::testing::AssertionResult rangesAre(const std::vector<PositionRange>& actual,
                                     const std::vector<PositionRange>& expected) {
    // The actual ranges are written out before any comparison, so both failure exits can show
    // them.
    std::ostringstream text;
    for (const PositionRange& r : actual) text << " [" << r.low << ", " << r.high << "]";
    // The sizes must agree before the loop, which uses one index for both lists.
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << "ranges:" << text.str();
    for (std::size_t i = 0; i < actual.size(); ++i) {
        // The tolerance absorbs the rounding of float positions such as 0.001f, which have no
        // exact binary form.
        if (std::abs(actual[i].low - expected[i].low) > 1e-4 || std::abs(actual[i].high - expected[i].high) > 1e-4)
            return ::testing::AssertionFailure() << "ranges:" << text.str();
    }
    return ::testing::AssertionSuccess();
}

TEST(SignalAnalysis, AWeakRegionIsRedOverItsRangeAndMakesTheAxisBad) {
    // Up and down over 0..100 with a weak region at 40..50; the profile starts narrow and grows.
    Sweep sweep;
    sweep.positions = join(range(0, 100, 0.5f), range(100, 0, 0.5f));
    sweep.amplitude = [](float p) { return p >= 40 && p <= 50 ? 20 : 60; };
    const SignalSummary s = record(sweep).summary();
    const AxisSummary& x = s.axis[AXIS_X];
    EXPECT_TRUE(x.checked);
    EXPECT_FALSE(s.axis[AXIS_Y].checked);
    // 201 positions up and 201 down; the turning point at 100 is counted twice.
    EXPECT_EQ(x.samples, 402u);
    EXPECT_DOUBLE_EQ(x.travelLow, 0.0);
    EXPECT_DOUBLE_EQ(x.travelHigh, 100.0);
    EXPECT_TRUE(x.moved);
    EXPECT_EQ(x.amplitudeLowest, 20);
    EXPECT_EQ(x.amplitudeHighest, 60);
    // 40 to 50 in steps of 0.5 is 21 positions, passed twice.
    EXPECT_EQ(x.bandSamples[RED], 42u);
    EXPECT_TRUE(rangesAre(x.bandRanges[RED], {{40, 50}}));
    // A range ends at the last sample that was in the band, not halfway to the next one, hence
    // 39.5 and 50.5 beside the weak region.
    EXPECT_TRUE(rangesAre(x.bandRanges[GREEN], {{0, 39.5}, {50.5, 100}}));
    EXPECT_TRUE(x.bandRanges[YELLOW].empty());
    // The mean is taken over samples, not over bins or positions: 22440 / 402, about 55.8.
    EXPECT_NEAR(x.amplitudeMean, (360 * 60 + 42 * 20) / 402.0, 1e-9);
    EXPECT_EQ(x.verdict, SignalVerdict::Bad);
    EXPECT_EQ(s.verdict, SignalVerdict::Bad);
}

// The verdict joins two questions. Any red sample or too little travel makes it bad, yellow
// without red makes it check, and green with enough travel makes it good. The amplitudes mark out
// the bands: 40 and 85 are still green, 30, 35 and 90 are yellow, and 96 is red.
TEST(SignalAnalysis, VerdictByBandsAndTravel) {
    struct Case {
        const char* name;
        float travel;  // the sweep goes from 0 to this
        // The code decides how travel is measured against the limit of 1 mm. With code 0 a travel
        // of 900 is 0.9 mm and too short, while with code 4 a travel of 0.05 is 1.27 mm and
        // enough. Code 9 is not known, so 0.5 is taken as millimetres.
        int dim;
        std::function<int(float)> amplitude;
        SignalVerdict verdict;
        bool moved;
    };
    const Case cases[] = {
        {"green everywhere", 10, 1, [](float) { return 60; }, SignalVerdict::Good, true},
        {"band edges 40 and 85 are green", 10, 1, [](float p) { return p < 5 ? 40 : 85; }, SignalVerdict::Good, true},
        {"yellow only", 10, 1, [](float p) { return p > 8 ? 90 : 60; }, SignalVerdict::Check, true},
        {"30 is yellow", 10, 1, [](float p) { return p > 8 ? 30 : 60; }, SignalVerdict::Check, true},
        {"yellow and red", 10, 1, [](float p) { return p > 8 ? 96 : p > 6 ? 35 : 60; }, SignalVerdict::Bad, true},
        {"beyond 100 clamps to red", 10, 1, [](float p) { return p > 8 ? 120 : 60; }, SignalVerdict::Bad, true},
        {"0.9 mm did not move", 0.9f, 1, [](float) { return 60; }, SignalVerdict::Bad, false},
        {"exactly 1 mm moved", 1.0f, 1, [](float) { return 60; }, SignalVerdict::Good, true},
        {"900 um did not move", 900, 0, [](float) { return 60; }, SignalVerdict::Bad, false},
        {"0.05 inch moved", 0.05f, 4, [](float) { return 60; }, SignalVerdict::Good, true},
        {"unknown unit counts as mm", 0.5f, 9, [](float) { return 60; }, SignalVerdict::Bad, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sweep sweep;
        // The step follows the travel, so each case has 51 samples and a short sweep does not fail
        // for lack of them.
        sweep.positions = range(0, c.travel, c.travel / 50);
        sweep.amplitude = c.amplitude;
        const SignalSummary s = record(sweep, c.dim).summary();
        EXPECT_EQ(s.axis[AXIS_X].verdict, c.verdict);
        EXPECT_EQ(s.axis[AXIS_X].moved, c.moved);
        EXPECT_EQ(s.verdict, c.verdict);
    }
}

TEST(SignalAnalysis, TheWorstCheckedAxisDecidesAndAnAxisWithoutSamplesIsBad) {
    SignalCheckSetup setup;
    setup.axisMask = (1u << AXIS_X) | (1u << AXIS_Z);
    SignalRecorder recorder(setup);
    for (int i = 0; i <= 20; ++i) {
        SignalSample sample{};
        sample.position[AXIS_X] = static_cast<float>(i);
        sample.position[AXIS_Y] = 0.0f;  // not checked: its zero amplitude counts for nothing
        sample.position[AXIS_Z] = static_cast<float>(i);
        sample.amplitude[AXIS_X] = 60;
        // One yellow sample among 21 is enough to take the axis from good to check.
        sample.amplitude[AXIS_Z] = i == 10 ? 90 : 60;
        recorder.addSample(sample);
    }
    SignalSummary s = recorder.summary();
    EXPECT_EQ(s.axis[AXIS_X].verdict, SignalVerdict::Good);
    EXPECT_EQ(s.axis[AXIS_Z].verdict, SignalVerdict::Check);
    EXPECT_EQ(s.verdict, SignalVerdict::Check);

    // With no samples there is no red either. The axis is bad because it has not moved.
    SignalRecorder empty(setup);
    s = empty.summary();
    EXPECT_EQ(s.axis[AXIS_X].samples, 0u);
    EXPECT_FALSE(s.axis[AXIS_X].moved);
    EXPECT_EQ(s.verdict, SignalVerdict::Bad);
}

// A pass is counted when the lamp goes from off to on, and passes whose lit stretches overlap
// become one mark. The position lies in the middle: on the 2 mm grid the lamp around 25 is seen at
// 24 and 26, which gives 25. At the turning point the lamp stays lit over 98, 100 and 98 again, so
// that is one edge and one pass at 99.
TEST(SignalAnalysis, ReferenceMarksAreRisingEdgesOfTheLampClusteredByPosition) {
    struct Case {
        const char* name;
        std::vector<float> positions;
        std::function<bool(float)> lamp;
        std::vector<std::pair<double, int>> marks;  // position, passes
    };
    // The returned lambda copies both parameters, because it is called long after this one has
    // returned.
    const auto near = [](float at, float half) { return [=](float p) { return std::abs(p - at) <= half; }; };
    const std::vector<float> upAndDown = join(range(0, 100, 2), range(100, 0, 2));
    const Case cases[] = {
        {"two marks seen on both passes", upAndDown,
         [](float p) { return std::abs(p - 25) <= 1.5f || std::abs(p - 75) <= 1.5f; },
         {{25, 2}, {75, 2}}},
        // Coarse steps: the lamp is seen at 24 going up and at 26 going down; the hulls overlap.
        {"a narrow mark from two sides", join(range(0, 48, 4), range(50, 2, 4)), near(25, 1.1f), {{25, 2}}},
        {"lamp on at the first sample is no edge", range(25, 60, 1), near(25, 2), {}},
        {"lamp on all the time", upAndDown, [](float) { return true; }, {}},
        {"a mark at the turning point", join(range(0, 100, 2), range(98, 50, 2)), near(99, 1.5f), {{99, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sweep sweep;
        sweep.positions = c.positions;
        sweep.lamp = c.lamp;
        const SignalSummary s = record(sweep).summary();
        const std::vector<ReferenceMark>& marks = s.axis[AXIS_X].marks;
        // The loop below indexes the expected list by the actual count, so a different size has to
        // end the test first.
        ASSERT_EQ(marks.size(), c.marks.size());
        for (std::size_t i = 0; i < marks.size(); ++i) {
            EXPECT_NEAR(marks[i].position, c.marks[i].first, 0.5);
            EXPECT_EQ(marks[i].passes, c.marks[i].second);
        }
    }
}

TEST(SignalRecording, OnlyCompleteTicksWithFinitePositionsAreRecorded) {
    SignalCheckSetup setup;
    setup.axisMask = 1u << AXIS_Y;
    SignalRecorder recorder(setup);
    TickResult tick;
    // A tick that is complete in every respect. The cases below each copy it and spoil one thing,
    // so a skip can be traced to that change.
    tick.polled = tick.positionsReplied = tick.refStatusReplied = tick.amplitudesReplied = true;
    tick.positionCount = tick.encRefCount = tick.swRefCount = tick.amplitudeCount = AXIS_COUNT;
    tick.sample.position[AXIS_Y] = 1.5f;
    tick.sample.amplitude[AXIS_Y] = 70000;  // saturates in the record, clamps in the analysis
    tick.lampOn[AXIS_Y] = true;
    EXPECT_EQ(recorder.addTick(tick, 100), SignalRecorder::Outcome::Recorded);
    ASSERT_EQ(recorder.samples().size(), 1u);
    // 70000 does not fit the 16-bit field and is held at its maximum. A plain cast could wrap
    // round to 4464 and look like a real reading.
    EXPECT_EQ(recorder.samples()[0].amplitude[AXIS_Y], 32767);
    EXPECT_EQ(recorder.samples()[0].lamps, 1u << AXIS_Y);

    const std::function<void(TickResult&)> incomplete[] = {
        [](TickResult& t) { t.amplitudesReplied = false; },
        [](TickResult& t) { t.positionsReplied = false; },
        [](TickResult& t) { t.refStatusReplied = false; },
        // Short replies: the checked axis's value was never said.
        [](TickResult& t) { t.amplitudeCount = AXIS_Y; },
        [](TickResult& t) { t.positionCount = AXIS_Y; },
        [](TickResult& t) { t.encRefCount = t.swRefCount = AXIS_Y; },
        [](TickResult& t) { t.sample.position[AXIS_Y] = std::nanf(""); },
        [](TickResult& t) { t.sample.position[AXIS_Y] = INFINITY; },
    };
    for (const auto& change : incomplete) {
        TickResult t = tick;
        change(t);
        EXPECT_EQ(recorder.addTick(t, 200), SignalRecorder::Outcome::Skipped);
    }
    TickResult paused;  // a paused tick is neither recorded nor counted as skipped
    EXPECT_EQ(recorder.addTick(paused, 300), SignalRecorder::Outcome::Skipped);
    // Completeness is judged for the axes in the mask alone, so a position on X that is not a
    // number must not cost the tick.
    TickResult xNotANumber = tick;  // an axis not checked may report anything
    xNotANumber.sample.position[AXIS_X] = std::nanf("");
    EXPECT_EQ(recorder.addTick(xNotANumber, 400), SignalRecorder::Outcome::Recorded);

    const SignalSummary s = recorder.summary();
    EXPECT_EQ(s.samples, 2u);
    // The eight spoiled ticks. The paused one also returned Skipped but is missing here and from
    // the total, which is 2 recorded + 8 skipped = 10.
    EXPECT_EQ(s.skippedTicks, 8u);
    EXPECT_EQ(s.ticks, 10u);
    // The duration is the time of the last recorded tick, counted from 0. Measured from the first
    // sample at 100 it would be 300.
    EXPECT_EQ(s.durationMs, 400u);
    // The record keeps 32767, and the limit to 100 is applied only when the summary is made.
    EXPECT_EQ(s.axis[AXIS_Y].amplitudeHighest, 100);
}

TEST(SignalRecording, StopsTakingSamplesAtTheBound) {
    SignalCheckSetup setup;
    setup.axisMask = 1u << AXIS_X;
    SignalRecorder recorder(setup);
    SignalSample sample{};
    for (std::size_t i = 0; i < MAX_SIGNAL_SAMPLES; ++i) {
        // The position runs through 0 to 999 again and again, so the travel stays small however
        // large the bound is.
        sample.position[AXIS_X] = static_cast<float>(i % 1000);
        // ASSERT stops at the first refusal; an EXPECT could report the same failure for every
        // sample left.
        ASSERT_EQ(recorder.addSample(sample), SignalRecorder::Outcome::Recorded);
    }
    EXPECT_TRUE(recorder.full());
    // Once full, the recorder refuses the sample and keeps what it has. Nothing older is dropped
    // to make room.
    EXPECT_EQ(recorder.addSample(sample), SignalRecorder::Outcome::Full);
    EXPECT_EQ(recorder.samples().size(), MAX_SIGNAL_SAMPLES);
}

// The first two samples lie close together, so the later ones at -300 and 700 force the profile to
// widen its bins and merge old ones. That must lose neither a sample nor an extreme, and the band
// positions must stay exact instead of being rounded to a bin.
TEST(SignalProfile, GrowingKeepsEveryBinsExtremesAndTheBandPositions) {
    AmplitudeProfile profile;
    profile.add(0.0f, 50);
    profile.add(0.001f, 20);
    const std::uint64_t narrow = profile.plotVersion();
    profile.add(-300.0f, 90);  // grows to the left
    profile.add(700.0f, 60);   // and to the right
    profile.add(350.0f, 10);
    EXPECT_GT(profile.plotVersion(), narrow);
    EXPECT_LE(profile.low(), -300.0);
    // The bins start at low() and have equal width, so this sum is the upper end of the covered
    // span, which must lie beyond the highest position.
    EXPECT_GT(profile.low() + PROFILE_BIN_COUNT * profile.binWidth(), 700.0);
    std::uint32_t count = 0;
    // The search starts from the opposite ends of the amplitude scale, so the first filled bin
    // replaces both values.
    int low = 100;
    int high = 0;
    for (const ProfileBin& bin : profile.bins()) {
        count += bin.count;
        // An empty bin has no sample behind its extremes, so they must not enter the comparison.
        if (bin.count > 0) {
            low = std::min<int>(low, bin.amplitudeLow);
            high = std::max<int>(high, bin.amplitudeHigh);
        }
    }
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(low, 10);
    EXPECT_EQ(high, 90);
    // 0 and 0.001 now share a bin; the bins passed over between samples do not break a range.
    EXPECT_TRUE(rangesAre(profile.bandRanges(AmplitudeBand::Red), {{0.001, 350}}));
    EXPECT_TRUE(rangesAre(profile.bandRanges(AmplitudeBand::Yellow), {{-300, -300}}));
    // Green stays in two pieces because the red sample at 350 lies between 0 and 700. Red runs on
    // from 0.001 to 350 because no sample of another band lies between those two.
    EXPECT_TRUE(rangesAre(profile.bandRanges(AmplitudeBand::Green), {{0, 0}, {700, 700}}));
    const std::uint64_t before = profile.plotVersion();
    profile.add(700.0f, 60);  // nothing a plot shows changes
    // The repeated sample raises a count but moves no extreme, so a plot that watches the version
    // need not be drawn again.
    EXPECT_EQ(profile.plotVersion(), before);
}

// Y is not in the mask and gets no columns. Positions are written with just enough digits to
// identify the float, 1234.5677 and -0.1, without the tail that widening to double would show. The
// amplitude -5 appears as recorded, since the clamp belongs to the analysis.
TEST(SignalReport, CsvHasTheCheckedAxesColumnsAndExactValues) {
    SignalCheckSetup setup;
    setup.axisMask = (1u << AXIS_X) | (1u << AXIS_Z);
    SignalRecorder recorder(setup);
    SignalSample sample{};
    sample.timeMs = 1234;
    sample.position[AXIS_X] = 1234.5677f;
    sample.position[AXIS_Z] = -0.1f;
    sample.amplitude[AXIS_X] = 61;
    sample.amplitude[AXIS_Z] = -5;
    sample.lamps = 1u << AXIS_Z;
    recorder.addSample(sample);
    EXPECT_EQ(signalCsv(recorder),
              "time_s,x_position,x_amplitude,x_lamp,z_position,z_amplitude,z_lamp\n"
              "1.234,1234.5677,61,0,-0.1,-5,1\n");
}

TEST(SignalReport, JsonAndSummaryLinesNameTheFindings) {
    Sweep sweep;
    sweep.positions = join(range(0, 100, 1), range(100, 0, 1));
    sweep.amplitude = [](float p) { return p >= 40 && p <= 50 ? 20 : 60; };
    sweep.lamp = [](float p) { return std::abs(p - 25) <= 0.5f; };
    const SignalSummary summary = record(sweep).summary();
    SignalReportInfo info;
    // Quotes, a control character and bytes above ASCII must all end up as valid JSON. The
    // expected text reads the high bytes as Windows-1252: 0x80 becomes the euro sign, while 0x81,
    // which has no character there, is escaped like the control character.
    info.firmware = "Pelimorvant 3D \"V1.03\"\x01\xb5\x80\x81";
    // tm counts years from 1900 and months from 0, so 124 and 2 mean March 2024.
    info.started.tm_year = 124;
    info.started.tm_mon = 2;
    info.started.tm_mday = 7;
    info.started.tm_hour = 9;
    info.started.tm_min = 5;
    info.started.tm_sec = 3;
    info.unit[AXIS_X] = "mm";
    const std::string json = signalJson(summary, info);
    EXPECT_NE(json.find("\"firmware\": \"Pelimorvant 3D \\\"V1.03\\\"\\u0001\u00b5\u20ac\\u0081\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"started\": \"2024-03-07T09:05:03\""), std::string::npos) << json;
    // 40 to 50 in steps of 1 is 11 positions, passed twice.
    EXPECT_NE(json.find("\"red\": {\"samples\": 22, \"ranges\": [[40, 50]]}"), std::string::npos) << json;
    // The lamp is lit within 0.5 of 25, which on a 1 mm grid is the one position 25. Lowest,
    // highest and centre therefore coincide, and each direction adds a pass.
    EXPECT_NE(json.find("\"reference_marks\": [{\"position\": 25, \"lowest\": 25, \"highest\": 25, \"passes\": 2}]"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"verdict\": \"bad\""), std::string::npos) << json;

    const std::string text = signalSummaryText(summary, info);
    EXPECT_NE(text.find("Axis X (mm): bad\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  travel            0.000 .. 100.000 (100.000)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  red               40.000 .. 50.000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  yellow            none\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  reference marks   25.000 (2 passes)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Verdict: bad\n"), std::string::npos) << text;
}

// The firmware text comes from the device and may hold anything, so path separators and other
// unsuitable characters become underscores and nothing is left at the front that would hide the
// file or leave the directory. A trailing period goes too, the length is cut to 40 characters, and
// a text with nothing usable becomes "unit".
TEST(SignalReport, FileNamesFromTheDevicesText) {
    struct Case {
        const char* firmware;
        const char* part;
    };
    const Case cases[] = {
        {"Pelimorvant 3D V1.03", "Pelimorvant_3D_V1.03"},
        {"../../etc/passwd", "etc_passwd"},
        {".hidden", "hidden"},
        {"a/b\\c:d*e", "a_b_c_d_e"},
        {"\x01\xff\xb5", "unit"},
        {"", "unit"},
        {"V1.03.", "V1.03"},
        {"0123456789012345678901234567890123456789-and-more", "0123456789012345678901234567890123456789"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        EXPECT_EQ(fileNamePart(c.firmware), c.part);
    }
    std::tm t{};
    t.tm_year = 124;
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 58;
    EXPECT_EQ(reportBaseName("Pelimorvant 3D V1.03", t), "Pelimorvant_3D_V1.03_signal-check_20241231-235958");
}

// Gives each test an empty directory of its own and removes it afterwards, so file names and entry
// counts do not depend on other tests.
class ReportFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/peli-report-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + m_dir + "'").c_str()); }

    // A file that cannot be opened reads as empty text, so a comparison with non-empty content
    // also proves that the file exists.
    static std::string contents(const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        // The shell creates this file before ls runs, so it turns up in its own listing and is
        // filtered out below. The -A option shows names starting with a period, so a hidden
        // leftover would be counted.
        const std::string listing = m_dir + "/listing";
        std::system(("ls -A '" + m_dir + "' > '" + listing + "'").c_str());
        std::ifstream in(listing);
        for (std::string name; std::getline(in, name);)
            if (name != "listing")
                names.push_back(name);
        return names;
    }

    std::string m_dir;
};

TEST_F(ReportFilesTest, WritesTheSetAndNeverOverwrites) {
    const std::vector<ReportFile> files = {{".csv", "a,b\n"}, {".json", "{}\n"}};
    const ReportWriteResult first = writeReportFiles(m_dir, "unit_signal-check_1", files);
    ASSERT_TRUE(first.ok) << first.error;
    // The paths come back in the order of the files passed in, which the checks on paths[0] rely
    // on.
    EXPECT_EQ(first.paths, (std::vector<std::string>{m_dir + "/unit_signal-check_1.csv",
                                                     m_dir + "/unit_signal-check_1.json"}));
    EXPECT_EQ(contents(first.paths[0]), "a,b\n");
    // Someone else's file with one of the names: the whole set moves to the next free suffix.
    std::ofstream(m_dir + "/unit_signal-check_1-2.json") << "theirs";
    const ReportWriteResult second = writeReportFiles(m_dir, "unit_signal-check_1", files);
    ASSERT_TRUE(second.ok) << second.error;
    EXPECT_EQ(second.paths[0], m_dir + "/unit_signal-check_1-3.csv");
    EXPECT_EQ(contents(m_dir + "/unit_signal-check_1-2.json"), "theirs");
    EXPECT_FALSE(std::ifstream(m_dir + "/unit_signal-check_1-2.csv").good());  // released again
    // No temporary file is left behind.
    EXPECT_EQ(entries().size(), 5u);
}

// The target directory is not created on demand. The result carries the system's own error text,
// and no path is listed when nothing was written.
TEST_F(ReportFilesTest, AFailureIsReportedWithItsReason) {
    const ReportWriteResult missing = writeReportFiles(m_dir + "/absent", "r", {{".csv", "x"}});
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("No such file or directory"), std::string::npos) << missing.error;
    EXPECT_TRUE(missing.paths.empty());
}

}  // namespace
