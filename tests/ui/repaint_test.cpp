// What a polling tick costs the window's thread in drawing: a tick repaints the controls whose shown
// value changed and nothing else, asks for no layout pass, and the frames beneath a repainted text show
// the pixels the style draws.
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <functional>
#include <map>
#include <set>

#include "tests/support/window_fixture.h"
#include "ui/control_map.h"
#include "ui/qt/frame_box.h"

namespace window_test {
namespace {

// Counts the paint events of the window's controls, and the layout passes the window is asked for.
class DrawingCounter : public QObject {
  public:
    explicit DrawingCounter(Dlg& window) : m_window(window) {
        window.installEventFilter(this);
        for (const ui::ControlSpec& spec : ui::controlMap()) {
            QWidget* control = window.controls().widget(spec.id);
            m_ids[control] = spec.id;
            control->installEventFilter(this);
        }
    }
    // The repaints the window has asked for so far, carried out.
    void drawNow() {
        QCoreApplication::sendPostedEvents(&m_window, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(&m_window, QEvent::UpdateRequest);
    }
    std::set<int> painted() const { return m_painted; }
    int layoutRequests() const { return m_layoutRequests; }
    void clear() {
        m_painted.clear();
        m_layoutRequests = 0;
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && m_ids.count(watched) != 0)
            m_painted.insert(m_ids.at(watched));
        if (event->type() == QEvent::LayoutRequest && watched == &m_window)
            ++m_layoutRequests;
        return false;
    }

  private:
    Dlg& m_window;
    std::map<const QObject*, int> m_ids;
    std::set<int> m_painted;
    int m_layoutRequests = 0;
};

class RepaintTest : public WindowTest {};

TEST_F(RepaintTest, ATickRepaintsOnlyTheValuesThatChangedAndAsksForNoLayout) {
    connectWindow();
    DrawingCounter counter(dlg());
    ticks(1);  // the first values replace "Wait..."
    counter.drawNow();
    counter.clear();

    ticks(3);
    counter.drawNow();
    EXPECT_EQ(counter.painted(), std::set<int>{});
    EXPECT_EQ(counter.layoutRequests(), 0);

    changeDevice([](sim::DeviceModel& m) {
        m.axis[AXIS_X].position = 12.5;
        m.axis[AXIS_Z].encRefStatus = 1;
    });
    ticks(1);
    counter.drawNow();
    ASSERT_EQ(dlg().controls().text(id::POS_TEXT[AXIS_X]), "12.500");
    ASSERT_TRUE(dlg().controls().lampOn(id::LAMP[AXIS_Z]));
    // The new position and lamp, and the frame beneath them.
    EXPECT_EQ(counter.painted(),
              (std::set<int>{id::POS_TEXT[AXIS_X], id::LAMP[AXIS_Z], id::POSITIONS_GROUP}));
    EXPECT_EQ(counter.layoutRequests(), 0);
}

TEST_F(RepaintTest, WithAnAmplitudeBoxTickedATickStillRepaintsOnlyWhatChanged) {
    connectWindow();
    click(id::AMP_CHECK[AXIS_Y]);
    DrawingCounter counter(dlg());
    ticks(1);
    counter.drawNow();
    counter.clear();

    ticks(2);  // the amplitudes are painted at once when they come
    counter.drawNow();
    EXPECT_EQ(counter.painted(), std::set<int>{});

    changeDevice([](sim::DeviceModel& m) { m.axis[AXIS_Y].amplitude = 95; });
    ticks(1);
    EXPECT_FALSE(counter.painted().empty());  // painted within the tick, before the event loop runs
    counter.drawNow();
    EXPECT_EQ(counter.painted(),
              (std::set<int>{id::AMP_TEXT[AXIS_Y], id::AMP_BAR[AXIS_Y], id::AMPLITUDES_GROUP}));
}

// A frame and a plain group box of the same kind, each in a window of its own, shown offscreen.
struct FramePair {
    QWidget frameWindow, plainWindow;
    ui::FrameBox* frame = new ui::FrameBox(QStringLiteral("Positions"), &frameWindow);
    QGroupBox* plain = new QGroupBox(QStringLiteral("Positions"), &plainWindow);

    FramePair() {
        for (QWidget* window : {&frameWindow, &plainWindow}) {
            window->resize(260, 130);
            window->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        }
        frame->setGeometry(10, 10, 240, 110);
        plain->setGeometry(10, 10, 240, 110);
    }
    void change(const std::function<void(QGroupBox*)>& how) {
        how(frame);
        how(plain);
        QCoreApplication::processEvents();
    }
    // Repaints the part of both boxes, as a text inside them that changed does.
    void repaint(const QRect& part) {
        frame->update(part);
        plain->update(part);
        QCoreApplication::processEvents();
    }
    static QImage shown(QWidget& window) { return window.screen()->grabWindow(window.winId()).toImage(); }
};

TEST(FrameBox, ARepaintShowsThePixelsTheStyleDrawsInEveryState) {
    FramePair pair;
    // A text inside the frame (drawn from the image), a strip across its sides and bottom edge, and the
    // title (both the style's own).
    const QRect parts[] = {QRect(20, 40, 120, 14), QRect(0, 60, 240, 50), QRect(0, 0, 100, 20)};
    struct Step {
        const char* name;
        std::function<void(QGroupBox*)> change;
    };
    const Step steps[] = {
        {"as made", [](QGroupBox*) {}},
        {"disabled", [](QGroupBox* box) { box->setEnabled(false); }},
        {"enabled again", [](QGroupBox* box) { box->setEnabled(true); }},
        {"another title", [](QGroupBox* box) { box->setTitle(QStringLiteral("Positionen")); }},
        {"resized", [](QGroupBox* box) { box->resize(200, 90); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        pair.change(step.change);
        for (const QRect& part : parts) {
            pair.repaint(part);
            EXPECT_EQ(FramePair::shown(pair.frameWindow), FramePair::shown(pair.plainWindow));
        }
    }
    EXPECT_EQ(pair.frame->repaintsFromImage(), 5);
}

TEST(FrameBox, OnAnotherFrameIsTheStylesOwn) {
    QWidget window;
    window.resize(260, 130);
    auto* outer = new ui::FrameBox(QStringLiteral("Configuration"), &window);
    outer->setGeometry(0, 0, 260, 130);
    auto* inner = new ui::FrameBox(QStringLiteral("Encoder X"), &window);
    inner->setGeometry(20, 30, 200, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    inner->update(QRect(10, 40, 100, 14));
    QCoreApplication::processEvents();
    EXPECT_EQ(inner->repaintsFromImage(), 0);
}

}  // namespace
}  // namespace window_test
