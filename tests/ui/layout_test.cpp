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
#include <iterator>
#include <map>
#include <set>

#include "tests/support/window_fixture.h"
#include "ui/control_map.h"
#include "ui/qt/dialog_layer.h"
#include "ui/qt/resources.h"

namespace window_test {
namespace {

using ui::ControlKind;
using ui::ControlSpec;

// Every control ID of the window, from the ID header.
std::vector<int> idsFromHeader() {
    // The 17 controls that exist once come first. The loops below add 26 per axis, so the list has
    // 17 + 26 * 3 = 95 entries, the count the tests below ask of the control map.
    std::vector<int> ids = {id::EXIT,          id::PORT_LIST,       id::STATE_TEXT,     id::FIRMWARE_TEXT,
                            id::STATE_LABEL,   id::POSITIONS_GROUP, id::DISCONNECT,     id::PORT_GROUP,
                            id::LOGO,          id::CONFIG_GROUP,    id::GENERAL_GROUP,  id::SAVE_SETTINGS,
                            id::SEND_SETTINGS, id::DECIMALS_COMBO,  id::DECIMALS_LABEL, id::AMPLITUDES_GROUP,
                            id::FIRMWARE_LABEL};
    for (int a = 0; a < 3; ++a) {
        // Each per-axis ID is an array indexed by axis, so the list holds pointers to their first
        // elements. A new per-axis control needs its array added here and raises the total by
        // three.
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
    // The IDs are gathered by header name, not by number or by place in the window, so callers
    // must compare them with a sorted list too.
    return sorted(ids);
}

// The template's tab stops, in tab order.
const std::vector<int> TAB_ORDER = {1,    1000, 1011, 1014, 1015, 1016, 1021, 1022, 1023, 1024, 1025,
                                    1026, 1030, 1031, 1032, 1046, 1047, 1048, 1053, 1054, 1055, 1056,
                                    1057, 1058, 1059, 1060, 1064, 1065, 1066, 1076, 1096, 1097, 1098};

TEST(ControlMap, HasTheNinetyFiveControlsOfTheIdHeaderOnceEach) {
    std::vector<int> ids;
    for (const ControlSpec& spec : ui::controlMap()) ids.push_back(spec.id);
    // The count alone would miss an ID listed twice in place of another. The set drops duplicates
    // and so shows that case, and the comparison with the header shows a wrong ID.
    ASSERT_EQ(ids.size(), 95u);
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), 95u);
    EXPECT_EQ(sorted(ids), idsFromHeader());
    // Unlike the IDs above, the tab stops are compared unsorted: their order in the map is itself
    // under test, because controls are created, and Tab moves, in that order.
    std::vector<int> tabStops;
    for (const ControlSpec& spec : ui::controlMap())
        if (ui::isTabStop(spec.kind))
            tabStops.push_back(spec.id);
    EXPECT_EQ(tabStops, TAB_ORDER);
}

// Adds nothing to the shared window fixture; it gives these tests their own suite name. Tests that
// need no window use plain TEST instead.
class LayoutTest : public WindowTest {};

// The window template 102: place in the template (= creation and tab order), control ID, top-left
// corner and size in dialog units. Written out here rather than taken from the control map, so that a
// wrong number in the map shows.
struct TemplateRow {
    // `place` counts from 1, so row n belongs to index n - 1 of the control map.
    int place, id, x, y, w, h;
};
// One row per control.
// clang-format off
const TemplateRow TEMPLATE_102[] = {
    {1, 1, 586, 372, 48, 16},
    {2, 1003, 18, 45, 27, 8},
    {3, 1000, 18, 24, 67, 72},
    {4, 1001, 47, 45, 131, 16},  // two lines, to the firmware row: the longest state texts need both
    {5, 1002, 54, 61, 156, 8},
    {6, 1004, 234, 12, 188, 67},
    {7, 1005, 256, 26, 8, 8},
    {8, 1006, 256, 44, 8, 8},
    {9, 1007, 256, 62, 8, 8},
    {10, 1008, 267, 26, 69, 8},
    {11, 1009, 267, 44, 69, 8},
    {12, 1010, 267, 62, 69, 8},
    {13, 1011, 90, 24, 51, 12},
    {14, 1012, 12, 12, 201, 67},
    {15, 1013, 498, 315, 133, 47},
    {16, 1014, 372, 24, 36, 12},
    {17, 1015, 372, 42, 36, 12},
    {18, 1016, 372, 60, 36, 12},
    {19, 1017, 12, 84, 632, 311},
    {20, 1018, 26, 96, 187, 210},
    {21, 1019, 234, 96, 187, 210},
    {22, 1020, 444, 96, 187, 210},
    {23, 1021, 36, 138, 71, 63},
    {24, 1022, 246, 138, 71, 61},
    {25, 1023, 456, 138, 71, 61},
    {26, 1024, 36, 168, 72, 12},
    {27, 1025, 246, 168, 72, 12},
    {28, 1026, 456, 168, 72, 12},
    {29, 1027, 36, 156, 108, 8},
    {30, 1028, 246, 156, 108, 8},
    {31, 1029, 456, 156, 108, 8},
    {32, 1030, 102, 192, 60, 13},
    {33, 1031, 312, 192, 60, 13},
    {34, 1032, 522, 192, 60, 13},
    {35, 1037, 114, 140, 18, 8},
    {36, 1038, 324, 140, 18, 8},
    {37, 1039, 534, 140, 18, 8},
    {38, 1040, 114, 170, 12, 8},
    {39, 1041, 324, 170, 12, 8},
    {40, 1042, 534, 170, 12, 8},
    {41, 1043, 36, 194, 66, 8},
    {42, 1044, 246, 194, 66, 8},
    {43, 1045, 456, 194, 66, 8},
    {44, 1046, 84, 216, 51, 64},
    {45, 1047, 294, 216, 51, 81},
    {46, 1048, 504, 216, 51, 75},
    {47, 1049, 36, 218, 42, 8},
    {48, 1050, 246, 218, 42, 8},
    {49, 1051, 456, 218, 42, 8},
    {50, 1052, 26, 312, 187, 42},
    {51, 1053, 126, 372, 88, 16},
    {52, 1054, 24, 372, 88, 16},
    {53, 1055, 36, 114, 72, 13},
    {54, 1056, 246, 114, 72, 13},
    {55, 1057, 456, 114, 72, 13},
    {56, 1058, 120, 258, 78, 53},
    {57, 1059, 330, 258, 78, 64},
    {58, 1060, 540, 258, 78, 67},
    {59, 1061, 42, 259, 78, 8},
    {60, 1062, 252, 260, 78, 8},
    {61, 1063, 462, 260, 78, 8},
    {62, 1064, 120, 282, 60, 14},
    {63, 1065, 330, 282, 60, 14},
    {64, 1066, 540, 282, 60, 14},
    {65, 1067, 42, 283, 78, 8},
    {66, 1068, 252, 284, 78, 8},
    {67, 1069, 462, 284, 78, 8},
    {68, 1070, 36, 240, 168, 60},
    {69, 1071, 246, 240, 168, 60},
    {70, 1072, 456, 240, 168, 60},
    {71, 1073, 186, 283, 12, 8},
    {72, 1074, 396, 284, 12, 8},
    {73, 1075, 606, 284, 12, 8},
    {74, 1076, 96, 330, 51, 85},
    {75, 1077, 36, 332, 54, 8},
    {76, 1078, 340, 26, 18, 8},
    {77, 1079, 340, 44, 18, 8},
    {78, 1080, 340, 62, 18, 8},
    {79, 1084, 239, 25, 11, 10},
    {80, 1085, 239, 43, 11, 10},
    {81, 1086, 239, 61, 11, 10},
    {82, 1087, 512, 24, 78, 10},
    {83, 1088, 512, 43, 78, 10},
    {84, 1089, 512, 61, 78, 10},
    {85, 1099, 444, 12, 188, 67},
    {86, 1090, 465, 25, 8, 8},
    {87, 1091, 465, 44, 8, 8},
    {88, 1092, 465, 62, 8, 8},
    {89, 1093, 480, 26, 21, 8},
    {90, 1094, 480, 44, 21, 8},
    {91, 1095, 480, 62, 21, 8},
    {92, 1096, 450, 26, 8, 8},
    {93, 1097, 450, 44, 8, 8},
    {94, 1098, 450, 63, 8, 8},
    {95, 1100, 18, 61, 36, 8},
};
// clang-format on

TEST_F(LayoutTest, ControlsSitWhereTheTemplatePutsThemAndResizingMovesNothing) {
    Dlg& window = openWindow();
    // The units come from the font the window really has, so the expected pixels follow whatever
    // font the machine supplies instead of being fixed numbers.
    const ui::DialogBaseUnits units = ui::baseUnitsFor(window.font());
    // With a unit of zero each expected rectangle would shrink to nothing and the comparisons
    // below would mean little.
    ASSERT_GT(units.x, 0);
    ASSERT_GT(units.y, 0);
    EXPECT_EQ(window.size(), units.toPixels(0, 0, 657, 401).size());

    // Both counts are asserted before the loop, because the loop indexes the map by place and a
    // shorter map would be read past its end.
    ASSERT_EQ(std::size(TEMPLATE_102), 95u);
    ASSERT_EQ(ui::controlMap().size(), 95u);
    // The geometry found at opening, by control ID. The later passes use it to look for overlaps
    // and to see whether resizing moved anything.
    std::map<int, QRect> before;
    for (const TemplateRow& row : TEMPLATE_102) {
        SCOPED_TRACE(row.id);
        // Order is checked apart from position. Place 2 is control 1003, so index 1 of the map
        // must hold 1003 although 1000 has the lower number.
        EXPECT_EQ(ui::controlMap()[static_cast<std::size_t>(row.place - 1)].id, row.id)
            << "place " << row.place;
        const ControlSpec* spec = ui::findControl(row.id);
        ASSERT_NE(spec, nullptr);
        const QRect rect = window.controls().widget(row.id)->geometry();
        const QRect expected = units.toPixels(row.x, row.y, row.w, row.h);
        // The top-left corner has to match for each kind of control; the size depends on the kind,
        // as the branches below say.
        EXPECT_EQ(rect.topLeft(), expected.topLeft());
        if (spec->kind == ControlKind::Bitmap) {
            // A bitmap control takes the size of its image.
            EXPECT_EQ(rect.size(), ui::bitmapImage(spec->image).size());
        } else if (spec->kind == ControlKind::ComboBox || spec->kind == ControlKind::SortedComboBox) {
            // The template's height is that of the opened list. A list may have grown into the free
            // room beside it (checked below), never shrunk.
            EXPECT_GE(rect.width(), expected.width());
            // The closed field must be lower than the opened list. Row 74 shows why: 330 + 85 =
            // 415 units would reach past the window's height of 401 if the template's height were
            // used for the field.
            EXPECT_LT(rect.height(), expected.height());
        } else {
            EXPECT_EQ(rect.size(), expected.size());
        }
        EXPECT_TRUE(window.rect().contains(rect));
        before[row.id] = rect;
    }
    // A grown list touches no other control and stays inside the groups around it.
    for (const auto& [listId, list] : before) {
        // Second pass, over the lists alone. It needs the geometry of all controls, so it can't be
        // merged into the loop above, which is still collecting it.
        const ControlSpec* spec = ui::findControl(listId);
        if (spec->kind != ControlKind::ComboBox && spec->kind != ControlKind::SortedComboBox)
            continue;
        // Converted with the height of the opened list, but just the corner and the width are used
        // from here on; the height of the closed field comes from the real geometry.
        const QRect opened = units.toPixels(spec->x, spec->y, spec->w, spec->h);
        // What the list has grown by, beside its place in the template.
        const QRect grown(opened.x() + opened.width(), list.y(), list.width() - opened.width(),
                          list.height());
        for (const auto& [otherId, other] : before) {
            if (otherId == listId)
                continue;
            // A group that holds the list's corner must hold the whole list, and with nested
            // groups this applies to each of them. Anything else, neighbouring groups included,
            // must stay clear of the added strip. Row 3, for example, ends at unit 18 + 67 = 85
            // and row 13 beside it starts at 90, which leaves five units to grow into.
            if (ui::findControl(otherId)->kind == ControlKind::GroupBox && other.contains(opened.topLeft()))
                EXPECT_TRUE(other.contains(list)) << listId << " leaves the group " << otherId;
            else
                EXPECT_FALSE(grown.intersects(other)) << listId << " covers " << otherId;
        }
    }
    // Two ways of changing the size, by half as much again and by maximizing. Events are processed
    // after each, so that a resize handler or layout that moves controls has run before the
    // geometry is read.
    window.resize(window.width() * 3 / 2, window.height() * 3 / 2);
    QApplication::processEvents();
    window.showMaximized();
    QApplication::processEvents();
    // Compared with the geometry recorded at opening, not with the template, so lists that have
    // grown are held to their grown size.
    for (const TemplateRow& row : TEMPLATE_102)
        EXPECT_EQ(window.controls().widget(row.id)->geometry(), before[row.id]) << row.id;
}

// The state text's second line lies in free room of the port area: it covers no other control.
TEST_F(LayoutTest, TheTwoLineStateTextCoversNoOtherControl) {
    // In the template the fit is exact: the text starts at unit 45 and is 16 high, so it ends at
    // 61, where rows 5 and 95 begin. Making it any higher would run it into the firmware row.
    Dlg& window = openWindow();
    const QRect state = window.controls().widget(id::STATE_TEXT)->geometry();
    EXPECT_TRUE(window.controls().widget(id::PORT_GROUP)->geometry().contains(state));
    for (const ControlSpec& spec : ui::controlMap()) {
        // Group boxes are left out because they enclose the text and would count as overlapping;
        // the text would also overlap itself.
        if (spec.id != id::STATE_TEXT && spec.kind != ControlKind::GroupBox) {
            EXPECT_FALSE(window.controls().widget(spec.id)->geometry().intersects(state)) << spec.id;
        }
    }
}

TEST_F(LayoutTest, DialogUnitsFollowTheFont) {
    QFont small = ui::dialogFont();
    QFont large = small;
    // Doubling works only on a font sized in points. For one sized in pixels, pointSize() returns
    // -1.
    large.setPointSize(small.pointSize() * 2);
    const ui::DialogBaseUnits a = ui::baseUnitsFor(small);
    const ui::DialogBaseUnits b = ui::baseUnitsFor(large);
    EXPECT_GT(b.x, a.x);
    EXPECT_GT(b.y, a.y);
    // A horizontal unit is a quarter of the base unit, a vertical one an eighth, rounded.
    const ui::DialogBaseUnits units{6, 13};
    // Worked through: 586 * 6 / 4 = 879, 372 * 13 / 8 = 604.5, 48 * 6 / 4 = 72 and 16 * 13 / 8 =
    // 26. The second value shows that a half is rounded up, to 605.
    EXPECT_EQ(units.toPixels(586, 372, 48, 16), QRect(879, 605, 72, 26));
}

TEST_F(LayoutTest, EachKindBehavesAsTheTemplateSays) {
    Dlg& window = openWindow();
    for (const ControlSpec& spec : ui::controlMap()) {
        QWidget* w = window.controls().widget(spec.id);
        SCOPED_TRACE(spec.id);
        // There is no default case: a control of a kind without a case here passes unchecked, so a
        // new kind needs its own.
        switch (spec.kind) {
            case ControlKind::DefaultPushButton:
                // The default button is what Enter clicks when the focus is on no push button; the
                // keyboard tests rely on this to end the program through Exit.
                EXPECT_TRUE(qobject_cast<QPushButton*>(w)->isDefault());
                break;
            case ControlKind::PushButton:
                EXPECT_FALSE(qobject_cast<QPushButton*>(w)->isCheckable());
                // With autoDefault a push button takes Enter for itself while it has the focus,
                // instead of leaving it to the default button.
                EXPECT_TRUE(qobject_cast<QPushButton*>(w)->autoDefault());
                break;
            case ControlKind::PushLikeCheckBox: {
                // Drawn as a push button, checked like a check box.
                auto* button = qobject_cast<QPushButton*>(w);
                ASSERT_NE(button, nullptr);
                EXPECT_TRUE(button->isCheckable());
                // Qt turns autoDefault on for push buttons in a dialog, so it has to be switched
                // off for these. Otherwise Enter on an Active box would click that box, where a
                // check box leaves Enter to Exit.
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
                // An editable combo box in Qt adds typed text as a new entry on Enter and
                // completes it from the list unless told otherwise. NoInsert and the missing
                // completer switch both off, so typing leaves the list as it is.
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
                // By default a QLabel guesses whether its text is markup. Plain text shows the
                // characters as they are, whatever the text holds.
                EXPECT_EQ(label->textFormat(), Qt::PlainText);
                // Tests both directions: a right-aligned kind must have the flag and a
                // left-aligned one must not.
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
                // Groups share the window's coordinates with the controls inside them and may be
                // created later, which puts them on top. Row 14 surrounds the port list of row 3,
                // for instance, so mouse clicks have to pass through it.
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
    auto* active = qobject_cast<QPushButton*>(dlg().controls().widget(id::ACTIVE_CHECK[AXIS_X]));
    // The starting state is asserted so that the change to unchecked below is a real change.
    ASSERT_TRUE(dlg().controls().isChecked(id::ACTIVE_CHECK[AXIS_X]));
    // The state is set through controls() and read back from the button itself, so the two must
    // agree in both directions.
    dlg().controls().setChecked(id::ACTIVE_CHECK[AXIS_X], false);
    EXPECT_FALSE(active->isChecked());
    dlg().controls().setChecked(id::ACTIVE_CHECK[AXIS_X], true);
    EXPECT_TRUE(active->isChecked());
}

TEST_F(LayoutTest, EveryControlTellsItsIdAndRole) {
    Dlg& window = openWindow();
    // Collects the accessible names of controls without a caption, to find any used twice.
    std::set<QString> namesOfUncaptioned;
    for (const ControlSpec& spec : ui::controlMap()) {
        QWidget* w = window.controls().widget(spec.id);
        EXPECT_EQ(w->accessibleDescription(),
                  QStringLiteral("%1 %2").arg(spec.id).arg(QString::fromUtf8(spec.role)));
        const bool isText = spec.kind == ControlKind::TextLeft || spec.kind == ControlKind::TextRight;
        // Without a caption the accessible name is all a screen reader can announce, so it must
        // exist and be unique; the period fields of the three axes, for example, can't share one.
        // Static texts are exempt.
        if (spec.text[0] == '\0' && !isText) {
            EXPECT_FALSE(w->accessibleName().isEmpty()) << spec.id;
            EXPECT_TRUE(namesOfUncaptioned.insert(w->accessibleName()).second)
                << "name used twice: " << spec.id;
        }
    }
    // The loop compares with the map's own role texts and can't notice a wrong one there. These
    // two descriptions are written out to pin the wording.
    EXPECT_EQ(window.controls().widget(1008)->accessibleDescription(),
              QStringLiteral("1008 position text X"));
    EXPECT_EQ(window.controls().widget(1096)->accessibleDescription(),
              QStringLiteral("1096 amplitude display of X on or off"));
}

TEST_F(LayoutTest, PortListIsSortedAsTextWithNothingSelected) {
    // Started in numerical order, which differs from the expected text order: COM10 comes before
    // COM3 because '1' sorts before '3'.
    for (int com : {1, 3, 10}) startDevice({}, com);
    Dlg& window = openWindow();
    ASSERT_EQ(window.controls().comboCount(id::PORT_LIST), 3);
    EXPECT_EQ(window.controls().comboItem(id::PORT_LIST, 0), QStringLiteral("COM1"));
    EXPECT_EQ(window.controls().comboItem(id::PORT_LIST, 1), QStringLiteral("COM10"));
    EXPECT_EQ(window.controls().comboItem(id::PORT_LIST, 2), QStringLiteral("COM3"));
    // Index -1 means no entry is chosen; the prompt is merely text in the edit field and not an
    // entry, as the count of three shows.
    EXPECT_EQ(window.controls().comboSelection(id::PORT_LIST), -1);
    EXPECT_EQ(window.controls().text(id::PORT_LIST), QStringLiteral("Select Port..."));
    // An entry added later goes to its sorted place and changes neither the selection nor the text.
    window.controls().comboAppend(id::PORT_LIST, ("COM2"));
    // COM2 goes between COM10 and COM3 and pushes COM3 from index 2 to 3. Had an entry been
    // selected, its index could shift in the same way.
    EXPECT_EQ(window.controls().comboItem(id::PORT_LIST, 2), QStringLiteral("COM2"));
    EXPECT_EQ(window.controls().comboItem(id::PORT_LIST, 3), QStringLiteral("COM3"));
    EXPECT_EQ(window.controls().comboSelection(id::PORT_LIST), -1);
    EXPECT_EQ(window.controls().text(id::PORT_LIST), QStringLiteral("Select Port..."));
    // The other lists keep the order of appending.
    EXPECT_EQ(window.controls().comboItem(id::UNIT_COMBO[AXIS_X], 0), QString::fromUtf8("\u00b5m"));
    EXPECT_EQ(window.controls().comboItem(id::UNIT_COMBO[AXIS_X], 5), QStringLiteral("mil"));
}

TEST_F(LayoutTest, TypedTextStartsNothingAndInsertsNothing) {
    startDevice();
    Dlg& window = openWindow();
    auto* combo = qobject_cast<QComboBox*>(window.controls().widget(id::PORT_LIST));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    combo->setFocus();
    // Selects the prompt so that the typed characters replace it instead of being added to it.
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), QStringLiteral("COM3"));
    window.controls().widget(id::EXIT)->setFocus();  // editing ends when the focus leaves
    // Lets anything queued by the focus change run first, so that a late connection attempt would
    // show in the checks below.
    QApplication::processEvents();
    EXPECT_FALSE(link().isOpen());
    EXPECT_EQ(window.controls().comboCount(id::PORT_LIST), 1);
    EXPECT_EQ(window.controls().comboSelection(id::PORT_LIST), -1);
    EXPECT_EQ(window.controls().text(id::STATE_TEXT), QStringLiteral("Select COM port..."));
    EXPECT_TRUE(device().received().empty());
}

TEST(Resources, LampsAreDrawnPixelByPixel) {
    // One sample point with its expected colour in the lit and the unlit lamp, as 0xAARRGGBB.
    // Outside the centre the two colours are equal: just the centre changes.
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
    // Asserted before any pixel is read: the samples go up to index 16, which a smaller image
    // would not have.
    ASSERT_EQ(on.size(), QSize(17, 17));
    ASSERT_EQ(off.size(), QSize(17, 17));
    for (const Pixel& p : pixels) {
        EXPECT_EQ(on.pixel(p.x, p.y), p.on) << p.x << "," << p.y;
        EXPECT_EQ(off.pixel(p.x, p.y), p.off) << p.x << "," << p.y;
    }
    // The centre is 13 x 13: the whole square from 2 to 14.
    int green = 0;
    // The samples can't show a stray or missing green pixel between them, so all 17 * 17 are
    // counted; each comparison adds 0 or 1.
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
    // depth() gives the bits stored per pixel, so the same picture held as RGB32 would report 32
    // and fail.
    EXPECT_EQ(logo.depth(), 24);
    // An ID without an image gives a null image, which callers can test for.
    EXPECT_TRUE(ui::bitmapImage(999).isNull());
    // The About box check below spells out the same version, so both texts change together.
    EXPECT_EQ(ui::versionText(), QStringLiteral("1.03"));
}

// The About box: its caption, its product line, and OK ends it.
void checkAndCloseAbout(QWidget* modal, bool& seen) {
    // Set before the checks, so that the caller can tell a box that never opened from one with
    // wrong contents.
    seen = true;
    EXPECT_EQ(modal->windowTitle(), QString::fromUtf8("Info über Pelimorvant 3D Configuration Tool"));
    QStringList texts;
    for (QLabel* label : modal->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Pelimorvant 3D Configuration Tool, Version 1.03")))
        << texts.join('|').toStdString();
    auto* ok = modal->findChild<QPushButton*>();
    // Leaves just this function when it fails, which is also why the function returns void: ASSERT
    // macros need that.
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    // Ends the modal box. Without it the call that opened the box would not return to the test.
    ok->click();
}

// A choice wider than its list's field shows its start, not its end ("er Reference Switch"); every
// choice of every list shows whole in the drop-down.
TEST_F(LayoutTest, EveryChoiceShowsWholeOrFromItsStartWithItsTextAsTooltip) {
    // The device is set up before connecting, so the long choice arrives in the Y list as a
    // setting read from it.
    connectWindow([](sim::DeviceModel& m) { m.axis[AXIS_Y].originSw = 1; });
    QLineEdit* field =
        qobject_cast<QComboBox*>(dlg().controls().widget(id::ZERO_MODE_COMBO[AXIS_Y]))->lineEdit();
    EXPECT_EQ(field->text(), QStringLiteral("per Reference Switch"));
    // A line edit scrolls to keep its cursor in view. At position 0 a text too wide for the field
    // shows its start; at the end it would show its tail.
    EXPECT_EQ(field->cursorPosition(), 0);
    EXPECT_TRUE(everyChoiceShownWhole(dlg()));
}

TEST_F(LayoutTest, F1OpensTheAboutBox) {
    Dlg& window = openWindow();
    bool seen = false;
    // Prepared before the key press, because the box opens, is checked and is closed while
    // keyClick is still running; `seen` is read straight after it.
    onNextModal([&](QWidget* modal) { checkAndCloseAbout(modal, seen); });
    QTest::keyClick(window.controls().widget(id::EXIT), Qt::Key_F1);
    EXPECT_TRUE(seen);
    // OK must end the About box alone and leave the window open.
    EXPECT_TRUE(window.isVisible());
}

TEST_F(LayoutTest, TheContextMenuOffersTheAboutItem) {
    Dlg& window = openWindow();
    bool seenMenu = false;
    bool seenAbout = false;
    // Queued before the event is sent: the menu runs its own event loop inside sendEvent, and the
    // timer fires there, while the menu is open.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // A failure here leaves just the lambda. `seenMenu` then stays false, so the test also
        // fails at its end.
        ASSERT_NE(menu, nullptr);
        seenMenu = true;
        ASSERT_EQ(menu->actions().size(), 5);  // the signal check, the three of settings files, then About
        QAction* about = menu->actions().last();
        EXPECT_EQ(about->text(), QString::fromUtf8("&Info über Pelimorvant 3D Configuration Tool..."));
        EXPECT_EQ(about->data().toInt(), id::ABOUT_COMMAND_ID);
        // Armed before trigger() for the same reason as the timer: the About box runs modally
        // inside that call.
        onNextModal([&](QWidget* modal) { checkAndCloseAbout(modal, seenAbout); });
        about->trigger();
        // Triggering an action from code does not close its menu, so the menu is closed here to
        // end its loop and let sendEvent return.
        menu->close();
    });
    const QPoint at(window.width() / 2, window.height() - 5);
    // Carries the point both in window and in screen coordinates. sendEvent delivers it straight
    // to the window, so no control under the point can take it first.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, window.mapToGlobal(at));
    QApplication::sendEvent(&window, &event);
    EXPECT_TRUE(seenMenu);
    EXPECT_TRUE(seenAbout);
}

}  // namespace
}  // namespace window_test
