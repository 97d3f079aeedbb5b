// The window on a network port: ser2net in front of the simulated device, raw and RFC 2217, offered in
// the port list as COM20 with its address in the tooltip; connect and poll with the bytes of a local
// line; the server stopped is "Connection lost!" and the window connects again once it is back.
#include <QTest>

#include <unistd.h>

#include "tests/support/ser2net_fixture.h"
#include "tests/support/window_fixture.h"
#include "ui/texts.h"

namespace window_test {
namespace {

using testsupport::Ser2net;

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

INSTANTIATE_TEST_SUITE_P(Modes, NetworkPortTest,
                         ::testing::Values(Ser2net::Mode::Raw, Ser2net::Mode::Rfc2217), [](const auto& mode) {
                             return mode.param == Ser2net::Mode::Raw ? "Raw" : "Rfc2217";
                         });

}  // namespace
}  // namespace window_test
