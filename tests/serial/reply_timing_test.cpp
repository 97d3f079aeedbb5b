// The reply waits and line bounds that the exchange derives from what a link's replies show.
#include <gtest/gtest.h>

#include <functional>

#include "serial/reply_timing.h"

namespace {

using serial::ReplyTiming;
using Micros = std::chrono::microseconds;

Micros ms(double value) {
    return Micros(static_cast<long>(value * 1000.0));
}

// A query answered after `roundTripMs` whose line of `chars` characters took `lineMs`.
void answered(ReplyTiming& t, double roundTripMs, int chars = 20, double lineMs = 0.2) {
    t.replied(ms(roundTripMs));
    t.lineRead(ms(lineMs), chars, true);
    t.firstQueryDone();
}

struct TimingCase {
    const char* name;
    std::function<void(ReplyTiming&)> history;
    int replyWaitMs;
    int extendedWaitMs;
    int lineBoundMs;
};

class Timing : public ::testing::TestWithParam<TimingCase> {};

TEST_P(Timing, WaitsFollowTheReplies) {
    const TimingCase& c = GetParam();
    ReplyTiming t;
    t.reset();
    c.history(t);
    EXPECT_EQ(t.replyWaitMs(), c.replyWaitMs);
    EXPECT_EQ(t.extendedWaitMs(), c.extendedWaitMs);
    EXPECT_EQ(t.lineBoundMs(), c.lineBoundMs);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Histories, Timing, ::testing::Values(
    // Nothing known: the identification waits a second for its reply and 800 ms for its line.
    TimingCase{"NewLink", [](ReplyTiming&) {}, 1000, 1000, 800},
    // A prompt device (USB cable, pseudo-terminal) keeps the 50 ms it always had.
    TimingCase{"PromptDevice",
               [](ReplyTiming& r) { for (double rtt : {0.1, 2.0, 3.5, 0.4}) answered(r, rtt); }, 50, 1000, 50},
    TimingCase{"UsbAdapterLatencyTimer", [](ReplyTiming& r) { answered(r, 12.5); }, 50, 1000, 50},
    // Slow links: four round trips, up to the ceiling.
    TimingCase{"Latency60", [](ReplyTiming& r) { answered(r, 60); }, 240, 1000, 50},
    TimingCase{"Latency150", [](ReplyTiming& r) { answered(r, 150); }, 600, 1000, 50},
    TimingCase{"Latency400", [](ReplyTiming& r) { answered(r, 400); }, 1000, 1000, 50},
    // A burst raises the wait at once; quick replies bring it down an eighth of the way each.
    TimingCase{"BurstFollowedAtOnce",
               [](ReplyTiming& r) { answered(r, 10); answered(r, 200); }, 800, 1000, 50},
    TimingCase{"SlowlyDownAfterABurst",
               [](ReplyTiming& r) { answered(r, 200); answered(r, 8); }, 704, 1000, 50},
    // A device that stopped answering: no more extension until it answers again.
    TimingCase{"SilentAfterAnswering", [](ReplyTiming& r) { answered(r, 1); r.missed(); }, 50, 50, 50},
    TimingCase{"AnswersAgain",
               [](ReplyTiming& r) { answered(r, 1); r.missed(); answered(r, 1); }, 50, 1000, 50},
    TimingCase{"SilentFromTheStart", [](ReplyTiming& r) { r.missed(); r.firstQueryDone(); }, 50, 50, 50},
    // Bytes 10 ms apart: a full line takes 630 ms, the bound is half as much again.
    TimingCase{"TricklingBytes", [](ReplyTiming& r) { answered(r, 60, 21, 200); }, 240, 1000, 945},
    TimingCase{"VerySlowBytesHitTheCeiling",
               [](ReplyTiming& r) { answered(r, 60, 21, 800); }, 240, 1000, 1000},
    // A line cut by its bound says nothing about the byte rate.
    TimingCase{"CutLineIgnored",
               [](ReplyTiming& r) { r.replied(ms(1)); r.lineRead(ms(800), 20, false); r.firstQueryDone(); },
               50, 1000, 50},
    TimingCase{"RaisedFloor",
               [](ReplyTiming& r) { r.setReplyWaitFloorMs(2000); answered(r, 1); }, 2000, 2000, 50}),
    [](const ::testing::TestParamInfo<TimingCase>& p) { return std::string(p.param.name); });
// clang-format on

TEST(TimingSave, WaitsForTheStoreAndTheRoundTrip) {
    ReplyTiming t;
    t.reset();
    EXPECT_EQ(t.saveAckWaitMs(), ReplyTiming::SAVE_ACK_WAIT_MS);
    answered(t, 150);
    EXPECT_EQ(t.saveAckWaitMs(), ReplyTiming::SAVE_ACK_WAIT_MS + 150);
    EXPECT_NEAR(t.roundTripMs(), 150.0, 1e-9);
}

TEST(TimingReset, ForgetsTheLinkButKeepsTheFloor) {
    ReplyTiming t;
    t.setReplyWaitFloorMs(300);
    answered(t, 150);
    t.missed();
    t.reset();
    EXPECT_FALSE(t.measured());
    EXPECT_LT(t.roundTripMs(), 0);
    EXPECT_FALSE(t.outOfStep());
    EXPECT_EQ(t.replyWaitMs(), ReplyTiming::FIRST_REPLY_WAIT_MS);
    t.firstQueryDone();
    EXPECT_EQ(t.replyWaitMs(), 300);
}

// Out of step, an unanswered question is owed its reply until a line comes or the longest reply wait has
// passed: nothing new is asked meanwhile. Then the line must have been quiet for the quiet time.
TEST(TimingOutOfStep, TheNextQuestionWaitsForTheOwedReplyAndForQuiet) {
    using Clock = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    ReplyTiming t;
    t.reset();
    answered(t, 60);
    EXPECT_FALSE(t.outOfStep());
    EXPECT_EQ(t.quietMs(), 240);
    const Clock::time_point asked = Clock::now();
    const Clock::time_point longAgo = asked - std::chrono::hours(1);
    t.asked(asked);
    t.missed();
    EXPECT_TRUE(t.outOfStep());
    EXPECT_FALSE(t.answering());
    EXPECT_EQ(t.nextQuestionAt(longAgo), asked + milliseconds(ReplyTiming::REPLY_WAIT_MAX_MS));
    // Its late reply comes: nothing is owed, and the next question waits only for the line to be quiet.
    t.heard(asked - milliseconds(1));  // what came before the question is no reply to it
    EXPECT_FALSE(t.answering());
    const Clock::time_point late = asked + milliseconds(300);
    t.heard(late);
    EXPECT_TRUE(t.answering());
    EXPECT_EQ(t.nextQuestionAt(late), late + milliseconds(240));
    EXPECT_TRUE(t.outOfStep());
    t.inStep();
    EXPECT_FALSE(t.outOfStep());
    t.lostStep();  // a reply cut by the line bound: out of step, nothing owed
    EXPECT_TRUE(t.outOfStep());
    EXPECT_EQ(t.nextQuestionAt(late), late + milliseconds(240));
}

}  // namespace
