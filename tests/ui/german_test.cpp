// Runs under de_DE.UTF-8: the German interface, and numbers written and read with a period although
// the user's locale uses the comma.
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QTreeWidget>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "device/settings_file.h"
#include "tests/support/travelling_axis.h"
#include "tests/support/window_fixture.h"
#include "ui/qt/resources.h"
#include "ui/qt/settings_history_dialog.h"
#include "ui/qt/signal_check_dialog.h"
#include "ui/signal_check_texts.h"
#include "ui/texts.h"

namespace window_test {
namespace {

// Checks the German interface end to end: first the locale the process runs under, then the texts
// and numbers of the real window working against a simulated device. The window tests share one
// pattern: change the simulator's model, connect, act as the user would, then compare the
// controls, the notice or the bytes on the wire. Position values reach the window through ticks,
// while settings arrive with the read at connection and again after a Send. Modal boxes and menus
// block their caller, so what answers them is queued before the action that opens them.
TEST(GermanLocale, SelectsGermanAndFixesOnlyTheNumericConventions) {
    const char* locale = std::getenv("LC_ALL");
    ASSERT_TRUE(locale != nullptr && std::strstr(locale, "de_DE") != nullptr)
        << "this binary runs under LC_ALL=de_DE.UTF-8";
    EXPECT_EQ(ui::selectUiLanguage(), ui::UI_LANG_GERMAN);
    EXPECT_EQ(ui::uiLanguage(), ui::UI_LANG_GERMAN);
    // Both C functions follow LC_NUMERIC. With German numeric rules 3.25 would print as "3,250",
    // and strtod would stop at the period of "2.5" and return 2.
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", 3.25);
    EXPECT_STREQ(text, "3.250");
    EXPECT_DOUBLE_EQ(std::strtod("2.5", nullptr), 2.5);
    // Passing nullptr to setlocale only queries the category and changes nothing.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    // The other categories stay at the user's locale.
    EXPECT_NE(std::strstr(std::setlocale(LC_CTYPE, nullptr), "de_DE"), nullptr);
}

class GermanWindow : public WindowTest {};

TEST_F(GermanWindow, ShowsTheGermanTextsAndKeepsTheTemplateLabels) {
    // The simulator provides the port, but nothing connects to it, so the texts below are those of
    // a window still waiting for a choice.
    startDevice();
    Dlg& window = openWindow();
    EXPECT_EQ(window.uiLanguage(), ui::UI_LANG_GERMAN);
    const std::pair<int, const char*> texts[] = {
        {id::STATE_TEXT, "COM-Schnittstelle auswählen..."},
        {id::PORT_LIST, "Wähle Port..."},
        {id::PORT_GROUP, "COM-Schnittstelle"},
        {id::STATE_LABEL, "Status:"},
        {id::EXIT, "Ende"},
        {id::DISCONNECT, "Trennen"},
        {id::POSITIONS_GROUP, "Positionen"},
        {id::POS_TEXT[AXIS_Y], "Warte..."},
        {id::SEND_SETTINGS, "Einstellungen übertragen"},
        {id::UNIT_LABEL[AXIS_Z], "Maßeinheit:"},
        {id::DIRECTION_LABEL[AXIS_X], "Zählrichtung:"},
        {id::ACTIVE_CHECK[AXIS_X], "Aktiv"},
        {id::AMPLITUDES_GROUP, "Amplituden"},
        // Not in the language table: the same in every language.
        {id::ENCODER_GROUP[AXIS_X], "Encoder X"},
        {id::ENCODER_GROUP[AXIS_Z], "Encoder Z"},
        {id::FIRMWARE_LABEL, "Firmware:"},
        {id::ZERO_BUTTON[AXIS_X], "Xo"},
        {id::AMP_TEXT[AXIS_X], "0 %"},
        {id::PERIOD_UNIT[AXIS_Y], "mm"},
    };
    for (const auto& [controlId, text] : texts)
        EXPECT_EQ(window.controls().text(controlId), QString::fromUtf8(text)) << controlId;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Pelimorvant 3D Configuration Tool"));
    // The array order is the item order of the list: "per Referenzschalter" must be item 2.
    const char* modes[] = {"nicht verwendet", "per Befehl", "per Referenzschalter", "per Referenzmarke"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(window.controls().comboItem(id::ZERO_MODE_COMBO[AXIS_Y], i), QString::fromUtf8(modes[i]));
}

TEST_F(GermanWindow, EveryChoiceShowsWholeOrFromItsStartWithItsTextAsTooltip) {
    // Set before the connection, so that the settings read at connection selects this entry
    // without any user action.
    connectWindow([](sim::DeviceModel& m) { m.axis[AXIS_Y].originSw = 1; });
    QLineEdit* field =
        qobject_cast<QComboBox*>(dlg().controls().widget(id::ZERO_MODE_COMBO[AXIS_Y]))->lineEdit();
    EXPECT_EQ(field->text(), QStringLiteral("per Referenzschalter"));
    // A line edit scrolls to keep its cursor in view. With the cursor at 0, a text too long for
    // the field shows its start, not its end.
    EXPECT_EQ(field->cursorPosition(), 0);
    EXPECT_TRUE(everyChoiceShownWhole(dlg()));
}

TEST_F(GermanWindow, SessionTextsAreGermanAndNumbersKeepThePeriod) {
    // The period arrives with the settings read at connection, the position only with a poll,
    // hence the tick before the checks. 152.375 is exact in binary, so its three decimals involve
    // no rounding.
    connectWindow([](sim::DeviceModel& m) {
        m.axis[AXIS_X].position = 152.375;
        m.axis[AXIS_Y].encPeriod = 0.04;
    });
    ticks(1);
    EXPECT_EQ(dlg().controls().text(id::POS_TEXT[AXIS_X]), QStringLiteral("152.375"));
    EXPECT_EQ(dlg().controls().text(id::PERIOD_EDIT[AXIS_Y]), QStringLiteral("0.040000"));
    EXPECT_EQ(dlg().controls().text(id::STATE_TEXT), QStringLiteral("OK"));

    click(id::DISCONNECT);
    EXPECT_EQ(dlg().controls().text(id::STATE_TEXT), QStringLiteral("Getrennt!"));
    EXPECT_EQ(dlg().controls().text(id::PORT_LIST), QString::fromUtf8("Wähle Port..."));

    choosePort(QStringLiteral("COM3"));
    EXPECT_EQ(dlg().controls().text(id::STATE_TEXT), QStringLiteral("Verbunden!"));
    // The window still says it is connected until the next tick meets the closed line, so the tick
    // has to follow the hang-up.
    device().hangUp();
    ticks(1);
    EXPECT_EQ(dlg().controls().text(id::STATE_TEXT), QString::fromUtf8("Verbindung verloren! Warte auf die Rückkehr von COM3..."));
    EXPECT_TRUE(textShownWhole(dlg(), id::STATE_TEXT)) << "on two lines";
}

// A German user writes the decimal point as a comma: "0,007" goes out as 0.007 (never as 0, the number
// before the comma). What is no number even so is refused, and named in German.
TEST_F(GermanWindow, TheCommaIsTheDecimalPointOfTheFields) {
    connectWindow();
    markWire();
    // Four kinds of entry: a comma, a period, a negative number with a comma, and one that only
    // begins like a number. "0,0x7" must be judged as a whole, since a parser content with a valid
    // beginning would take it as 0.
    type(id::PERIOD_EDIT[AXIS_X], QStringLiteral("0,007"));
    type(id::PERIOD_EDIT[AXIS_Y], QStringLiteral("0.04"));
    type(id::OFFSET_EDIT[AXIS_Y], QStringLiteral("-12,5"));
    type(id::OFFSET_EDIT[AXIS_Z], QStringLiteral("0,0x7"));
    click(id::SEND_SETTINGS);
    // The refused Z offset does not hold back the Send: its place carries the device's own 0.0000
    // while Y goes out as -12.5000. The settings read that follows refills the panel from the
    // device.
    EXPECT_TRUE(wireIs(
        sendWith({{"\r!encperiod 0.0200000000 0.0200000000 0.0200000000\r",
                   "\r!encperiod 0.0070000000 0.0400000000 0.0200000000\r"},
                  {"\r!originoffset 0.0000 0.0000 0.0000\r", "\r!originoffset 0.0000 -12.5000 0.0000\r"}}) +
        READ_WITH_COUNT));
    // wireIs waits only for the bytes the tool wrote; the checks below need the answers applied to
    // the window as well.
    settle();
    EXPECT_DOUBLE_EQ(device().model().axis[AXIS_X].encPeriod, 0.007);
    EXPECT_EQ(dlg().controls().text(id::PERIOD_EDIT[AXIS_X]), QStringLiteral("0.007000"));
    EXPECT_EQ(dlg().controls().text(id::OFFSET_EDIT[AXIS_Y]), QStringLiteral("-12.500000"));
    // The field shows the device's value again, so the mark, the tooltip and the notice are what
    // still tell the user that the entry was refused, and the latter two quote it.
    EXPECT_EQ(dlg().controls().text(id::OFFSET_EDIT[AXIS_Z]), QStringLiteral("0.000000"));
    EXPECT_TRUE(dlg().controls().isMarked(id::OFFSET_EDIT[AXIS_Z]));
    EXPECT_FALSE(dlg().controls().isMarked(id::PERIOD_EDIT[AXIS_X]));
    EXPECT_EQ(dlg().controls().toolTip(id::OFFSET_EDIT[AXIS_Z]),
              "„0,0x7“ ist keine Zahl; das Gerät behält 0.000000");
    EXPECT_EQ(dlg().noticeText(),
              "Nicht übertragen: Diese Felder enthalten keine Zahl, das Gerät behält dafür seine Werte:\n"
              "Nullpunktverschiebung Z: „0,0x7“ ist keine Zahl");
}

TEST_F(GermanWindow, ThePortSelectionErrorBoxIsGerman) {
    openWindow();
    // An entry without a COM number, added by hand because the test's ports directory lists only
    // COMn names.
    dlg().controls().comboAppend(id::PORT_LIST, ("ttyUSB0"));
    bool seen = false;
    // Registered before the choice, because choosePort does not return until the box is closed. An
    // ASSERT in here leaves only the lambda, so `seen` proves to the test itself that the box
    // appeared.
    onNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        seen = true;
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Fehler"));
        EXPECT_EQ(box->text(), QStringLiteral("Fehler bei der Auswahl des COM-Ports!"));
        box->button(QMessageBox::Ok)->click();
    });
    choosePort(QStringLiteral("ttyUSB0"));
    EXPECT_TRUE(seen);
}

TEST_F(GermanWindow, TheSignalCheckWindowIsGerman) {
    connectWindow([](sim::DeviceModel& m) { testsupport::travel(m, AXIS_X, 20); });
    dlg().openSignalCheck();
    ui::SignalCheckDialog& check = *dlg().signalCheckDialog();
    EXPECT_EQ(check.windowTitle(), QString::fromUtf8("Signalprüfung"));
    EXPECT_EQ(check.button(ui::SCT_STOP)->text(), QStringLiteral("Stopp"));
    // The axes are a bit mask, one bit for each; only X is checked here.
    check.chooseAxes(1u << AXIS_X);
    check.start();
    // The check judges what the ticks between start and stop bring in, so the summary is read
    // after stop.
    ticks(testsupport::ROUND_TRIP_TICKS);
    check.stop();
    const QString summary = check.summaryText();
    EXPECT_TRUE(summary.contains(QString::fromUtf8("Achse X (mm): schlecht\n"))) << summary.toStdString();
    // The trailing spaces belong to the expected text: they pin the column's width.
    EXPECT_TRUE(summary.contains(QString::fromUtf8("  rot               "))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("Ergebnis: schlecht\n"))) << summary.toStdString();
}

// The context menu's items, the messages, the marks and the history window of the settings files.
TEST_F(GermanWindow, TheSettingsFilesSpeakGerman) {
    connectWindow();
    std::vector<QString> items;
    // The menu runs an event loop of its own inside sendEvent. The timer fires in that loop,
    // copies the item texts and closes the menu, which lets sendEvent return.
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions()) items.push_back(action->text());
            menu->close();
        }
    });
    const QPoint at(dlg().width() / 2, dlg().height() - 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, dlg().mapToGlobal(at));
    QApplication::sendEvent(&dlg(), &event);
    // Fatal on purpose: without a menu the vector is empty and the indexing below would run past
    // its end.
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[1], QStringLiteral("Einstellungen in Datei speichern..."));
    EXPECT_EQ(items[2], QStringLiteral("Einstellungen aus Datei laden..."));
    EXPECT_EQ(items[3], QStringLiteral("Verlauf der Einstellungen..."));

    const std::string bad = ports().path() + "/bad.json";
    // Well-formed JSON with one key the format does not know. The unnamed stream closes at the end
    // of the statement, so the file is complete before it is loaded.
    std::ofstream(bad, std::ios::binary) << "{\"decimal_places\": 3, \"axes\": {}, \"farbe\": 1}";
    EXPECT_FALSE(dlg().loadSettingsFromFile(bad));
    // rfind with position 0 matches only at the start, which makes this a "begins with" test.
    EXPECT_EQ(dlg().noticeText().rfind(bad + " wurde nicht geladen; nichts wurde geändert:\n", 0), 0u)
        << dlg().noticeText();
    EXPECT_NE(dlg().noticeText().find("farbe: unknown key"), std::string::npos) << dlg().noticeText();

    // Starts from what the device holds and changes two values, so exactly these two fields differ
    // after loading; the history row below names the same two.
    device::DeviceSettings changed = state().settings;
    changed.dim[AXIS_X] = 4;
    changed.originMode[AXIS_Y] = device::MODE_PER_SWITCH;
    const std::string good = ports().path() + "/good.json";
    std::ofstream(good, std::ios::binary) << device::settingsToText(changed, "Pelimorvant 3D V1.03");
    ASSERT_TRUE(dlg().loadSettingsFromFile(good));
    EXPECT_EQ(dlg().controls().widget(id::UNIT_COMBO[AXIS_X])->toolTip(), QStringLiteral("Im Gerät: mm"));
    // Only the end is compared, since the tooltip may begin with the whole text of a choice too
    // long for its field.
    EXPECT_TRUE(dlg()
                    .controls()
                    .widget(id::ZERO_MODE_COMBO[AXIS_Y])
                    ->toolTip()
                    .endsWith(QStringLiteral("Im Gerät: nicht verwendet")));
    click(id::SEND_SETTINGS);

    bool seen = false;
    onNextModal([&](QWidget* modal) {
        auto* window = dynamic_cast<ui::SettingsHistoryDialog*>(modal);
        ASSERT_NE(window, nullptr);
        seen = true;
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Verlauf der Einstellungen"));
        const QTreeWidget* list = window->findChild<QTreeWidget*>();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("Gespeichert"));
        EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("Bei diesem Schritt geändert"));
        ASSERT_EQ(window->rowCount(), 1);
        EXPECT_EQ(window->row(0).changes, "X: Maßeinheit; Y: Maschinennullpunkt");
        EXPECT_EQ(window->loadButton()->text(), QStringLiteral("In die Einstellungen laden"));
        // Closes the window without loading the row, which lets OnSettingsHistory return.
        window->reject();
    });
    dlg().OnSettingsHistory();
    EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace window_test
