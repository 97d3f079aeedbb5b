// Connecting, identifying, Disconnect, reconnecting and a line that hangs up, through the real window,
// the real serial link and the simulated device.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <filesystem>

#include "tests/support/window_fixture.h"

namespace window_test {
namespace {

// Ids enabled while the window has not been connected yet. They are plain numbers, so a
// renumbering in the id header has to be repeated here. 1087 to 1089 are the amplitude bars.
const std::vector<int> ENABLED_AT_START = {1,    1000, 1001, 1003, 1012, 1013,
                                          1084, 1085, 1086, 1087, 1088, 1089};
// What a connection enables beyond the start-up set and the per-axis lists of axisInUse. The order
// is free, because unite sorts.
const std::vector<int> CONNECTED_ENABLED = {1053, 1054, 1011, 1014, 1015, 1016, 1004, 1099, 1002,
                                            1008, 1009, 1010, 1005, 1006, 1007, 1017, 1055, 1056,
                                            1057, 1052, 1077, 1076, 1078, 1079, 1080, 1100};

// Set union as a sorted list. std::unique removes only neighbouring duplicates, so the sort has to
// come first: {3, 1} and {1, 2} become {1, 1, 2, 3} and then {1, 2, 3}.
std::vector<int> unite(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    a = sorted(a);
    a.erase(std::unique(a.begin(), a.end()), a.end());
    return a;
}

// Set difference as a sorted list; ids in b that a does not hold are ignored. {5, 1, 3} without
// {3, 9} gives {1, 5}.
std::vector<int> without(std::vector<int> a, const std::vector<int>& b) {
    a.erase(std::remove_if(a.begin(), a.end(), [&](int v) { return std::count(b.begin(), b.end(), v) > 0; }),
            a.end());
    return sorted(a);
}

// The configuration controls of an axis in use with a 1 Vpp encoder and no machine zero: everything but
// the offset group, and its amplitude box.
std::vector<int> axisInUse(device::AxisIndex a) {
    return {id::ENCODER_GROUP[a],   id::TYPE_COMBO[a], id::REVERSE_CHECK[a], id::DIRECTION_LABEL[a],
            id::UNIT_LABEL[a],      id::UNIT_COMBO[a], id::TYPE_LABEL[a],    id::ZERO_MODE_COMBO[a],
            id::ZERO_MODE_LABEL[a], id::ZERO_GROUP[a], id::PERIOD_LABEL[a],  id::PERIOD_EDIT[a],
            id::PERIOD_UNIT[a],     id::AMP_CHECK[a]};
}

// Takes the port list out of the start-up set, since it is locked during a connection, then adds
// the common and the per-axis ids. Lists may overlap, because unite drops duplicates.
std::vector<int> connectedEnabled() {
    std::vector<int> ids = unite(without(ENABLED_AT_START, {id::PORT_LIST}), CONNECTED_ENABLED);
    for (device::AxisIndex axis : AXES) ids = unite(ids, axisInUse(axis));
    return ids;
}

// After Disconnect: the start-up set without the bars.
const std::vector<int> DISCONNECTED_ENABLED = {1, 1000, 1001, 1003, 1012, 1013, 1084, 1085, 1086};

class SessionTest : public WindowTest {};

TEST_F(SessionTest, ConnectingIdentifiesReadsTheSettingsAndEnablesTheConnectedWindow) {
    startDevice();
    openWindow();
    // Cleared once the window is open, so that the comparison with CONNECT_WIRE sees only what
    // choosing the port sends.
    device().clearLog();
    choosePort(QStringLiteral("COM3"));
    EXPECT_EQ(wire(CONNECT_WIRE), CONNECT_WIRE);
    EXPECT_EQ(dlg().controls().text(id::STATE_TEXT), QStringLiteral("Connected!"));
    EXPECT_EQ(dlg().controls().text(id::FIRMWARE_TEXT), QStringLiteral("Pelimorvant 3D V1.03"));
    EXPECT_EQ(dlg().controls().text(id::PORT_LIST), QStringLiteral("COM3"));
    EXPECT_TRUE(link().isOpen());
    EXPECT_TRUE(dlg().pollTimerRunning());
    EXPECT_TRUE(sameControls(enabledControls(dlg()), connectedEnabled()));
    EXPECT_TRUE(hiddenControls(dlg()).empty());
    for (device::AxisIndex axis : AXES) {
        EXPECT_FALSE(dlg().controls().isChecked(id::AMP_CHECK[axis]));
        EXPECT_EQ(dlg().controls().text(id::AMP_TEXT[axis]), QStringLiteral("0 %"));
        EXPECT_TRUE(dlg().controls().isChecked(id::ACTIVE_CHECK[axis]));
        EXPECT_EQ(dlg().controls().text(id::POS_UNIT_TEXT[axis]), QStringLiteral("mm"));
    }
}

TEST_F(SessionTest, WithOneEncoderTheOtherAxesShowNoValues) {
    connectWindow([](sim::DeviceModel& m) {
        // Leaves only X in use. Y and Z are still given the reverse direction on the device, so
        // their unticked boxes below show that the window withholds the value, not that the device
        // had nothing to report.
        m.encNumber = 1;
        m.axis[AXIS_Y].encDir = 1;
        m.axis[AXIS_Z].encDir = 1;
    });
    for (device::AxisIndex axis : {AXIS_Y, AXIS_Z}) {
        for (int controlId : {id::UNIT_COMBO[axis], id::ZERO_MODE_COMBO[axis], id::OFFSET_EDIT[axis],
                              id::TYPE_COMBO[axis], id::PERIOD_EDIT[axis]})
            EXPECT_EQ(dlg().controls().text(controlId), QString()) << controlId;
        EXPECT_FALSE(dlg().controls().isChecked(id::REVERSE_CHECK[axis]));
        EXPECT_TRUE(
            sameControls(hiddenControls(dlg()), sorted(unite(positionRow(AXIS_Y), positionRow(AXIS_Z)))));
    }
    EXPECT_NE(dlg().controls().text(id::TYPE_COMBO[AXIS_X]), QString());

    // Disconnect keeps each row as it was: X visible, Y and Z hidden.
    click(id::DISCONNECT);
    EXPECT_TRUE(sameControls(hiddenControls(dlg()), sorted(unite(positionRow(AXIS_Y), positionRow(AXIS_Z)))));
}


// The version reply is shown in the device's code page, Windows-1252: by the identification alone
// (another device) and by the settings read that follows a successful one.
TEST_F(SessionTest, TheFirmwareTextIsDecodedAsWindows1252) {
    // The bytes stand for the characters on the next line: 0x80 is the euro sign, 0xb5 the micro
    // sign, 0xe4 an a with umlaut. 0x81 has no character in Windows-1252 and is expected as the
    // control character U+0081. A hex escape swallows every hex digit after it, which is why an m
    // can follow \xb5 directly but a letter from a to f could not.
    const std::string bytes = " \x80 \x8a\x9f \x81 \xb5m \xe4";
    const QString shown = QString::fromUtf8(" \u20ac \u0160\u0178 \u0081 \u00b5m \u00e4");
    for (const std::string name : {"Pelimorvant 3D V1.03", "Acme Encoder"}) {
        SCOPED_TRACE(name);
        // Device and window are started in the first round and kept for the second, so only the
        // version changes between the two.
        if (!deviceStarted())
            startDevice();
        device().update([&](sim::DeviceModel& m) { m.version = name + bytes; });
        if (!windowOpen())
            openWindow();
        choosePort(QStringLiteral("COM3"));
        EXPECT_EQ(dlg().controls().text(id::FIRMWARE_TEXT), QString::fromStdString(name) + shown);
        // The second name is refused at identification, which leaves the link closed and nothing
        // to disconnect.
        if (link().isOpen())
            click(id::DISCONNECT);
    }
}

enum class Failure { BusyPort, PortGone, SilentDevice, OtherDevice };

// One way for a connection to fail, and what the window and the device's log must show afterwards.
// The expected wire is empty for the two cases in which the port cannot be opened.
struct FailureCase {
    const char* name;
    Failure failure;
    const char* state;
    const char* firmware;
    const char* portText;  // the port list's text afterwards: the chosen entry
    std::string wire;
};

// GoogleTest finds this overload through the argument's namespace and uses it in failure messages,
// so it has to stay in the same namespace as the type.
void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class ConnectionFailure : public WindowTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ConnectionFailure, LeavesNothingOpenAndThePortCanBeChosenAgain) {
    const FailureCase& c = GetParam();
    startDevice([&](sim::DeviceModel& m) {
        if (c.failure == Failure::OtherDevice)
            m.version = "Acme Encoder 2.0";
    });
    if (c.failure == Failure::SilentDevice) {
        sim::Faults faults;
        faults.silent = true;
        device().setFaults(faults);
    }
    openWindow();
    const std::string com3 = portsDir() + "/COM3";
    // Read before the PortGone case removes the link, since the same target is needed to put it
    // back later. This also requires COM3 to be a symbolic link: read_symlink throws for anything
    // else.
    const std::string target = std::filesystem::read_symlink(com3);
    int holder = -1;
    if (c.failure == Failure::BusyPort) {
        // Another program holds the port.
        holder = ::open(com3.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(holder, 0);
        // A flock lock belongs to the open file description, so it conflicts with a lock taken
        // through another open even within this one process. LOCK_NB turns a lock held elsewhere
        // into a failed assertion instead of a hang.
        ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    }
    if (c.failure == Failure::PortGone)
        std::filesystem::remove(com3);
    device().clearLog();

    choosePort(QStringLiteral("COM3"));
    EXPECT_EQ(dlg().controls().text(id::STATE_TEXT), QString::fromUtf8(c.state));
    EXPECT_EQ(dlg().controls().text(id::FIRMWARE_TEXT), QString::fromUtf8(c.firmware));
    EXPECT_EQ(dlg().controls().text(id::PORT_LIST), QString::fromUtf8(c.portText));
    EXPECT_EQ(wire(c.wire), c.wire);
    EXPECT_FALSE(link().isOpen());
    EXPECT_FALSE(dlg().pollTimerRunning());
    // The full start-up set, bars included: a failed attempt does not disable them as Disconnect
    // does.
    EXPECT_TRUE(sameControls(enabledControls(dlg()), sorted(ENABLED_AT_START)));

    // Mend the cause and choose the port again.
    if (holder >= 0)
        ::close(holder);
    if (c.failure == Failure::PortGone)
        std::filesystem::create_symlink(target, com3);
    // This and the version update run for every case; where the fault or the version was never
    // changed they have no effect.
    device().setFaults({});
    device().update([](sim::DeviceModel& m) { m.version = "Pelimorvant 3D V1.03"; });
    choosePort(QStringLiteral("COM3"));
    EXPECT_EQ(dlg().controls().text(id::STATE_TEXT), QStringLiteral("Connected!"));
    EXPECT_TRUE(link().isOpen());
}

// In the last two cases the version query is all that goes out, so a failed identification must
// end the attempt before any setting is read.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionFailure,
    ::testing::Values(FailureCase{"BusyPort", Failure::BusyPort, "Connection error!", "", "COM3", ""},
                      FailureCase{"PortGone", Failure::PortGone, "Connection error!", "", "COM3", ""},
                      FailureCase{"SilentDevice", Failure::SilentDevice, "Pelimorvant 3D not found!", "",
                                  "COM3", "?version\r"},
                      FailureCase{"OtherDevice", Failure::OtherDevice, "Pelimorvant 3D not found!",
                                  "Acme Encoder 2.0", "COM3", "?version\r"}),
    CaseName());

struct BadItemCase {
    const char* name;
    const char* item;
};

void PrintTo(const BadItemCase& c, std::ostream* out) {
    *out << c.item;
}

class PortSelectionError : public WindowTest, public ::testing::WithParamInterface<BadItemCase> {};

// Each item is added to the list by hand and then chosen like a real port. The device's empty log
// shows that the name is refused before anything is sent.
TEST_P(PortSelectionError, ShowsTheErrorBoxAndChangesNothing) {
    startDevice();
    openWindow();
    dlg().controls().comboAppend(id::PORT_LIST, GetParam().item);
    bool seen = false;
    // Registered before the port is chosen, because the error box holds up choosePort until it is
    // closed. A failed ASSERT leaves only this lambda, so seen stays false and the check after the
    // call reports it too.
    onNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        seen = true;
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Error"));
        EXPECT_EQ(box->text(), QStringLiteral("Error in the selection of the COM port!"));
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        box->button(QMessageBox::Ok)->click();
    });
    choosePort(QString::fromUtf8(GetParam().item));
    EXPECT_TRUE(seen);
    EXPECT_EQ(dlg().controls().text(id::STATE_TEXT), QStringLiteral("Select COM port..."));
    EXPECT_FALSE(link().isOpen());
    EXPECT_TRUE(device().received().empty());
}

// COM0 and COM-2 have the right prefix but a number below 1, while xCOM5 has a usable number but
// does not begin with COM.
INSTANTIATE_TEST_SUITE_P(Cases, PortSelectionError,
                         ::testing::Values(BadItemCase{"NoCom", "ttyUSB0"}, BadItemCase{"NumberZero", "COM0"},
                                           BadItemCase{"NoNumber", "COMx"}, BadItemCase{"Negative", "COM-2"},
                                           BadItemCase{"ComNotFirst", "xCOM5"}),
                         CaseName());

TEST_F(SessionTest, DisconnectReturnsToTheDisconnectedWindowAndKeepsTheLastValues) {
    connectWindow();
    dlg().controls().setChecked(id::AMP_CHECK[AXIS_X], true);
    dlg().OnAmplitude(AXIS_X);
    ticks(1);
    const QString lastX = dlg().controls().qtext(id::POS_TEXT[AXIS_X]);
    // Secures the premise of the test: without a real position and a raised bar, the comparisons
    // after Disconnect would prove nothing.
    ASSERT_NE(lastX, QStringLiteral("Wait..."));
    ASSERT_GT(dlg().controls().barPosition(id::AMP_BAR[AXIS_X]), 0);

    click(id::DISCONNECT);
    EXPECT_EQ(dlg().controls().text(id::STATE_TEXT), QStringLiteral("Disconnected!"));
    EXPECT_EQ(dlg().controls().text(id::PORT_LIST), QStringLiteral("Select Port..."));
    EXPECT_FALSE(link().isOpen());
    EXPECT_FALSE(dlg().pollTimerRunning());
    EXPECT_TRUE(sameControls(enabledControls(dlg()), sorted(DISCONNECTED_ENABLED)));
    EXPECT_TRUE(hiddenControls(dlg()).empty());
    for (device::AxisIndex axis : AXES) {
        EXPECT_FALSE(dlg().controls().isChecked(id::ACTIVE_CHECK[axis]));
        EXPECT_EQ(dlg().controls().barPosition(id::AMP_BAR[axis]), 0);
    }
    EXPECT_EQ(dlg().controls().text(id::POS_TEXT[AXIS_X]), lastX);
    EXPECT_TRUE(dlg().controls().isChecked(id::AMP_CHECK[AXIS_X]));
    EXPECT_NE(dlg().controls().text(id::AMP_TEXT[AXIS_X]), QStringLiteral("0 %"));
    EXPECT_EQ(dlg().controls().text(id::FIRMWARE_TEXT), QStringLiteral("Pelimorvant 3D V1.03"));
}

TEST_F(SessionTest, ReconnectingPollsAtOnceAndKeepsTheOldPositionsUntilThen) {
    connectWindow();
    ticks(1);
    const QString lastX = dlg().controls().qtext(id::POS_TEXT[AXIS_X]);
    click(id::DISCONNECT);
    // Changed while disconnected, so the old and the new value can be told apart: the old text
    // must outlast the connecting, and 42.000 may appear only with the first tick.
    device().update([](sim::DeviceModel& m) { m.axis[AXIS_X].position = 42.0; });

    choosePort(QStringLiteral("COM3"));
    ASSERT_EQ(dlg().controls().text(id::STATE_TEXT), QStringLiteral("Connected!"));
    // As at the first connection, except the bars: Disconnect disabled them, and only ticking an
    // amplitude box enables a bar again.
    EXPECT_TRUE(sameControls(enabledControls(dlg()), without(connectedEnabled(), {1087, 1088, 1089})));
    EXPECT_EQ(dlg().controls().text(id::POS_TEXT[AXIS_X]), lastX);
    EXPECT_EQ(dlg().controls().text(id::PORT_LIST), QStringLiteral("COM3"));
    markWire();
    ticks(1);  // the pause ran out in the first connection
    EXPECT_EQ(wire(TICK_WIRE), TICK_WIRE);
    EXPECT_EQ(dlg().controls().text(id::POS_TEXT[AXIS_X]), QStringLiteral("42.000"));
}

// The pause is counted in ticks across connections: 6 before Disconnect and 6 after it make up the
// 12, and the next tick polls. If connecting started the pause afresh, that thirteenth tick would
// be silent and the last check would fail.
TEST_F(SessionTest, DisconnectDuringAPauseCarriesTheRestIntoTheNextConnection) {
    startDevice();
    openWindow();
    choosePort(QStringLiteral("COM3"));
    ticks(6);  // 6 of the 12 quiet ticks of the start
    click(id::DISCONNECT);
    choosePort(QStringLiteral("COM3"));
    // The second connection sends commands of its own, which must be left out before the log can
    // be expected to be empty.
    markWire();
    ticks(6);
    EXPECT_TRUE(device().received().empty());
    ticks(1);
    EXPECT_EQ(wire(TICK_WIRE), TICK_WIRE);
}

// The line hangs up (the adapter is unplugged) and the window notices it in different handlers.
enum class HangUpIn { Tick, ZeroButton, SendSettings };

class HangUp : public WindowTest, public ::testing::WithParamInterface<HangUpIn> {};

TEST_P(HangUp, EndsTheSessionAsDisconnectDoesAndSaysSo) {
    connectWindow();
    ticks(1);
    const QString lastX = dlg().controls().qtext(id::POS_TEXT[AXIS_X]);
    device().hangUp();
    // Each branch makes the window use the dead line through another handler; the checks after the
    // switch are shared, so the outcome must not depend on which one notices.
    switch (GetParam()) {
        case HangUpIn::Tick:
            ticks(1);
            break;
        case HangUpIn::ZeroButton:
            click(id::ZERO_BUTTON[AXIS_Y]);
            break;
        case HangUpIn::SendSettings:
            click(id::SEND_SETTINGS);
            break;
    }
    EXPECT_EQ(dlg().controls().text(id::STATE_TEXT), QStringLiteral("Connection lost! Waiting for COM3 to return..."));
    EXPECT_FALSE(link().isOpen());
    EXPECT_FALSE(dlg().pollTimerRunning());
    EXPECT_EQ(dlg().controls().text(id::PORT_LIST), QStringLiteral("Select Port..."));
    // Disconnect stays, to end the waiting for the port.
    std::vector<int> waiting = DISCONNECTED_ENABLED;
    waiting.push_back(id::DISCONNECT);
    EXPECT_TRUE(sameControls(enabledControls(dlg()), sorted(waiting)));
    EXPECT_EQ(dlg().controls().text(id::POS_TEXT[AXIS_X]), lastX);

    // The device comes back on the same port: the window connects to it by itself.
    startDevice();
    // The test makes no call that reconnects, so the wait has to run the event loop for the window
    // to do it. The macro checks repeatedly for up to 5 seconds and leaves the test if the timer
    // has not started by then.
    QTRY_VERIFY_WITH_TIMEOUT(dlg().pollTimerRunning(), 5000);
    settle();  // the timer runs from the identification on; the connection ends with its settings read
    EXPECT_EQ(dlg().controls().text(id::STATE_TEXT), QStringLiteral("Reconnected!"));
}

// Supplies the last part of the test name, which GoogleTest requires to be unique and free of
// spaces and punctuation. The return after the switch covers a value outside the enumeration.
std::string hangUpName(const ::testing::TestParamInfo<HangUpIn>& param) {
    switch (param.param) {
        case HangUpIn::Tick:
            return "Tick";
        case HangUpIn::ZeroButton:
            return "ZeroButton";
        case HangUpIn::SendSettings:
            return "SendSettings";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(Cases, HangUp,
                         ::testing::Values(HangUpIn::Tick, HangUpIn::ZeroButton, HangUpIn::SendSettings),
                         hangUpName);

TEST_F(SessionTest, AHangUpWhileTheSettingsAreReadEndsTheNewSession) {
    startDevice();
    sim::Faults faults;
    faults.hangUpAfterCommands = 6;  // identification, resynchronisation, then in the settings queries
    device().setFaults(faults);
    openWindow();
    choosePort(QStringLiteral("COM3"));
    EXPECT_EQ(dlg().controls().text(id::STATE_TEXT), QStringLiteral("Connection lost! Waiting for COM3 to return..."));
    EXPECT_FALSE(link().isOpen());
    EXPECT_FALSE(dlg().pollTimerRunning());
    // The user must be able to choose a port again although the connection broke before its
    // settings were complete.
    EXPECT_TRUE(dlg().controls().isEnabled(id::PORT_LIST));
}

// Missing answers are not a hang-up: the line stays open, so the session and the poll timer go on.
TEST_F(SessionTest, ASilentDeviceKeepsTheSessionAndFreezesThePositions) {
    connectWindow();
    ticks(1);
    const QString lastX = dlg().controls().qtext(id::POS_TEXT[AXIS_X]);
    sim::Faults faults;
    faults.silent = true;
    device().setFaults(faults);
    // Moves the axis after the device has gone silent. If an answer still came through, the text
    // would change to 99.000 and the comparison with lastX would fail.
    device().update([](sim::DeviceModel& m) { m.axis[AXIS_X].position = 99.0; });
    ticks(2);
    EXPECT_TRUE(link().isOpen());
    EXPECT_TRUE(dlg().pollTimerRunning());
    EXPECT_EQ(dlg().controls().text(id::STATE_TEXT), QStringLiteral("OK"));
    EXPECT_EQ(dlg().controls().text(id::POS_TEXT[AXIS_X]), lastX);
}

TEST_F(SessionTest, ThePollTimerDrivesTheTicksOnItsOwn) {
    connectWindow();
    // The window shows three decimals here, so -7.25 is awaited as the text -7.250.
    device().update([](sim::DeviceModel& m) { m.axis[AXIS_Z].position = -7.25; });
    // Spin the event loop: the timer's ticks poll without help (generous bound for a busy machine).
    for (int i = 0; i < 100 && dlg().controls().text(id::POS_TEXT[AXIS_Z]) != QStringLiteral("-7.250"); ++i)
        QTest::qWait(100);
    // The loop also ends after 100 waits of 100 ms, about ten seconds, without the text having
    // appeared; this check then reports the failure.
    EXPECT_EQ(dlg().controls().text(id::POS_TEXT[AXIS_Z]), QStringLiteral("-7.250"));
}

}  // namespace
}  // namespace window_test
