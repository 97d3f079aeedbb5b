// The motion model of a simulated axis: travel back and forth, amplitude and reference status by
// position, moving by query, and the program's options.
#include <gtest/gtest.h>

#include "sim/motion.h"
#include "sim/simulator.h"

namespace {

using sim::DeviceModel;

DeviceModel travelling(double secondsPerQuery = 0.0) {
    DeviceModel m;
    sim::AxisMotion& motion = m.axis[1].motion;
    motion.enabled = true;
    motion.low = 0.0;
    motion.high = 10.0;
    motion.speed = 4.0;
    motion.weakLow = 6.0;
    motion.weakHigh = 7.0;
    motion.weakAmplitude = 15;
    motion.marks = {2.0};
    motion.markHalfWidth = 0.25;
    motion.secondsPerPositionQuery = secondsPerQuery;
    m.axis[1].position = 0.0;
    return m;
}

TEST(Motion, TravelsBackAndForthAndTheSignalFollowsThePosition) {
    DeviceModel m = travelling();
    struct Step {
        double seconds;
        double position;
        int amplitude;
        int refStatus;
    };
    const Step steps[] = {
        {0.5, 2.0, 60, 1},   // on the mark
        {1.125, 6.5, 15, 0}, // in the weak region
        {1.0, 9.5, 60, 0},   // turns at 10
        {6.0, 5.5, 60, 0},   // 24 units: a whole round trip, then 4 down
        {1.25, 0.5, 60, 0},
        {0.5, 1.5, 60, 0},   // turns at 0
        {0.125, 2.0, 60, 1},
    };
    for (const Step& step : steps) {
        sim::advanceMotion(m, step.seconds);
        EXPECT_NEAR(m.axis[1].position, step.position, 1e-9);
        EXPECT_EQ(m.axis[1].amplitude, step.amplitude);
        EXPECT_EQ(m.axis[1].encRefStatus, step.refStatus);
    }
    // The other axes keep what they had.
    EXPECT_EQ(m.axis[0].position, 0.0);
    EXPECT_EQ(m.axis[0].amplitude, 60);
}

TEST(Motion, MovedByQueryOnlyEachPositionQueryMovesTheAxis) {
    DeviceModel m = travelling(0.5);
    sim::advanceMotion(m, 3.0);  // the clock does not move it
    EXPECT_EQ(m.axis[1].position, 0.0);
    for (const char* line : {"?encamp", "", "?posx", "!pos y 0"}) sim::motionBeforeCommand(m, line);
    EXPECT_EQ(m.axis[1].position, 0.0);
    sim::motionBeforeCommand(m, "?pos");
    sim::motionBeforeCommand(m, " ?pos ");
    EXPECT_DOUBLE_EQ(m.axis[1].position, 4.0);
    // The device's own answer goes through the same path.
    std::string reply;
    bool save = false;
    sim::motionBeforeCommand(m, "?pos");
    ASSERT_TRUE(sim::handleCommand(m, "?pos", reply, save));
    EXPECT_EQ(reply, "0.000000 6.000000 0.000000");
}

TEST(Motion, ProgramOptions) {
    DeviceModel m;
    EXPECT_TRUE(sim::parseTravelOption("y:-5:20.5:3", m));
    EXPECT_TRUE(m.axis[1].motion.enabled);
    EXPECT_EQ(m.axis[1].motion.low, -5.0);
    EXPECT_EQ(m.axis[1].motion.high, 20.5);
    EXPECT_EQ(m.axis[1].motion.speed, 3.0);
    EXPECT_EQ(m.axis[1].position, -5.0);
    EXPECT_DOUBLE_EQ(m.axis[1].motion.markHalfWidth, 0.6 * 3 * 0.1);  // every 10 Hz poll sees a mark
    EXPECT_TRUE(sim::parseWeakOption("y:4:6:25", m));
    EXPECT_EQ(m.axis[1].motion.weakAmplitude, 25);
    EXPECT_TRUE(sim::parseMarkOption("y:1.5", m));
    EXPECT_TRUE(sim::parseMarkOption("y:12", m));
    EXPECT_EQ(m.axis[1].motion.marks, (std::vector<double>{1.5, 12.0}));
    for (const char* bad : {"", "y", "w:1:2:3", "y:1:2", "y:1:2:3:4", "y:2:1:3", "y:1:2:0", "y:1:x:3", "y::2:3"}) {
        SCOPED_TRACE(bad);
        DeviceModel untouched;
        EXPECT_FALSE(sim::parseTravelOption(bad, untouched));
        EXPECT_FALSE(untouched.axis[1].motion.enabled);
    }
    EXPECT_FALSE(sim::parseWeakOption("y:1:2:101", m));
    EXPECT_FALSE(sim::parseWeakOption("y:1:2:50.5", m));
    EXPECT_FALSE(sim::parseMarkOption("y:1:2", m));
}

}  // namespace
