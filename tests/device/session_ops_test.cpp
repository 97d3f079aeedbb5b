// The device session's operations as the window and the command-line program use them: connecting
// (open, identify, close again when no Pelimorvant 3D answers), send and save with their read-back
// rule, and a hung-up line reported by the operation that met it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "device/session.h"
#include "tests/support/sim_fixture.h"

namespace {

using namespace device;

// Runs one Session against the simulated device and checks each operation from three sides: the
// bytes the device received, the returned result, and the DeviceState that test and session share.
// Since the port starts closed, a test first connects, by port number or by path, and then
// operates. The transcripts below are what a settings read puts on the wire; which one applies
// depends on whether the encoder count is asked for as the last query.
const std::string READ_WITHOUT_COUNT =
    "\r\r?version\r\r?enctype\r\r?encperiod\r\r?encdir\r\r?dim\r\r?originoffset\r\r?originsw\r"
    "\r?originref\r\r?resolution\r";
const std::string READ_WITH_COUNT = READ_WITHOUT_COUNT + "\r?encnumber\r";

class SessionOpsTest : public testsupport::SimLinkTest {
  protected:
    // connect() has to open the port itself, so the fixture must not have opened it already.
    bool openPortAtSetUp() const override { return false; }
    DeviceState state;
    // Bound to the state above, so a test can set a field there to steer the next operation and
    // read back what it changed. The state is declared first because members are initialised in
    // declaration order.
    Session session{port(), state};
};

TEST_F(SessionOpsTest, ConnectOpensIdentifiesAndKeepsOnlyAPelimorvant) {
    struct Case {
        const char* name;
        std::optional<std::string> version;  // nothing: the device stays silent
        bool connected;
    };
    const Case cases[] = {
        {"pelimorvant", "Pelimorvant 3D V1.03", true},
        {"another device", "Modem OK", false},
        {"silent", std::nullopt, false},
    };
    testsupport::PortsDir ports;
    ASSERT_TRUE(ports.link(3, sim().ttyPath()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set in every case, so silence from one case cannot carry over into another.
        setFaults([&c](sim::Faults& f) { f.silent = !c.version; });
        if (c.version)
            sim().update([&c](sim::DeviceModel& m) { m.version = *c.version; });
        clearWire();
        // Sampled inside the callback, because the query is already on the wire by the time
        // connect() returns.
        bool wireEmptyWhenOpened = false;
        const ConnectResult result = session.connect(3, [&] {
            wireEmptyWhenOpened = wire().empty();
            EXPECT_TRUE(session.isOpen());
        });
        EXPECT_TRUE(wireIs("?version\r"));
        EXPECT_TRUE(wireEmptyWhenOpened) << "the opened step runs before the identification";
        EXPECT_TRUE(result.opened);
        EXPECT_EQ(result.connected(), c.connected);
        EXPECT_EQ(session.isOpen(), c.connected);
        EXPECT_EQ(result.identity.replied, c.version.has_value());
        // A silent device leaves the text empty, not null.
        EXPECT_STREQ(result.identity.text, c.version.value_or("").c_str());
        EXPECT_EQ(result.roundTripMs > 0.0, c.version.has_value());
        EXPECT_FALSE(result.linkLost);
        // In the two rejected cases the port is closed already, so this also covers disconnecting
        // a closed session.
        session.disconnect();
        EXPECT_FALSE(session.isOpen());
    }
}

TEST_F(SessionOpsTest, APortThatDoesNotOpenSaysWhyAndWritesNothing) {
    testsupport::PortsDir ports;  // empty: COM5 does not exist
    bool openedRan = false;
    const ConnectResult result = session.connect(5, [&] { openedRan = true; });
    EXPECT_FALSE(result.opened);
    EXPECT_FALSE(openedRan);
    EXPECT_EQ(result.openFailure.cause, serial::OpenError::NoSuchPort);
    EXPECT_FALSE(session.isOpen());
    EXPECT_TRUE(wire().empty());

    // A path is opened once, and says why just the same.
    const ConnectResult byPath = session.connect(ports.path() + "/COM5");
    EXPECT_FALSE(byPath.opened);
    EXPECT_EQ(byPath.openFailure.cause, serial::OpenError::NoSuchPort);
}

// One operation for the window's Send/Save and the command-line program's write: the commands, then the
// read-back with the encoder count only while X is in use; the record as sent is kept beside it.
TEST_F(SessionOpsTest, SendAndSaveReadBackByTheirRule) {
    ASSERT_TRUE(session.connect(sim().ttyPath()).connected());
    // Fills state.settings from the device; the offset texts below are formatted from it, so the
    // sends repeat the offsets the device already has.
    ASSERT_TRUE(session.readSettings(true).result.encNumberReplied);
    SendInput input;
    for (int a = 0; a < AXIS_COUNT; ++a) {
        input.periodText[a] = "0.04";
        input.offsetText[a] = fieldText(state.settings.originOffset[a]);
    }
    struct Case {
        const char* name;
        bool save;
        bool xInUse;
        ReadBack readBack;
        std::string readWire;
    };
    const Case cases[] = {
        {"send", false, true, ReadBack::AfterSend, READ_WITH_COUNT},
        {"save", true, true, ReadBack::AfterSend, READ_WITH_COUNT},
        {"send, X not in use", false, false, ReadBack::AfterSend, READ_WITHOUT_COUNT},
        {"send alone", false, true, ReadBack::None, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The session sees this through the shared state, and it decides whether the read-back
        // ends with ?encnumber.
        state.settings.active[AXIS_X] = c.xInUse ? 1 : 0;
        clearWire();
        const SendOutcome outcome =
            c.save ? session.save(input, c.readBack) : session.send(input, c.readBack);
        const std::string written = wire();
        // Only the tail of the wire is compared, as other commands go out earlier. For "send
        // alone" the tail is just the 15 bytes of the resolution command, which proves that no
        // read-back followed it.
        const std::string sent = std::string(c.save ? "\r!save\r" : "\r!resolution 3\r") + c.readWire;
        // Must stop the test here: with fewer bytes written, the unsigned subtraction below would
        // wrap and substr would throw.
        ASSERT_GE(written.size(), sent.size());
        EXPECT_EQ(testsupport::escapeBytes(written.substr(written.size() - sent.size())),
                  testsupport::escapeBytes(sent));
        EXPECT_EQ(outcome.readBack, c.readBack == ReadBack::AfterSend);
        EXPECT_EQ(outcome.readBackWithCount, c.readBack == ReadBack::AfterSend && c.xInUse);
        EXPECT_EQ(outcome.sent.saveReplied, c.save);
        EXPECT_DOUBLE_EQ(outcome.asSent.encPeriod[AXIS_Y], 0.04);
        EXPECT_DOUBLE_EQ(sim().model().axis[AXIS_Y].encPeriod, 0.04);
        if (outcome.readBack) {
            EXPECT_TRUE(outcome.readBackResult.encPeriodReplied);
        }
        // Holds for "send alone" too: the pause does not depend on a read-back.
        EXPECT_EQ(state.pollPauseTicks, PAUSE_TICKS_AFTER_SEND);
    }
}

TEST_F(SessionOpsTest, ActivationSendsTheEncoderCountPausesFourTicksAndReadsBackWithoutTheCount) {
    const char* const expected[] = {"\r!encnumber 1\r", "\r!encnumber 2\r", "\r!encnumber 3\r"};
    ASSERT_TRUE(session.connect(sim().ttyPath()).connected());
    for (int a = 0; a < AXIS_COUNT; ++a) {
        SCOPED_TRACE(a);
        clearWire();
        // A fresh record for each axis, so the active flag and the pause checked below can only
        // come from this activation.
        state = DeviceState{};
        state.pollPauseTicks = 0;
        const ActivateResult result = session.activate(static_cast<AxisIndex>(a));
        EXPECT_TRUE(wireIs(std::string(expected[a]) + READ_WITHOUT_COUNT));
        EXPECT_EQ(state.pollPauseTicks, PAUSE_TICKS_AFTER_ACTIVATION);
        EXPECT_EQ(state.settings.active[a], 1);
        // The count is the axis index plus one: activating index 2 sends "!encnumber 3".
        EXPECT_EQ(sim().model().encNumber, a + 1);
        EXPECT_TRUE(result.readBack.resolutionReplied);
        // Unlike after a send, the count is not queried even when X is the axis just activated.
        EXPECT_FALSE(result.readBack.encNumberQueried);
    }
}

TEST_F(SessionOpsTest, AHungUpLineIsReportedByTheOperationThatMetIt) {
    ASSERT_TRUE(session.connect(sim().ttyPath()).connected());
    // With no pause left to run down, the first tick polls and shows the line working before it is
    // hung up.
    state.pollPauseTicks = 0;
    SessionTick tick;
    session.tick(0, tick);
    EXPECT_TRUE(tick.result.polled);
    EXPECT_FALSE(tick.linkLost);

    sim().hangUp();
    session.tick(0, tick);
    EXPECT_TRUE(tick.linkLost);
    EXPECT_TRUE(session.linkLost());
    // The loss persists: a later operation of another kind reports it as well, until the session
    // is disconnected.
    EXPECT_TRUE(session.zero(AXIS_X).linkLost);
    // Disconnecting ends it: a closed link has lost nothing.
    session.disconnect();
    EXPECT_FALSE(session.linkLost());
}

}  // namespace
