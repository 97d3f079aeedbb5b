// The signal check window against the simulated device with a travelling axis: what the main window
// writes while a check runs and outside it, the amplitude boxes, the summary, and the report files with
// the bands in the PNG.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "tests/support/travelling_axis.h"
#include "tests/support/window_fixture.h"
#include "ui/qt/signal_check_dialog.h"
#include "ui/qt/signal_plot.h"
#include "ui/signal_check_texts.h"

namespace window_test {
namespace {

using testsupport::travel;

class SignalCheckWindow : public WindowTest {
  protected:
    // Connected, the check window open for the unit, axis X chosen alone.
    ui::SignalCheckDialog& openCheck(const ModelChange& change) {
        connectWindow(change);
        dlg().openSignalCheck();
        ui::SignalCheckDialog* check = dlg().signalCheckDialog();
        [&] { ASSERT_NE(check, nullptr); }();
        check->chooseAxes(1u << AXIS_X);
        return *check;
    }

    // What `count` ticks write, each expected to write `tick`.
    std::string ticksWire(int count, const std::string& tick) {
        std::string expected;
        for (int i = 0; i < count; ++i) expected += tick;
        markWire();
        ticks(count);
        return wire(expected);
    }
};

// The band an image pixel shows: a band colour over the white background at the plot's opacity.
enum class Seen { Red, Yellow, Green, Envelope, Other };

Seen classify(QRgb pixel) {
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    auto near = [&](device::Rgb colour) {
        auto over = [](int c) { return 255 - (255 - c) * ui::BAND_ALPHA / 255; };
        return std::abs(r - over(colour.r)) <= 12 && std::abs(g - over(colour.g)) <= 12 &&
               std::abs(b - over(colour.b)) <= 12;
    };
    if (near(device::AMPLITUDE_RED))
        return Seen::Red;
    if (near(device::AMPLITUDE_YELLOW))
        return Seen::Yellow;
    if (near(device::AMPLITUDE_GREEN))
        return Seen::Green;
    if (r < 100 && b > r + 40 && b > g)  // the envelope's dark blue, and its fill over a band
        return Seen::Envelope;
    return Seen::Other;
}

// Top to bottom through column x: the bands met, each once however many pixels it has, and where the
// envelope crosses the column: after how many bands, and the last of them.
struct Column {
    std::vector<Seen> bands;
    std::vector<std::pair<std::size_t, Seen>> envelope;
};

Column scanColumn(const QImage& image, int x) {
    Column column;
    for (int y = 0; y < image.height(); ++y) {
        const Seen seen = classify(image.pixel(x, y));
        if (seen == Seen::Envelope && !column.bands.empty())
            column.envelope.push_back({column.bands.size(), column.bands.back()});
        else if (seen != Seen::Other && seen != Seen::Envelope && (column.bands.empty() || seen != column.bands.back()))
            column.bands.push_back(seen);
    }
    return column;
}

TEST_F(SignalCheckWindow, FindsTheWeakRegionAndTheMarksAndLeavesTheWindowAsItWas) {
    ui::SignalCheckDialog& check = openCheck([](sim::DeviceModel& m) {
        travel(m, AXIS_X, 20);
        m.version = "Pelimorvant 3D V1.03 \x80";  // the euro sign of the device's code page
    });
    // Open but not started: the main window polls as always.
    EXPECT_EQ(ticksWire(1, TICK_WIRE), TICK_WIRE);
    ASSERT_TRUE(check.button(ui::SCT_START)->isEnabled());
    EXPECT_FALSE(check.button(ui::SCT_SAVE)->isEnabled());

    click(id::AMP_CHECK[AXIS_Y]);  // the user's own box stays as it is
    QTest::mouseClick(check.button(ui::SCT_START), Qt::LeftButton);
    ASSERT_TRUE(check.running());
    EXPECT_TRUE(dlg().controls().isChecked(id::AMP_CHECK[AXIS_X]));
    EXPECT_TRUE(dlg().controls().isEnabled(id::AMP_BAR[AXIS_X]));
    // The position moved by the tick before the start: 5; each tick of the check moves it 5 more.
    std::string round;
    for (int i = 0; i < testsupport::ROUND_TRIP_TICKS; ++i) round += TICK_WIRE_WITH_AMPLITUDES;
    EXPECT_EQ(ticksWire(testsupport::ROUND_TRIP_TICKS, TICK_WIRE_WITH_AMPLITUDES), round);
    EXPECT_TRUE(check.statusText().startsWith(QStringLiteral("Recording: "))) << check.statusText().toStdString();
    EXPECT_TRUE(check.statusText().contains(QStringLiteral(" samples; X "))) << check.statusText().toStdString();
    EXPECT_EQ(dlg().controls().text(id::AMP_TEXT[AXIS_X]), QStringLiteral("60 %"));

    QTest::mouseClick(check.button(ui::SCT_STOP), Qt::LeftButton);
    EXPECT_FALSE(check.running());
    // The box the check ticked is unticked again, the user's own is not.
    EXPECT_FALSE(dlg().controls().isChecked(id::AMP_CHECK[AXIS_X]));
    EXPECT_FALSE(dlg().controls().isEnabled(id::AMP_BAR[AXIS_X]));
    EXPECT_EQ(dlg().controls().text(id::AMP_TEXT[AXIS_X]), QStringLiteral("0 %"));
    EXPECT_TRUE(dlg().controls().isChecked(id::AMP_CHECK[AXIS_Y]));
    click(id::AMP_CHECK[AXIS_Y]);
    EXPECT_EQ(ticksWire(1, TICK_WIRE), TICK_WIRE);

    const std::string summary = check.summaryText().toStdString();
    EXPECT_NE(summary.find("Axis X (mm): bad\n  travel  "), std::string::npos) << summary;
    EXPECT_NE(summary.find("Verdict: bad\n"), std::string::npos) << summary;
    // Exact when every tick was recorded; a tick left out shifts an end by one step at most.
    const device::SignalSummary result = check.recorder()->summary();
    const device::AxisSummary& x = result.axis[AXIS_X];
    const double tol = testsupport::STEP_TOLERANCE;
    EXPECT_EQ(result.samples + result.skippedTicks, static_cast<std::size_t>(testsupport::ROUND_TRIP_TICKS));
    EXPECT_NEAR(x.travelLow, 0.0, tol);
    EXPECT_NEAR(x.travelHigh, testsupport::TRAVEL_HIGH, tol);
    const auto& red = x.bandRanges[static_cast<int>(device::AmplitudeBand::Red)];
    ASSERT_EQ(red.size(), 1u);
    EXPECT_NEAR(red[0].low, testsupport::WEAK_LOW, tol);
    EXPECT_NEAR(red[0].high, testsupport::WEAK_HIGH, tol);
    EXPECT_EQ(x.bandRanges[static_cast<int>(device::AmplitudeBand::Green)].size(), 2u);
    ASSERT_EQ(x.marks.size(), 2u);
    EXPECT_NEAR(x.marks[0].position, testsupport::MARK_A, tol / 2);
    EXPECT_NEAR(x.marks[1].position, testsupport::MARK_B, tol / 2);
    EXPECT_EQ(x.marks[0].passes, 2);
    if (result.skippedTicks == 0) {  // the summary's lines, as the user reads them
        EXPECT_NE(summary.find("  red               40.000 .. 60.000\n"), std::string::npos) << summary;
        EXPECT_NE(summary.find("  reference marks   25.000 (2 passes), 75.000 (2 passes)\n"), std::string::npos)
            << summary;
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(check.saveTo(dir.path())) << check.statusText().toStdString();
    ASSERT_EQ(check.savedFiles().size(), 3u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
    QFile json(QString::fromStdString(check.savedFiles()[2]));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const QByteArray report = json.readAll();
    EXPECT_TRUE(report.contains("\"red\": {\"samples\": ")) << report.toStdString();
    EXPECT_TRUE(report.contains("\"verdict\": \"bad\"")) << report.toStdString();
    EXPECT_TRUE(report.contains("\"firmware\": \"Pelimorvant 3D V1.03 \u20ac\"")) << report.toStdString();

    // The PNG: the bands top to bottom in their colours; the envelope over green where the travel
    // starts, and under the lower yellow band (below 30 %) in the middle, where the weak region is.
    const QImage image(QString::fromStdString(check.savedFiles()[0]));
    ASSERT_FALSE(image.isNull());
    const std::vector<Seen> allBands = {Seen::Red, Seen::Yellow, Seen::Green, Seen::Yellow, Seen::Red};
    int first = -1;
    int last = -1;
    for (int col = 0; col < image.width(); ++col) {
        const Column column = scanColumn(image, col);
        if (column.bands == allBands && !column.envelope.empty()) {
            first = first < 0 ? col : first;
            last = col;
        }
    }
    ASSERT_LT(first + 100, last) << "no envelope over the bands";
    // At 10 and 45 units: away from the marks and the grid lines.
    const Column start = scanColumn(image, first + (last - first) / 10);
    ASSERT_FALSE(start.envelope.empty());
    EXPECT_EQ(start.envelope.front(), std::make_pair(std::size_t{3}, Seen::Green));
    const Column middle = scanColumn(image, first + (last - first) * 45 / 100);
    ASSERT_FALSE(middle.envelope.empty());
    EXPECT_EQ(middle.envelope.front(), std::make_pair(std::size_t{5}, Seen::Red));
}

TEST_F(SignalCheckWindow, ACleanAxisIsGoodAndOnlyAnalogueAxesInUseCanBeChosen) {
    ui::SignalCheckDialog& check = openCheck([](sim::DeviceModel& m) {
        travel(m, AXIS_X);
        m.axis[AXIS_Z].encType = 1;
    });
    QCheckBox* boxes[3] = {};
    for (QCheckBox* box : check.findChildren<QCheckBox*>()) boxes[box->text().at(0).unicode() - 'X'] = box;
    EXPECT_TRUE(boxes[AXIS_X]->isEnabled());
    EXPECT_TRUE(boxes[AXIS_Y]->isEnabled());
    EXPECT_FALSE(boxes[AXIS_Z]->isEnabled());
    check.chooseAxes(0);
    EXPECT_FALSE(check.button(ui::SCT_START)->isEnabled());
    check.chooseAxes((1u << AXIS_X) | (1u << AXIS_Z));
    EXPECT_EQ(check.chosenAxes(), 1u << AXIS_X);

    check.start();
    ticks(10);
    QTest::keyClick(&check, Qt::Key_Escape);  // closing the window stops the check
    EXPECT_FALSE(check.running());
    EXPECT_FALSE(dlg().controls().isChecked(id::AMP_CHECK[AXIS_X]));
    EXPECT_NE(check.summaryText().indexOf(QStringLiteral("Verdict: good\n")), -1)
        << check.summaryText().toStdString();
}

TEST_F(SignalCheckWindow, DisconnectingStopsTheCheckAndRestoresTheBoxes) {
    ui::SignalCheckDialog& check = openCheck([](sim::DeviceModel& m) { travel(m, AXIS_X); });
    check.start();
    ticks(3);
    click(id::DISCONNECT);
    EXPECT_FALSE(check.running());
    EXPECT_FALSE(dlg().controls().isChecked(id::AMP_CHECK[AXIS_X]));
    EXPECT_EQ(check.statusText(), QString::fromUtf8(ui::SignalCheckText[0][ui::SCT_CONNECTION_ENDED]));
    EXPECT_FALSE(check.button(ui::SCT_START)->isEnabled());
    EXPECT_TRUE(check.button(ui::SCT_SAVE)->isEnabled());  // what was recorded can still be saved
    EXPECT_FALSE(dlg().signalCheckAvailable());
    EXPECT_EQ(check.recorder()->samples().size(), 3u);
    // Connected again, the open window can start a new check.
    choosePort(QStringLiteral("COM3"));
    EXPECT_TRUE(check.button(ui::SCT_START)->isEnabled());
}

TEST_F(SignalCheckWindow, TheContextMenuOffersTheCheckWhileConnected) {
    auto menuItems = [&] {
        std::vector<std::pair<QString, bool>> items;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr)
                return;
            for (QAction* action : menu->actions()) items.push_back({action->text(), action->isEnabled()});
            menu->close();
        });
        const QPoint at(dlg().width() / 2, dlg().height() - 5);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, dlg().mapToGlobal(at));
        QApplication::sendEvent(&dlg(), &event);
        return items;
    };
    startDevice();
    openWindow();
    auto items = menuItems();
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0], std::make_pair(QStringLiteral("Signal check..."), false));
    connectWindow();
    items = menuItems();
    ASSERT_EQ(items.size(), 5u);
    EXPECT_TRUE(items[0].second);
}

}  // namespace
}  // namespace window_test
