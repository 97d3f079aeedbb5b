// The window as a screen reader meets it on Linux: the accessible tree that AT-SPI reads (Qt's
// accessible interfaces, walked from the window down, as the bridge walks them; they exist under the
// offscreen platform too). Built into the English and the German test programs: the names are checked
// in the language the program runs in.
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "device/settings_file.h"
#include "tests/support/window_fixture.h"
#include "tests/ui/screen_reader_names.h"
#include "ui/control_map.h"
#include "ui/qt/settings_history_dialog.h"
#include "ui/texts.h"

namespace window_test {
namespace {

// What the tree says of one control of the window.
struct Spoken {
    std::string name;
    std::string description;
    std::vector<int> labelledBy;  // the controls its labelled-by relation names
    std::string fieldName;        // a list's text field, which takes the focus
};

// The control ID of a widget of the window (its object name is "control_<ID>"); 0 for any other object.
int controlIdOf(const QObject* object) {
    const QString name = object != nullptr ? object->objectName() : QString();
    return name.startsWith(QLatin1String("control_")) ? name.mid(8).toInt() : 0;
}

void walk(QAccessibleInterface* node, std::map<int, Spoken>& found, int depth = 0) {
    ASSERT_LT(depth, 10) << "the tree does not end";
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        ASSERT_NE(child, nullptr);
        if (const int id = controlIdOf(child->object())) {
            Spoken& spoken = found[id];
            spoken.name = child->text(QAccessible::Name).toStdString();
            spoken.description = child->text(QAccessible::Description).toStdString();
            for (const auto& [other, relation] : child->relations(QAccessible::Label))
                spoken.labelledBy.push_back(controlIdOf(other->object()));
            for (int part = 0; part < child->childCount(); ++part) {
                if (child->child(part)->role() == QAccessible::EditableText)
                    spoken.fieldName = child->child(part)->text(QAccessible::Name).toStdString();
            }
        }
        walk(child, found, depth + 1);
    }
}

// The texts of the accessible tree below `window`.
std::vector<std::string> namesBelow(QWidget* window) {
    std::vector<std::string> names;
    std::vector<QAccessibleInterface*> open{QAccessible::queryAccessibleInterface(window)};
    while (!open.empty()) {
        QAccessibleInterface* node = open.back();
        open.pop_back();
        for (int i = 0; i < node->childCount(); ++i) {
            names.push_back(node->child(i)->text(QAccessible::Name).toStdString());
            open.push_back(node->child(i));
        }
    }
    return names;
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

class ScreenReader : public WindowTest {
  protected:
    bool german() { return dlg().uiLanguage() == ui::UI_LANG_GERMAN; }
    const char* say(const char* english, const char* germanText) { return german() ? germanText : english; }

    std::map<int, Spoken> tree() {
        std::map<int, Spoken> found;
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&dlg());
        [&] {
            ASSERT_NE(root, nullptr);
            walk(root, found);
        }();
        return found;
    }
};

// Every input has a name of its own that says what it sets, with its axis where it has one, in the
// interface's language; its text field too, where it is a list; and the label beside it names it.
TEST_F(ScreenReader, EveryInputHasANameOfItsOwnAndItsLabelInTheTree) {
    connectWindow();
    const std::map<int, Spoken> found = tree();
    std::set<std::string> names;
    for (const SpokenInput& input : SPOKEN_INPUTS) {
        const auto it = found.find(input.id);
        ASSERT_NE(it, found.end()) << "input " << input.id << " is not in the tree";
        const Spoken& spoken = it->second;
        const std::string expected = german() ? input.german : input.english;
        EXPECT_EQ(spoken.name, expected) << input.id;
        EXPECT_TRUE(names.insert(spoken.name).second) << "name used twice: " << spoken.name;
        const ui::ControlSpec* spec = ui::findControl(input.id);
        if (spec->kind == ui::ControlKind::ComboBox || spec->kind == ui::ControlKind::SortedComboBox) {
            EXPECT_EQ(spoken.fieldName, expected) << input.id;
        }
        EXPECT_EQ(spoken.labelledBy, input.label != 0 ? std::vector<int>{input.label} : std::vector<int>{})
            << input.id;
    }
    // The table holds every input of the window: a new one cannot go unnamed.
    int inputs = 0;
    for (const ui::ControlSpec& spec : ui::controlMap()) inputs += ui::isTabStop(spec.kind) ? 1 : 0;
    EXPECT_EQ(inputs, static_cast<int>(std::size(SPOKEN_INPUTS)));
}

// The live texts are spoken whole, their axis and unit with them; the lamps say found or not found.
TEST_F(ScreenReader, TheLiveTextsAreSpokenWhole) {
    connectWindow([](sim::DeviceModel& m) {
        m.axis[AXIS_X].position = 10.033;
        m.axis[AXIS_Y].encRefStatus = 1;
        m.axis[AXIS_X].amplitude = 62;
    });
    click(id::AMP_CHECK[AXIS_X]);
    ticks(1);
    const std::map<int, Spoken> found = tree();
    EXPECT_EQ(found.at(id::POS_TEXT[AXIS_X]).name, say("X position 10.033 mm", "Position X 10.033 mm"));
    EXPECT_EQ(found.at(id::POS_TEXT[AXIS_X]).labelledBy, std::vector<int>{id::POS_LABEL[AXIS_X]});
    EXPECT_EQ(found.at(id::AMP_TEXT[AXIS_X]).name, say("X amplitude 62 %", "Amplitude X 62 %"));
    EXPECT_EQ(found.at(id::LAMP[AXIS_X]).name,
              say("X reference mark not found", "Referenzmarke X nicht gefunden"));
    EXPECT_EQ(found.at(id::LAMP[AXIS_Y]).name, say("Y reference mark found", "Referenzmarke Y gefunden"));
    EXPECT_EQ(found.at(id::STATE_TEXT).name, say("State: OK", "Status: OK"));
    EXPECT_EQ(found.at(id::STATE_TEXT).labelledBy, std::vector<int>{id::STATE_LABEL});
    EXPECT_EQ(found.at(id::AMP_BAR[AXIS_X]).name, say("X amplitude bar", "Amplitudenbalken X"));

    // The unit follows the device's setting.
    choose(id::UNIT_COMBO[AXIS_X], 0);
    click(id::SEND_SETTINGS);
    EXPECT_EQ(tree().at(id::POS_TEXT[AXIS_X]).name, say("X position 10.033 µm", "Position X 10.033 µm"));
}

// A field a loaded file changes says so in its description, as its bold text and tooltip show it; the
// description is the field's own again once the panel holds what the device holds.
TEST_F(ScreenReader, AFieldALoadedFileChangesSaysSo) {
    connectWindow();
    device::DeviceSettings loaded = state().settings;
    loaded.encPeriod[AXIS_X] = 0.5;
    loaded.dim[AXIS_Z] = 4;
    const std::string path = portsDir() + "/changed.json";
    std::string error;
    ASSERT_TRUE(
        device::writeSettingsFile(path, device::settingsToText(loaded, "Pelimorvant 3D V1.03"), error))
        << error;
    ASSERT_TRUE(dlg().loadSettingsFromFile(path));
    std::map<int, Spoken> found = tree();
    EXPECT_EQ(found.at(id::PERIOD_EDIT[AXIS_X]).description,
              say("changes from 0.020000 to 0.500000", "Änderung von 0.020000 auf 0.500000"));
    EXPECT_EQ(found.at(id::UNIT_COMBO[AXIS_Z]).description,
              say("changes from mm to inch", "Änderung von mm auf inch"));
    EXPECT_EQ(found.at(id::PERIOD_EDIT[AXIS_Y]).description, "1025 signal period Y in mm");

    click(id::SEND_SETTINGS);
    found = tree();
    EXPECT_EQ(found.at(id::PERIOD_EDIT[AXIS_X]).description, "1024 signal period X in mm");
    EXPECT_EQ(found.at(id::UNIT_COMBO[AXIS_Z]).description, "1048 unit of the positions Z");
}

// The history window's list and its notes are named, in the interface's language.
TEST_F(ScreenReader, TheHistoryWindowsListAndNotesAreNamed) {
    openWindow();
    ui::HistoryListing listing;
    listing.language = dlg().uiLanguage();
    listing.unit = "COM3";
    listing.rows = {{"2024-05-01 10:00", "X: Unit", "/tmp/entry.json", false}};
    listing.notes = {"bad.json: not a settings file"};
    ui::SettingsHistoryDialog window(listing, &dlg());
    window.show();
    const std::vector<std::string> names = namesBelow(&window);
    EXPECT_TRUE(contains(names, say("Kept settings", "Gespeicherte Einstellungen")));
    EXPECT_TRUE(contains(names, say("Files skipped", "Übersprungene Dateien")));
}

// Shift+F10 opens the window's context menu, as the Menu key does, where a laptop has none.
TEST_F(ScreenReader, ShiftF10OpensTheContextMenu) {
    Dlg& window = openWindow();
    QWidget* exit = window.controls().widget(id::EXIT);
    exit->setFocus();
    int actions = 0;
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            actions = static_cast<int>(menu->actions().size());
            menu->close();
        }
    });
    QTest::keyClick(exit, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(actions, 5) << "the signal check, the three of settings files, the About item";
}

}  // namespace
}  // namespace window_test
