// The window on a network port: ser2net in front of the simulated device, raw and RFC 2217, offered in
// the port list as COM20 with its address in the tooltip; connect and poll with the bytes of a local
// line; the server stopped is "Connection lost!" and the window connects again once it is back. Against
// the tests' own scripted server: Disconnect and Exit end an open under way at once; the reconnection's
// tries back off and the state text's tooltip says why the window waits. The list follows the file of
// remembered numbers that `ports --add` and `--forget` change.
#include <QComboBox>
#include <QTest>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "serial/ports.h"
#include "tests/support/rfc2217_peer.h"
#include "tests/support/ser2net_fixture.h"
#include "tests/support/window_fixture.h"
#include "ui/texts.h"

namespace window_test {
namespace {

using testsupport::Rfc2217Peer;
using testsupport::Ser2net;
using Clock = std::chrono::steady_clock;

long msSince(Clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

std::string english(int portText) {
    return ui::PortText[ui::UI_LANG_ENGLISH][portText];
}

std::string nextTry(int seconds) {
    return ui::withArgument(english(ui::RECONNECT_NEXT_TRY), std::to_string(seconds));
}

// Far beyond a reconnection's second between tries; reached only when a test fails.
constexpr int RECONNECT_WAIT_MS = 8000;

class NetworkPortTest : public WindowTest, public ::testing::WithParamInterface<Ser2net::Mode> {};

TEST_P(NetworkPortTest, ConnectsPollsAndConnectsAgainWhenTheServerIsBack) {
    ASSERT_NO_FATAL_FAILURE(startDevice());
    Ser2net server(device().ttyPath(), GetParam());
    ASSERT_TRUE(server.started()) << server.log();
    // In the PELIMORVANT_PORTS mode a link to an address is that network port.
    ASSERT_EQ(::symlink(server.address().c_str(), (portsDir() + "/COM20").c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(openWindow());
    int item = -1;
    for (int i = 0; i < dlg().controls().comboCount(id::PORT_LIST); ++i) {
        if (dlg().controls().comboItem(id::PORT_LIST, i) == "COM20")
            item = i;
    }
    ASSERT_GE(item, 0);
    EXPECT_EQ(dlg().controls().comboItemToolTip(id::PORT_LIST, item), "Network port: " + server.address());

    markWire();
    choosePort(QStringLiteral("COM20"));
    ASSERT_EQ(dlg().controls().text(id::STATE_TEXT), ui::UiText[ui::UI_LANG_ENGLISH][ui::TXT_CONNECTED]);
    EXPECT_EQ(wire(CONNECT_WIRE), CONNECT_WIRE);
    ticks(state().pollPauseTicks);
    markWire();
    ticks(1);
    EXPECT_TRUE(wireIs(TICK_WIRE));

    const std::string waiting =
        ui::withArgument(ui::PortText[ui::UI_LANG_ENGLISH][ui::STATE_WAITING_FOR_PORT], "COM20");
    server.stop();
    QTRY_VERIFY_WITH_TIMEOUT(dlg().waitingToReconnect(), RECONNECT_WAIT_MS);
    EXPECT_EQ(dlg().controls().text(id::STATE_TEXT), waiting);
    // Tries meanwhile are refused, and the waiting goes on and says so.
    QTest::qWait(1500);
    EXPECT_TRUE(dlg().waitingToReconnect());
    EXPECT_EQ(dlg().controls().text(id::STATE_TEXT), waiting);

    markWire();
    ASSERT_TRUE(server.start()) << server.log();
    QTRY_COMPARE_WITH_TIMEOUT(dlg().controls().text(id::STATE_TEXT), std::string("Reconnected!"),
                              RECONNECT_WAIT_MS);
    EXPECT_TRUE(dlg().pollTimerRunning());
    // The connection's bytes first; the poll cycle may have begun behind them meanwhile.
    EXPECT_EQ(wire(CONNECT_WIRE).substr(0, CONNECT_WIRE.size()), CONNECT_WIRE);
}

class NetworkPortWindowTest : public WindowTest {
  protected:
    // Chooses `name` from the list without waiting for the connection to end.
    void startChoosing(const QString& name) {
        auto* combo = qobject_cast<QComboBox*>(dlg().controls().widget(id::PORT_LIST));
        ASSERT_NE(combo, nullptr);
        const int index = combo->findText(name, Qt::MatchExactly);
        ASSERT_GE(index, 0);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
};

// An open that takes its bounds (a server that accepts and never answers) can be ended at once: the
// state says "Connecting...", and Disconnect is live, as Exit is.
TEST_F(NetworkPortWindowTest, DisconnectAndExitEndAnOpenUnderWay) {
    Rfc2217Peer silent(Rfc2217Peer::Behaviour::Silent);
    ASSERT_EQ(::symlink(silent.address().c_str(), (portsDir() + "/COM21").c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_NO_FATAL_FAILURE(startChoosing(QStringLiteral("COM21")));
    EXPECT_EQ(dlg().controls().text(id::STATE_TEXT), ui::UiText[ui::UI_LANG_ENGLISH][ui::TXT_CONNECTING]);
    EXPECT_TRUE(dlg().controls().isEnabled(id::DISCONNECT));
    const auto pressed = Clock::now();
    clickControl(dlg(), id::DISCONNECT);
    EXPECT_EQ(dlg().controls().text(id::STATE_TEXT), ui::UiText[ui::UI_LANG_ENGLISH][ui::TXT_DISCONNECTED]);
    EXPECT_TRUE(dlg().controls().isEnabled(id::PORT_LIST));
    EXPECT_FALSE(dlg().controls().isEnabled(id::DISCONNECT));
    settle();
    EXPECT_LT(msSince(pressed), 1000);

    ASSERT_NO_FATAL_FAILURE(startChoosing(QStringLiteral("COM21")));
    const auto exited = Clock::now();
    clickControl(dlg(), id::EXIT);
    EXPECT_EQ(dlg().result(), QDialog::Accepted);
    settle();
    EXPECT_LT(msSince(exited), 1000);
    // Each attempt opened the port once at most: one ended before the worker's connect reached the
    // server (a loaded machine, a sanitizer's build) made none.
    EXPECT_LE(silent.connections(), 2);
}

// Through a server that keeps turning the window away (one whose port another client took), the tries
// back off: 1 s, then 2 s, then 5 s; the tooltip says why the window waits and when it tries next.
TEST_F(NetworkPortWindowTest, TheReconnectionBacksOffAndSaysWhy) {
    Rfc2217Peer server;
    server.answerLines("Pelimorvant 3D V1.00\r");
    ASSERT_EQ(::symlink(server.rawAddress().c_str(), (portsDir() + "/COM20").c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(openWindow());
    choosePort(QStringLiteral("COM20"));
    ASSERT_EQ(dlg().controls().text(id::STATE_TEXT), ui::UiText[ui::UI_LANG_ENGLISH][ui::TXT_CONNECTED]);
    ASSERT_EQ(server.connections(), 1);

    server.setBehaviour(Rfc2217Peer::Behaviour::InUse);
    const auto dropped = Clock::now();
    server.dropClient();
    QTRY_VERIFY_WITH_TIMEOUT(dlg().waitingToReconnect(), RECONNECT_WAIT_MS);
    EXPECT_EQ(dlg().controls().toolTip(id::STATE_TEXT),
              english(ui::RECONNECT_WHY_SERVER) + "\n" + nextTry(1));

    QTRY_VERIFY_WITH_TIMEOUT(server.connections() == 2 && !dlg().operationInFlight(), RECONNECT_WAIT_MS);
    settle();
    const std::string turnedAway = "the server turned the connection away (\"Port already in use\")";
    EXPECT_NE(dlg().controls().toolTip(id::STATE_TEXT).find(turnedAway), std::string::npos)
        << dlg().controls().toolTip(id::STATE_TEXT);
    EXPECT_NE(dlg().controls().toolTip(id::STATE_TEXT).find(nextTry(2)), std::string::npos);
    EXPECT_EQ(dlg().controls().text(id::STATE_TEXT),
              ui::withArgument(english(ui::STATE_WAITING_FOR_PORT), "COM20"));

    QTRY_VERIFY_WITH_TIMEOUT(server.connections() == 3 && !dlg().operationInFlight(), RECONNECT_WAIT_MS);
    settle();
    // The tries as the server saw them: the first 1 s after the loss, the next 2 s after that one failed
    // (its failure comes after its connection, so the gap between the connections is at least 2 s); a
    // coarse timer may fire 5 % early.
    const auto accepted = server.acceptTimes();
    ASSERT_EQ(accepted.size(), 3u);
    const auto ms = [](Clock::duration d) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    };
    EXPECT_GE(ms(accepted[1] - dropped), 1000 - 50);
    EXPECT_GE(ms(accepted[2] - accepted[1]), 2000 - 100);
    EXPECT_NE(dlg().controls().toolTip(id::STATE_TEXT).find(nextTry(5)), std::string::npos);
    // No try meanwhile: the next comes after 5 s.
    QTest::qWait(2000);
    EXPECT_EQ(server.connections(), 3);
    click(id::DISCONNECT);
    EXPECT_FALSE(dlg().waitingToReconnect());
}

// The list follows the file of remembered numbers as it follows a plugged adapter: `ports --add` and
// `--forget` of another program show without a restart. (The remembered numbers, not the ports folder
// of the other tests.)
TEST_F(NetworkPortWindowTest, TheListFollowsTheNumbersFile) {
    // The remembered numbers in a configuration folder of the test's own, while the test runs.
    struct RememberedNumbers {
        std::string portsFolder = std::getenv(serial::PORTS_DIR_ENV);
        const char* config = std::getenv("XDG_CONFIG_HOME");
        std::string previousConfig = config != nullptr ? config : "";
        explicit RememberedNumbers(const std::string& folder) {
            std::filesystem::create_directories(folder);
            ::unsetenv(serial::PORTS_DIR_ENV);
            ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
            serial::resetPortMapping();
        }
        ~RememberedNumbers() {
            ::setenv(serial::PORTS_DIR_ENV, portsFolder.c_str(), 1);
            if (config != nullptr)
                ::setenv("XDG_CONFIG_HOME", previousConfig.c_str(), 1);
            else
                ::unsetenv("XDG_CONFIG_HOME");
            serial::resetPortMapping();
        }
    } numbers(portsDir() + "/config");
    const auto listed = [&](const std::string& name) {
        for (int i = 0; i < dlg().controls().comboCount(id::PORT_LIST); ++i) {
            if (dlg().controls().comboItem(id::PORT_LIST, i) == name)
                return true;
        }
        return false;
    };
    ASSERT_NO_FATAL_FAILURE(openWindow());
    EXPECT_FALSE(listed("COM20"));
    // Another program adds the port (making the numbers' folder), then forgets it.
    EXPECT_EQ(serial::addNetworkPort(20, "rfc2217://cabinet-3:4001").outcome, serial::AddOutcome::Added);
    QTRY_VERIFY_WITH_TIMEOUT(listed("COM20"), RECONNECT_WAIT_MS);
    EXPECT_EQ(serial::forgetPortNumber(20), serial::ForgetOutcome::Forgotten);
    QTRY_VERIFY_WITH_TIMEOUT(!listed("COM20"), RECONNECT_WAIT_MS);
    closeWindow();
}

INSTANTIATE_TEST_SUITE_P(Modes, NetworkPortTest,
                         ::testing::Values(Ser2net::Mode::Raw, Ser2net::Mode::Rfc2217), [](const auto& mode) {
                             return mode.param == Ser2net::Mode::Raw ? "Raw" : "Rfc2217";
                         });

}  // namespace
}  // namespace window_test
