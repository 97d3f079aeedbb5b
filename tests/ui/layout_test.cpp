// The window as the control map builds it: controls, places, kinds, accessibility, resources, About box.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <set>

#include "ui/control_map.h"
#include "ui/dialog_layer.h"
#include "ui/resources.h"
#include "window_fixture.h"

namespace window_test {
namespace {

using ui::ControlKind;
using ui::ControlSpec;

// Every control ID of the window, from the ID header.
std::vector<int> idsFromHeader() {
    std::vector<int> ids = {id::EXIT,          id::PORT_LIST,       id::STATE_TEXT,     id::FIRMWARE_TEXT,
                            id::STATE_LABEL,   id::POSITIONS_GROUP, id::DISCONNECT,     id::PORT_GROUP,
                            id::LOGO,          id::CONFIG_GROUP,    id::GENERAL_GROUP,  id::SAVE_SETTINGS,
                            id::SEND_SETTINGS, id::DECIMALS_COMBO,  id::DECIMALS_LABEL, id::AMPLITUDES_GROUP,
                            id::FIRMWARE_LABEL};
    for (int a = 0; a < 3; ++a) {
        for (const int* perAxis :
             {id::POS_LABEL,     id::POS_TEXT,     id::ZERO_BUTTON,     id::ENCODER_GROUP,
              id::TYPE_COMBO,    id::PERIOD_EDIT,  id::PERIOD_LABEL,    id::REVERSE_CHECK,
              id::TYPE_LABEL,    id::PERIOD_UNIT,  id::DIRECTION_LABEL, id::UNIT_COMBO,
              id::UNIT_LABEL,    id::ACTIVE_CHECK, id::ZERO_MODE_COMBO, id::ZERO_MODE_LABEL,
              id::OFFSET_EDIT,   id::OFFSET_LABEL, id::ZERO_GROUP,      id::OFFSET_UNIT,
              id::POS_UNIT_TEXT, id::LAMP,         id::AMP_BAR,         id::AMP_LABEL,
              id::AMP_TEXT,      id::AMP_CHECK}) {
            ids.push_back(perAxis[a]);
        }
    }
    return sorted(ids);
}

// The template's tab stops, in tab order.
const std::vector<int> TAB_ORDER = {1,    1000, 1011, 1014, 1015, 1016, 1021, 1022, 1023, 1024, 1025,
                                    1026, 1030, 1031, 1032, 1046, 1047, 1048, 1053, 1054, 1055, 1056,
                                    1057, 1058, 1059, 1060, 1064, 1065, 1066, 1076, 1096, 1097, 1098};

TEST(ControlMap, HasTheNinetyFiveControlsOfTheIdHeaderOnceEach) {
    std::vector<int> ids;
    for (const ControlSpec& spec : ui::controlMap()) ids.push_back(spec.id);
    ASSERT_EQ(ids.size(), 95u);
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), 95u);
    EXPECT_EQ(sorted(ids), idsFromHeader());
    std::vector<int> tabStops;
    for (const ControlSpec& spec : ui::controlMap())
        if (ui::isTabStop(spec.kind))
            tabStops.push_back(spec.id);
    EXPECT_EQ(tabStops, TAB_ORDER);
}

class LayoutTest : public WindowTest {};

TEST_F(LayoutTest, ControlsSitWhereTheTemplatePutsThemAndResizingMovesNothing) {
    Dlg& window = openWindow();
    const ui::DialogBaseUnits units = ui::baseUnitsFor(window.font());
    ASSERT_GT(units.x, 0);
    ASSERT_GT(units.y, 0);
    EXPECT_EQ(window.size(), units.toPixels(0, 0, ui::DIALOG_WIDTH_DLU, ui::DIALOG_HEIGHT_DLU).size());

    std::map<int, QRect> before;
    for (const ControlSpec& spec : ui::controlMap()) {
        const QRect rect = window.control(spec.id)->geometry();
        const QRect expected = units.toPixels(spec.x, spec.y, spec.w, spec.h);
        EXPECT_EQ(rect.topLeft(), expected.topLeft()) << spec.id;
        if (spec.kind == ControlKind::Bitmap) {
            // A bitmap control takes the size of its image.
            EXPECT_EQ(rect.size(), ui::bitmapImage(spec.image).size()) << spec.id;
        } else if (spec.kind == ControlKind::ComboBox || spec.kind == ControlKind::SortedComboBox) {
            // The template's height is that of the opened list.
            EXPECT_EQ(rect.width(), expected.width()) << spec.id;
            EXPECT_LT(rect.height(), expected.height()) << spec.id;
        } else {
            EXPECT_EQ(rect.size(), expected.size()) << spec.id;
        }
        EXPECT_TRUE(window.rect().contains(rect)) << spec.id;
        before[spec.id] = rect;
    }
    window.resize(window.width() * 3 / 2, window.height() * 3 / 2);
    QApplication::processEvents();
    window.showMaximized();
    QApplication::processEvents();
    for (const ControlSpec& spec : ui::controlMap())
        EXPECT_EQ(window.control(spec.id)->geometry(), before[spec.id]);
}

TEST_F(LayoutTest, DialogUnitsFollowTheFont) {
    QFont small = ui::dialogFont();
    QFont large = small;
    large.setPointSize(small.pointSize() * 2);
    const ui::DialogBaseUnits a = ui::baseUnitsFor(small);
    const ui::DialogBaseUnits b = ui::baseUnitsFor(large);
    EXPECT_GT(b.x, a.x);
    EXPECT_GT(b.y, a.y);
    // A horizontal unit is a quarter of the base unit, a vertical one an eighth, rounded.
    const ui::DialogBaseUnits units{6, 13};
    EXPECT_EQ(units.toPixels(586, 372, 48, 16), QRect(879, 605, 72, 26));
}

TEST_F(LayoutTest, EachKindBehavesAsTheTemplateSays) {
    Dlg& window = openWindow();
    for (const ControlSpec& spec : ui::controlMap()) {
        QWidget* w = window.control(spec.id);
        SCOPED_TRACE(spec.id);
        switch (spec.kind) {
            case ControlKind::DefaultPushButton:
                EXPECT_TRUE(qobject_cast<QPushButton*>(w)->isDefault());
                break;
            case ControlKind::PushButton:
                EXPECT_FALSE(qobject_cast<QPushButton*>(w)->isCheckable());
                EXPECT_TRUE(qobject_cast<QPushButton*>(w)->autoDefault());
                break;
            case ControlKind::PushLikeCheckBox: {
                // Drawn as a push button, checked like a check box.
                auto* button = qobject_cast<QPushButton*>(w);
                ASSERT_NE(button, nullptr);
                EXPECT_TRUE(button->isCheckable());
                EXPECT_FALSE(button->autoDefault());
                break;
            }
            case ControlKind::CheckBox:
                EXPECT_NE(qobject_cast<QCheckBox*>(w), nullptr);
                break;
            case ControlKind::ComboBox:
            case ControlKind::SortedComboBox: {
                auto* combo = qobject_cast<QComboBox*>(w);
                ASSERT_NE(combo, nullptr);
                EXPECT_TRUE(combo->isEditable());
                EXPECT_EQ(combo->insertPolicy(), QComboBox::NoInsert);
                EXPECT_EQ(combo->completer(), nullptr);
                break;
            }
            case ControlKind::EditField:
                EXPECT_TRUE(qobject_cast<QLineEdit*>(w)->alignment() & Qt::AlignRight);
                break;
            case ControlKind::TextLeft:
            case ControlKind::TextRight: {
                auto* label = qobject_cast<QLabel*>(w);
                ASSERT_NE(label, nullptr);
                EXPECT_EQ(label->textFormat(), Qt::PlainText);
                EXPECT_EQ(bool(label->alignment() & Qt::AlignRight), spec.kind == ControlKind::TextRight);
                break;
            }
            case ControlKind::Bar: {
                auto* bar = qobject_cast<QProgressBar*>(w);
                ASSERT_NE(bar, nullptr);
                EXPECT_FALSE(bar->isTextVisible());
                break;
            }
            case ControlKind::GroupBox:
                EXPECT_TRUE(w->testAttribute(Qt::WA_TransparentForMouseEvents));
                break;
            case ControlKind::Bitmap:
                EXPECT_FALSE(qobject_cast<QLabel*>(w)->pixmap().isNull());
                break;
        }
    }
}

TEST_F(LayoutTest, ActiveBoxesStayPressedWhenClicked) {
    connectWindow();  // the Active boxes are enabled only while connected
    auto* active = qobject_cast<QPushButton*>(dlg().control(id::ACTIVE_CHECK[AXIS_X]));
    ASSERT_TRUE(dlg().isChecked(id::ACTIVE_CHECK[AXIS_X]));
    dlg().setChecked(id::ACTIVE_CHECK[AXIS_X], false);
    EXPECT_FALSE(active->isChecked());
    dlg().setChecked(id::ACTIVE_CHECK[AXIS_X], true);
    EXPECT_TRUE(active->isChecked());
}

TEST_F(LayoutTest, EveryControlTellsItsIdAndRole) {
    Dlg& window = openWindow();
    std::set<QString> namesOfUncaptioned;
    for (const ControlSpec& spec : ui::controlMap()) {
        QWidget* w = window.control(spec.id);
        EXPECT_EQ(w->accessibleDescription(),
                  QStringLiteral("%1 %2").arg(spec.id).arg(QString::fromUtf8(spec.role)));
        const bool isText = spec.kind == ControlKind::TextLeft || spec.kind == ControlKind::TextRight;
        if (spec.text[0] == '\0' && !isText) {
            EXPECT_FALSE(w->accessibleName().isEmpty()) << spec.id;
            EXPECT_TRUE(namesOfUncaptioned.insert(w->accessibleName()).second)
                << "name used twice: " << spec.id;
        }
    }
    EXPECT_EQ(window.control(1008)->accessibleDescription(), QStringLiteral("1008 position text X"));
    EXPECT_EQ(window.control(1096)->accessibleDescription(),
              QStringLiteral("1096 amplitude display of X on or off"));
}

TEST_F(LayoutTest, PortListIsSortedAsTextWithNothingSelected) {
    for (int com : {1, 3, 10}) startDevice({}, com);
    Dlg& window = openWindow();
    ASSERT_EQ(window.comboCount(id::PORT_LIST), 3);
    EXPECT_EQ(window.comboItem(id::PORT_LIST, 0), QStringLiteral("COM1"));
    EXPECT_EQ(window.comboItem(id::PORT_LIST, 1), QStringLiteral("COM10"));
    EXPECT_EQ(window.comboItem(id::PORT_LIST, 2), QStringLiteral("COM3"));
    EXPECT_EQ(window.comboSelection(id::PORT_LIST), -1);
    EXPECT_EQ(window.text(id::PORT_LIST), QStringLiteral("Select Port..."));
    // An entry added later goes to its sorted place and changes neither the selection nor the text.
    window.comboAppend(id::PORT_LIST, QStringLiteral("COM2"));
    EXPECT_EQ(window.comboItem(id::PORT_LIST, 2), QStringLiteral("COM2"));
    EXPECT_EQ(window.comboItem(id::PORT_LIST, 3), QStringLiteral("COM3"));
    EXPECT_EQ(window.comboSelection(id::PORT_LIST), -1);
    EXPECT_EQ(window.text(id::PORT_LIST), QStringLiteral("Select Port..."));
    // The other lists keep the order of appending.
    EXPECT_EQ(window.comboItem(id::UNIT_COMBO[AXIS_X], 0), QString::fromUtf8("\u00b5m"));
    EXPECT_EQ(window.comboItem(id::UNIT_COMBO[AXIS_X], 5), QStringLiteral("mil"));
}

TEST_F(LayoutTest, TypedTextStartsNothingAndInsertsNothing) {
    startDevice();
    Dlg& window = openWindow();
    auto* combo = qobject_cast<QComboBox*>(window.control(id::PORT_LIST));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    combo->setFocus();
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), QStringLiteral("COM3"));
    window.control(id::EXIT)->setFocus();  // editing ends when the focus leaves
    QApplication::processEvents();
    EXPECT_FALSE(link().isOpen());
    EXPECT_EQ(window.comboCount(id::PORT_LIST), 1);
    EXPECT_EQ(window.comboSelection(id::PORT_LIST), -1);
    EXPECT_EQ(window.text(id::STATE_TEXT), QStringLiteral("Select COM port..."));
    EXPECT_TRUE(device().received().empty());
}

TEST(Resources, LampsAreDrawnPixelByPixel) {
    struct Pixel {
        int x, y;
        QRgb on, off;
    };
    const Pixel pixels[] = {
        {0, 0, 0xFFFFFFFF, 0xFFFFFFFF},   {8, 0, 0xFFFFFFFF, 0xFFFFFFFF},   {0, 8, 0xFFFFFFFF, 0xFFFFFFFF},
        {16, 8, 0xFF808080, 0xFF808080},  {8, 16, 0xFF808080, 0xFF808080},  {16, 16, 0xFF808080, 0xFF808080},
        {16, 0, 0xFF808080, 0xFF808080},  {0, 16, 0xFF808080, 0xFF808080},  {1, 1, 0xFFC0C0C0, 0xFFC0C0C0},
        {15, 15, 0xFFC0C0C0, 0xFFC0C0C0}, {1, 8, 0xFFC0C0C0, 0xFFC0C0C0},   {8, 15, 0xFFC0C0C0, 0xFFC0C0C0},
        {2, 2, 0xFF00FF00, 0xFF808080},   {14, 14, 0xFF00FF00, 0xFF808080}, {8, 8, 0xFF00FF00, 0xFF808080},
        {2, 14, 0xFF00FF00, 0xFF808080},
    };
    const QImage on = ui::lampImage(true);
    const QImage off = ui::lampImage(false);
    ASSERT_EQ(on.size(), QSize(17, 17));
    ASSERT_EQ(off.size(), QSize(17, 17));
    for (const Pixel& p : pixels) {
        EXPECT_EQ(on.pixel(p.x, p.y), p.on) << p.x << "," << p.y;
        EXPECT_EQ(off.pixel(p.x, p.y), p.off) << p.x << "," << p.y;
    }
    // The centre is 13 x 13: the whole square from 2 to 14.
    int green = 0;
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 17; ++x) green += on.pixel(x, y) == 0xFF00FF00;
    EXPECT_EQ(green, 13 * 13);
}

TEST(Resources, IconAndLogoSizes) {
    const QImage icon = ui::appIconImage();
    EXPECT_EQ(icon.size(), QSize(32, 32));
    EXPECT_LE(icon.colorCount(), 17);  // sixteen colours and transparency
    const QImage logo = ui::logoImage();
    EXPECT_EQ(logo.size(), QSize(200, 77));
    EXPECT_EQ(logo.depth(), 24);
    EXPECT_TRUE(ui::bitmapImage(999).isNull());
    EXPECT_EQ(ui::versionText(), QStringLiteral("1.03"));
}

// The About box: its caption, its product line, and OK ends it.
void checkAndCloseAbout(QWidget* modal, bool& seen) {
    seen = true;
    EXPECT_EQ(modal->windowTitle(), QString::fromUtf8("Info über Pelimorvant 3D Configuration Tool"));
    QStringList texts;
    for (QLabel* label : modal->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Pelimorvant 3D Configuration Tool, Version 1.03")))
        << texts.join('|').toStdString();
    auto* ok = modal->findChild<QPushButton*>();
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    ok->click();
}

TEST_F(LayoutTest, F1OpensTheAboutBox) {
    Dlg& window = openWindow();
    bool seen = false;
    onNextModal([&](QWidget* modal) { checkAndCloseAbout(modal, seen); });
    QTest::keyClick(window.control(id::EXIT), Qt::Key_F1);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(window.isVisible());
}

TEST_F(LayoutTest, TheContextMenuOffersTheAboutItem) {
    Dlg& window = openWindow();
    bool seenMenu = false;
    bool seenAbout = false;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        seenMenu = true;
        ASSERT_EQ(menu->actions().size(), 2);  // the signal check, then About
        QAction* about = menu->actions().last();
        EXPECT_EQ(about->text(), QString::fromUtf8("&Info über Pelimorvant 3D Configuration Tool..."));
        EXPECT_EQ(about->data().toInt(), id::ABOUT_COMMAND_ID);
        onNextModal([&](QWidget* modal) { checkAndCloseAbout(modal, seenAbout); });
        about->trigger();
        menu->close();
    });
    const QPoint at(window.width() / 2, window.height() - 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, window.mapToGlobal(at));
    QApplication::sendEvent(&window, &event);
    EXPECT_TRUE(seenMenu);
    EXPECT_TRUE(seenAbout);
}

}  // namespace
}  // namespace window_test
