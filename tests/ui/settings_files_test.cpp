// Settings files and the history from the window: save what the device holds, load a file into the panel
// with its differences marked, keep what the device held before every Send and Save, load an entry of
// the history; the command-line program reads what the window writes and the other way round.
#include <QComboBox>
#include <QFileDialog>
#include <QFont>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "device/settings_file.h"
#include "serial/ports.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/device_models.h"
#include "tests/support/window_fixture.h"
#include "ui/qt/settings_history_dialog.h"
#include "ui/settings_files_texts.h"
#include "ui/settings_views.h"

namespace window_test {
namespace {

namespace fs = std::filesystem;
using device::Json;

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* previous = std::getenv(name))
            m_previous = previous;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_previous.has_value())
            ::setenv(m_name, m_previous->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

  private:
    const char* m_name;
    std::optional<std::string> m_previous;
};

// Unit A: settings unlike the simulator's defaults in every field, four decimals, X and Y in use.
void unitA(sim::DeviceModel& m) {
    testsupport::slowLinkModel(m);
    m.resolution = 4;
    m.encNumber = 2;
}

// What a Save of unit A's settings writes to a unit with the simulator's defaults: the types that differ
// follow the encoder count.
std::string saveUnitA() {
    std::string wire = testsupport::SLOW_LINK_MODEL_SEND;
    wire.replace(wire.find("\r!encnumber 3\r"), 14, "\r!encnumber 2\r\r!enctype y 2\r\r!enctype z 1\r");
    wire.replace(wire.find("\r!resolution 3\r"), 15, "\r!resolution 4\r");
    return wire + "\r!save\r";
}

class SettingsFilesWindow : public WindowTest {
  protected:
    // pelimorvant-cli run in this process, on the ports and the data folder of the test.
    int cli(std::vector<std::string> args) { return clitest::runInProcess(std::move(args), m_out, m_err); }
    std::string path(const std::string& name) const { return portsDir() + "/" + name; }
    std::string file(const std::string& name, const std::string& content) const {
        std::ofstream(path(name), std::ios::binary) << content;
        return path(name);
    }
    // The inputs of the panel that show a mark now.
    std::vector<int> markedControls() {
        std::vector<int> marked;
        for (int controlId : ui::markableControls())
            if (dlg().controls().isMarked(controlId))
                marked.push_back(controlId);
        return sorted(marked);
    }
    // The texts of the panel's inputs, to tell that a refused file changed none.
    std::vector<std::string> panelTexts() {
        std::vector<std::string> texts;
        for (int controlId : ui::markableControls()) {
            const bool check = controlId == id::ACTIVE_CHECK[0] || controlId == id::ACTIVE_CHECK[1] ||
                               controlId == id::ACTIVE_CHECK[2] || controlId == id::REVERSE_CHECK[0] ||
                               controlId == id::REVERSE_CHECK[1] || controlId == id::REVERSE_CHECK[2];
            texts.push_back(check ? std::to_string(dlg().controls().isChecked(controlId))
                                  : dlg().controls().text(controlId));
        }
        return texts;
    }
    std::string english(int index) const { return ui::SettingsFilesText[0][index]; }
    // Opens the history window as its menu entry does, and hands it to `look` while it is shown.
    void inHistoryWindow(const std::function<void(ui::SettingsHistoryDialog& window)>& look) {
        bool seen = false;
        onNextModal([&](QWidget* modal) {
            auto* window = dynamic_cast<ui::SettingsHistoryDialog*>(modal);
            ASSERT_NE(window, nullptr);
            seen = true;
            look(*window);
            if (window->isVisible())
                window->reject();
        });
        dlg().OnSettingsHistory();
        EXPECT_TRUE(seen);
    }

    // Makes COM3 the line of `unit`: one adapter, whichever unit is plugged into it.
    void plugIntoCom3(sim::Simulator& unit) {
        const fs::path entry = fs::path(portsDir()) / "COM3";
        std::error_code ec;
        fs::remove(entry, ec);
        fs::create_symlink(unit.ttyPath(), entry, ec);
        ASSERT_FALSE(ec) << ec.message();
        serial::resetPortMapping();
    }
    // Answers the next question of the window with its button `button` (the send, or the cancel); the
    // question's text goes to `asked`.
    void answerNextQuestion(int button, std::string& asked) {
        onNextModal([this, button, &asked](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            asked = box->text().toStdString();
            for (QAbstractButton* b : box->buttons())
                if (b->text().toStdString() == english(button))
                    b->click();
        });
    }

    std::string m_out;
    std::string m_err;
};

// The technician's round: unit A's settings saved to a file, unit B connected, the file loaded with what
// will change marked, saved to B, and B's earlier settings back from the history, through the window
// and through the command-line program.
TEST_F(SettingsFilesWindow, CopiesAUnitAndGetsTheOtherOneBackFromTheHistory) {
    startDevice(unitA, 3);
    startDevice({}, 4);  // unit B, with the simulator's defaults
    ASSERT_EQ(cli({"read", "COM3"}), 0) << m_err;
    const std::string unitAText = m_out;
    ASSERT_EQ(cli({"read", "COM4"}), 0) << m_err;
    const std::string unitBText = m_out;
    openWindow();

    // Unit A to a file: the command-line program's backup, byte for byte.
    choosePort(QStringLiteral("COM3"));
    const std::string saved = path("unit-a.json");
    ASSERT_TRUE(dlg().saveSettingsToFile(saved));
    settle();
    EXPECT_EQ(slurp(saved), unitAText);
    EXPECT_EQ(dlg().noticeText(), "The device's settings were saved to " + saved + ".");
    click(id::DISCONNECT);

    // Unit B: the file's values in the panel, each field that differs marked with B's value; nothing sent.
    choosePort(QStringLiteral("COM4"));
    markWire();
    ASSERT_TRUE(dlg().loadSettingsFromFile(saved));
    EXPECT_EQ(dlg().noticeText(), "");
    EXPECT_EQ(dlg().controls().text(id::PERIOD_EDIT[AXIS_Z]), QStringLiteral("0.125000"));
    EXPECT_EQ(dlg().controls().comboSelection(id::UNIT_COMBO[AXIS_Y]), 4);
    EXPECT_FALSE(dlg().controls().isChecked(id::ACTIVE_CHECK[AXIS_Z]));
    std::vector<int> differing = ui::markableControls();
    for (int same : {id::ACTIVE_CHECK[AXIS_X], id::ACTIVE_CHECK[AXIS_Y], id::TYPE_COMBO[AXIS_X],
                     id::REVERSE_CHECK[AXIS_Y], id::UNIT_COMBO[AXIS_Z]})
        differing.erase(std::find(differing.begin(), differing.end(), same));
    EXPECT_TRUE(sameControls(markedControls(), differing));
    auto* unitY = qobject_cast<QComboBox*>(dlg().controls().widget(id::UNIT_COMBO[AXIS_Y]));
    EXPECT_TRUE(unitY->lineEdit()->font().bold());
    EXPECT_EQ(unitY->toolTip(), QStringLiteral("On the device: mm"));
    EXPECT_EQ(dlg().controls().widget(id::ACTIVE_CHECK[AXIS_Z])->toolTip(),
              QStringLiteral("On the device: on"));
    EXPECT_EQ(dlg().controls().widget(id::OFFSET_EDIT[AXIS_Y])->toolTip(),
              QStringLiteral("On the device: 0.000000"));
    EXPECT_FALSE(dlg().controls().widget(id::TYPE_COMBO[AXIS_X])->font().bold());
    EXPECT_TRUE(wireStaysQuiet());

    // Save: A's settings go to B, and B's earlier ones into its history; the marks go with the read-back.
    click(id::SAVE_SETTINGS);
    EXPECT_TRUE(wireIs(saveUnitA() + READ_WITH_COUNT));
    EXPECT_EQ(markedControls(), std::vector<int>{});
    std::vector<std::string> notes;
    device::UnitHistory history = device::listUnitHistory(device::historyRoot(), dlg().historyUnit(), notes);
    ASSERT_EQ(history.entries.size(), 1u);
    EXPECT_EQ(slurp(history.entries[0].path), unitBText);
    EXPECT_EQ(notes, std::vector<std::string>{});

    // The history window: the entry and what its step changed; loaded and saved, B is as it was.
    ticks(state().pollPauseTicks);
    inHistoryWindow([&](ui::SettingsHistoryDialog& window) {
        ASSERT_EQ(window.rowCount(), 1);
        EXPECT_EQ(window.row(0).path, history.entries[0].path);
        EXPECT_EQ(
            window.row(0).changes,
            "Decimal Places; X: Signal Period, Counting Direction, Unit, Machine Zero, Machine Zero Offset; "
            "Y: Type, Signal Period, Unit, Machine Zero, Machine Zero Offset; Z: Active, Type, Signal "
            "Period, Counting Direction, Machine Zero, Machine Zero Offset");
        window.select(0);
        window.loadButton()->click();
    });
    EXPECT_EQ(dlg().controls().text(id::PERIOD_EDIT[AXIS_Z]), QStringLiteral("0.020000"));
    EXPECT_TRUE(dlg().controls().isMarked(id::DECIMALS_COMBO));
    settle();  // the history window ran the event loop, and with it the poll timer
    markWire();
    click(id::SAVE_SETTINGS);
    EXPECT_TRUE(wireIs(sendWith({{"\r!encnumber 3\r", "\r!encnumber 3\r\r!enctype y 3\r\r!enctype z 3\r"}}) +
                       "\r!save\r" + READ_WITH_COUNT));
    click(id::DISCONNECT);
    ASSERT_EQ(cli({"read", "COM4"}), 0) << m_err;
    EXPECT_EQ(m_out, unitBText);

    // The window's file through the command-line program and back unchanged; the entry kept before the
    // window's first Save restores B with `write`.
    ASSERT_EQ(cli({"write", "COM4", saved}), 0) << m_err;
    ASSERT_EQ(cli({"read", "COM4"}), 0) << m_err;
    EXPECT_EQ(m_out, unitAText);
    ASSERT_EQ(cli({"write", "COM4", history.entries[0].path, "--save"}), 0) << m_err;
    ASSERT_EQ(cli({"read", "COM4"}), 0) << m_err;
    EXPECT_EQ(m_out, unitBText);
    // Every change of B is in its history: two Saves of the window, two writes.
    history =
        device::listUnitHistory(device::historyRoot(), {ports().entry(4), "Pelimorvant 3D V1.03"}, notes);
    EXPECT_EQ(history.entries.size(), 4u);
}

// The file chooser offers the unit's firmware and the date as the name, in the folder used last, which a
// new run of the window still knows.
TEST_F(SettingsFilesWindow, SaveOffersANameAndRemembersTheFolder) {
    const ScopedEnv config("XDG_CONFIG_HOME", path("config"));
    fs::create_directory(path("reports"));
    connectWindow();
    std::string offered;
    const auto saveAs = [&](const std::string& chosen) {
        onNextModal([&, chosen](QWidget* modal) {
            auto* chooser = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(chooser, nullptr);
            offered = chooser->selectedFiles().value(0).toStdString();
            chooser->selectFile(QString::fromStdString(chosen));
            static_cast<QDialog*>(chooser)->accept();  // as its Save button does
        });
        dlg().OnSaveSettingsToFile();
        settle();
    };
    const std::string name = device::settingsFileName("Pelimorvant 3D V1.03", std::time(nullptr));
    EXPECT_EQ(name.substr(0, 30), "Pelimorvant_3D_V1.03_settings_");
    saveAs(path("reports/first.json"));
    EXPECT_EQ(fs::path(offered).filename().string(), name);
    EXPECT_EQ(slurp(path("reports/first.json")),
              device::settingsToText(state().settings, "Pelimorvant 3D V1.03"));

    closeWindow();
    connectWindow();
    saveAs(path("reports/second.json"));
    EXPECT_EQ(offered, path("reports/" + name));
}

// What the device holds, not the panel's edits: a read of its own, after which the panel keeps what the
// user typed. A device that does not report every setting gives no file.
TEST_F(SettingsFilesWindow, SaveReadsTheDeviceAndLeavesThePanelAlone) {
    connectWindow();
    choose(id::UNIT_COMBO[AXIS_Y], 2);
    type(id::PERIOD_EDIT[AXIS_X], QStringLiteral("0.05"));
    ASSERT_TRUE(dlg().saveSettingsToFile(path("now.json")));
    EXPECT_FALSE(dlg().saveSettingsToFile(path("again.json")));  // one at a time
    settle();
    EXPECT_TRUE(wireIs(READ_WITH_COUNT));
    Json doc = Json::parse(slurp(path("now.json")));
    EXPECT_EQ(doc["axes"]["y"]["unit"], "mm");
    EXPECT_EQ(doc["axes"]["x"]["signal_period_mm"], 0.02);
    EXPECT_EQ(dlg().controls().comboSelection(id::UNIT_COMBO[AXIS_Y]), 2);
    EXPECT_EQ(dlg().controls().text(id::PERIOD_EDIT[AXIS_X]), QStringLiteral("0.05"));
    EXPECT_TRUE(dlg().controls().isEnabled(id::UNIT_COMBO[AXIS_Y]));

    changeDevice([](sim::DeviceModel& m) { m.axis[AXIS_Y].originSw = m.axis[AXIS_Y].originRef = 1; });
    ASSERT_TRUE(dlg().saveSettingsToFile(path("gap.json")));
    settle();
    EXPECT_FALSE(fs::exists(path("gap.json")));
    EXPECT_EQ(dlg().noticeText(),
              "The settings were not saved to " + path("gap.json") +
                  ": the device did not report every setting:\nthe machine-zero mode of axis "
                  "Y (no answer, or not one of the four modes)");
}

struct BadFile {
    const char* name;
    std::function<void(Json&)> change;
    const char* fault;  // the line of the message that names the key
};

// A file the command-line program's checks refuse changes nothing, and the message names the key.
TEST_F(SettingsFilesWindow, ABadFileChangesNothingAndNamesTheKey) {
    connectWindow();
    ASSERT_TRUE(dlg().saveSettingsToFile(path("good.json")));
    settle();
    const Json good = Json::parse(slurp(path("good.json")));
    const BadFile cases[] = {
        {"unknown key", [](Json& d) { d["axes"]["x"]["colour"] = 1; },
         "axes.x.colour: unknown key (known here: in_use, type, signal_period_mm, reverse, unit, "
         "machine_zero)"},
        {"wrong type", [](Json& d) { d["axes"]["y"]["reverse"] = "yes"; },
         "axes.y.reverse: must be true or false, not \"yes\""},
        {"range", [](Json& d) { d["axes"]["z"]["signal_period_mm"] = 10.5; },
         "axes.z.signal_period_mm: 10.5 is outside 0 to 10"},
        {"axes in use", [](Json& d) { d["axes"]["y"]["in_use"] = false; },
         "axes.z.in_use: axis Z can be in use only when axis Y is (the axes in use are none, X, X and Y, or "
         "X, Y "
         "and Z)"},
    };
    choose(id::DECIMALS_COMBO, 5);  // an edit of the user's own, which a refused file leaves too
    const std::vector<std::string> before = panelTexts();
    markWire();
    for (const BadFile& bad : cases) {
        SCOPED_TRACE(bad.name);
        Json doc = good;
        bad.change(doc);
        const std::string refused = file("bad.json", doc.dump(2));
        EXPECT_FALSE(dlg().loadSettingsFromFile(refused));
        EXPECT_EQ(dlg().noticeText(), refused + " was not loaded; nothing has changed:\n" + bad.fault);
        EXPECT_EQ(dlg().noticeKind(), ui::NoticeKind::Error);
        EXPECT_EQ(panelTexts(), before);
        EXPECT_EQ(markedControls(), std::vector<int>{});
    }
    EXPECT_FALSE(dlg().loadSettingsFromFile(path("missing.json")));
    EXPECT_EQ(dlg().noticeText(),
              path("missing.json") + " was not loaded; nothing has changed: No such file or directory");
    EXPECT_EQ(state().settings.resolution, 5);
    EXPECT_TRUE(wireStaysQuiet());
}

TEST_F(SettingsFilesWindow, AFileOfAnotherFirmwareLoadsWithAWarning) {
    connectWindow();
    device::DeviceSettings other = state().settings;
    other.dim[AXIS_X] = 4;
    const std::string made = file("v2.json", device::settingsToText(other, "Pelimorvant 3D V2.00"));
    ASSERT_TRUE(dlg().loadSettingsFromFile(made));
    EXPECT_EQ(dlg().noticeKind(), ui::NoticeKind::Warning);
    EXPECT_EQ(dlg().noticeText(),
              made +
                  " was made with the firmware \"Pelimorvant 3D V2.00\"; the device reports "
                  "\"Pelimorvant 3D V1.03\". Check the values before you send them.");
    EXPECT_EQ(dlg().controls().comboSelection(id::UNIT_COMBO[AXIS_X]), 4);
    EXPECT_EQ(markedControls(), std::vector<int>{id::UNIT_COMBO[AXIS_X]});
}

// The marks compare with the unit connected now, even when its read missed a setting: never with what
// the read of a unit connected before found.
TEST_F(SettingsFilesWindow, MarksCompareWithTheUnitConnectedNow) {
    startDevice({}, 3);
    startDevice(
        [](sim::DeviceModel& m) {
            m.axis[AXIS_X].dim = 4;
            m.axis[AXIS_Y].originSw = m.axis[AXIS_Y].originRef = 1;  // no machine-zero mode to report
        },
        4);
    openWindow();
    choosePort(QStringLiteral("COM3"));
    click(id::DISCONNECT);
    choosePort(QStringLiteral("COM4"));
    ASSERT_EQ(state().settings.dim[AXIS_X], 4);
    device::DeviceSettings asRead = state().settings;
    asRead.originMode[AXIS_Y] = device::MODE_NOT_USED;
    ASSERT_TRUE(
        dlg().loadSettingsFromFile(file("b.json", device::settingsToText(asRead, "Pelimorvant 3D V1.03"))));
    EXPECT_EQ(markedControls(), std::vector<int>{});
}

// Files in the unit's history folder that are no entries of it are left out of the history window,
// which names each with the reason; the good entries stay.
TEST_F(SettingsFilesWindow, TheHistoryWindowSkipsBadFilesWithANote) {
    connectWindow();
    click(id::SEND_SETTINGS);
    ticks(state().pollPauseTicks);
    std::vector<std::string> notes;
    const device::UnitHistory kept =
        device::listUnitHistory(device::historyRoot(), dlg().historyUnit(), notes);
    ASSERT_EQ(kept.entries.size(), 1u);
    const fs::path folder = kept.folder;
    const std::string cut = slurp(kept.entries[0].path).substr(0, 40);
    std::ofstream(folder / "20200101-000000-000.json", std::ios::binary) << cut;
    std::ofstream(folder / "notes.txt", std::ios::binary) << "kept by hand";
    std::ofstream(folder / "unit", std::ios::binary) << "{";  // damaged: it hides nothing

    inHistoryWindow([&](ui::SettingsHistoryDialog& window) {
        ASSERT_EQ(window.rowCount(), 1);
        EXPECT_EQ(window.row(0).path, kept.entries[0].path);
        const std::string shown = window.notesText();
        EXPECT_EQ(shown.rfind("3 file(s) skipped:\n", 0), 0u) << shown;
        EXPECT_NE(shown.find((folder / "unit").string() +
                             ": not a unit file of the history (cut short, or made by something else); the "
                             "folder's entries are listed all the same"),
                  std::string::npos)
            << shown;
        EXPECT_NE(
            shown.find((folder / "20200101-000000-000.json").string() + ": not a settings file (cut short"),
            std::string::npos)
            << shown;
        EXPECT_NE(shown.find((folder / "notes.txt").string() + ": not a history entry"), std::string::npos)
            << shown;
    });
}

// Two units with different settings taking turns on one port. Unit B, connected after a Save on unit A,
// finds A's step listed apart in the history window, under the break; the window opens with A's entry
// selected and Enter loads it. Its Save then asks first: Cancel sends nothing and leaves the panel as
// loaded; "Send all the same" sends it.
TEST_F(SettingsFilesWindow, TwoUnitsTakingTurnsOnOnePort) {
    sim::Simulator& unitA = startDevice({}, 5);
    sim::Simulator& unitB = startDevice(
        [](sim::DeviceModel& m) {
            m.resolution = 1;
            m.axis[AXIS_Y].dim = 4;
        },
        6);
    ASSERT_NO_FATAL_FAILURE(plugIntoCom3(unitA));
    openWindow();
    choosePort(QStringLiteral("COM3"));
    type(id::PERIOD_EDIT[AXIS_X], QStringLiteral("0.05"));
    click(id::SAVE_SETTINGS);
    ticks(state().pollPauseTicks);
    click(id::DISCONNECT);

    ASSERT_NO_FATAL_FAILURE(plugIntoCom3(unitB));
    choosePort(QStringLiteral("COM3"));
    inHistoryWindow([&](ui::SettingsHistoryDialog& window) {
        ASSERT_EQ(window.rowCount(), 2);
        EXPECT_TRUE(window.row(0).notMadeHere);
        EXPECT_EQ(window.row(0).changes,
                  "these settings were not made here: another unit, or changed elsewhere");
        EXPECT_EQ(window.row(1).changes, "X: Signal Period");  // what the Save changed on A, not on B
        EXPECT_EQ(window.selectedRow(), 1);
        QTest::keyClick(&window, Qt::Key_Return);
    });
    EXPECT_EQ(dlg().controls().text(id::PERIOD_EDIT[AXIS_X]), QStringLiteral("0.020000"));
    EXPECT_EQ(dlg().controls().comboSelection(id::DECIMALS_COMBO), 3);
    settle();
    markWire();

    // While the question is open the window's loop runs, and with it the poll timer: whole ticks may
    // come before what the answer sends.
    const auto afterTicks = [&](const std::string& expected) {
        std::string written = wireOnceItHas(expected.size());
        while (written != expected && written.rfind(TICK_WIRE, 0) == 0) written.erase(0, TICK_WIRE.size());
        return testsupport::escapeBytes(written);
    };
    std::string asked;
    answerNextQuestion(ui::SFT_CANCEL, asked);
    click(id::SAVE_SETTINGS);
    EXPECT_EQ(asked, english(ui::SFT_ENTRY_NOT_FOLLOWED));
    EXPECT_EQ(dlg().controls().comboSelection(id::DECIMALS_COMBO), 3);
    EXPECT_TRUE(dlg().controls().isEnabled(id::SAVE_SETTINGS));

    // The wire since the entry was loaded: the ticks, and the one Save.
    asked.clear();
    answerNextQuestion(ui::SFT_SEND_ANYWAY, asked);
    click(id::SAVE_SETTINGS);
    EXPECT_EQ(asked, english(ui::SFT_ENTRY_NOT_FOLLOWED));
    const std::string saved = SEND_DEFAULTS + "\r!save\r" + READ_WITH_COUNT;
    EXPECT_EQ(afterTicks(saved), testsupport::escapeBytes(saved));
    EXPECT_EQ(unitB.model().resolution, 3);
}

// An axis switched on after a Send changes the device at once: part of that step, so the next connection
// finds the device where the history left it, with no break.
TEST_F(SettingsFilesWindow, AnAxisSwitchedOnAfterASendIsNoOtherUnit) {
    connectWindow([](sim::DeviceModel& m) { m.encNumber = 2; });
    click(id::SEND_SETTINGS);
    ticks(state().pollPauseTicks);
    click(id::ACTIVE_CHECK[AXIS_Z]);
    ASSERT_EQ(device().model().encNumber, 3);
    click(id::DISCONNECT);
    reconnect();
    inHistoryWindow([&](ui::SettingsHistoryDialog& window) {
        ASSERT_EQ(window.rowCount(), 1);
        EXPECT_EQ(window.row(0).changes, "Z: Active");
        EXPECT_EQ(window.selectedRow(), 0);
    });
}

// A history that cannot be written (here its folder would be below a file) is reported beside the window,
// and the Send and the Save go out all the same.
TEST_F(SettingsFilesWindow, AHistoryThatCannotBeWrittenNeverStopsASendOrASave) {
    const ScopedEnv data("XDG_DATA_HOME", file("not-a-folder", "x"));
    connectWindow();
    click(id::SEND_SETTINGS);
    EXPECT_TRUE(wireIs(SEND_DEFAULTS + READ_WITH_COUNT));
    const std::string head =
        english(ui::SFT_NOT_KEPT) + ": cannot make " + path("not-a-folder") + "/pelimorvant/history/";
    EXPECT_EQ(dlg().noticeText().rfind(head, 0), 0u) << dlg().noticeText();
    EXPECT_EQ(dlg().noticeKind(), ui::NoticeKind::Warning);

    ticks(state().pollPauseTicks);
    markWire();
    click(id::SAVE_SETTINGS);
    EXPECT_TRUE(wireIs(SEND_DEFAULTS + "\r!save\r" + READ_WITH_COUNT));
    EXPECT_EQ(device().saveCount(), 1);
    EXPECT_EQ(dlg().noticeText().rfind(head, 0), 0u) << dlg().noticeText();

    // A notice of the send's own result (a field that is no number) keeps the history's warning in view.
    ticks(state().pollPauseTicks);
    type(id::PERIOD_EDIT[AXIS_X], QStringLiteral("abc"));
    click(id::SEND_SETTINGS);
    settle();
    const std::string notice = dlg().noticeText();
    EXPECT_EQ(notice.rfind(head, 0), 0u) << notice;
    EXPECT_NE(notice.find("\"abc\" is not a number"), std::string::npos) << notice;
}

}  // namespace
}  // namespace window_test
