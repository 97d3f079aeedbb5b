// The Qt window as a WindowUnderTest: in this process, worked as the other window tests work it.
#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "tests/support/window_fixture.h"
#include "tests/ui/window_under_test.h"
#include "ui/qt/signal_check_dialog.h"
#include "ui/signal_check_texts.h"

namespace window_test {
namespace {

// Drives the real dialog through the WindowUnderTest interface, inside the test's own process.
// Reads go to the dialog's control layer or to Qt's accessibility interfaces; actions are Qt
// clicks, keys and signals, or direct calls where a chooser would stand between. An action that
// cannot be done records a fatal failure and returns without acting, but the calling test runs on
// unless it checks for that. The methods of the signal check need openSignalCheck() first.
class QtWindow : public WindowUnderTest {
  public:
    QtWindow(serial::SerialPort& link, device::DeviceState& state) : m_dialog(link, state) {
        m_dialog.OnInitDialog();
        m_dialog.show();
        // ASSERT_TRUE returns from the function around it, which a constructor does not allow,
        // hence the lambda. A failure is recorded and the construction still completes.
        [&] { ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_dialog)); }();
    }

    std::string text(int id) override { return controls().text(id); }
    bool enabled(int id) override { return controls().isEnabled(id); }
    bool checked(int id) override { return controls().isChecked(id); }
    int count(int id) override { return controls().comboCount(id); }
    std::string item(int id, int index) override { return controls().comboItem(id, index); }
    int selection(int id) override { return controls().comboSelection(id); }
    int bar(int id) override { return controls().barPosition(id); }
    device::Rgb barColour(int id) override { return controls().barColour(id); }
    bool lampOn(int id) override { return controls().lampOn(id); }
    // Through the interfaces AT-SPI reads.
    std::string accessibleName(int id) override {
        return accessibleText(controls().widget(id), QAccessible::Name);
    }
    std::string accessibleDescription(int id) override {
        return accessibleText(controls().widget(id), QAccessible::Description);
    }
    std::string accessibleFieldName(int id) override {
        auto* list = qobject_cast<QComboBox*>(controls().widget(id));
        // A list that is not editable has no line edit; the null then gives an empty name, as an
        // id that is no list does.
        return list != nullptr ? accessibleText(list->lineEdit(), QAccessible::Name) : std::string();
    }

    void click(int id) override {
        // Qt drops a mouse click on a disabled widget silently, so the test would otherwise fail
        // only later and without the cause.
        ASSERT_TRUE(controls().isEnabled(id)) << "control " << id << " is disabled";
        clickControl(m_dialog, id);
    }
    void choose(int id, int index) override {
        auto* combo = qobject_cast<QComboBox*>(controls().widget(id));
        ASSERT_NE(combo, nullptr) << "control " << id << " is no list";
        ASSERT_TRUE(combo->isEnabled()) << "control " << id << " is disabled";
        ASSERT_LT(index, combo->count());
        // What a confirmed choice from the opened list does: the item becomes current, then "activated".
        combo->setCurrentIndex(index);
        // Qt emits "activated" only for a user's choice, not for setCurrentIndex(), so it is
        // emitted by hand. It also comes when the index was current already.
        emit combo->activated(index);
    }
    void type(int id, const std::string& text) override {
        ASSERT_TRUE(controls().isEnabled(id)) << "control " << id << " is disabled";
        controls().setText(id, text);
    }
    void press(int id) override { click(id); }
    void key(int id, Key key) override {
        // The id 0 stands for the window itself.
        QWidget* target = id == 0 ? static_cast<QWidget*>(&m_dialog) : controls().widget(id);
        ASSERT_NE(target, nullptr);
        // In an editable list the typing happens in its line edit, so the key goes there.
        if (auto* combo = qobject_cast<QComboBox*>(target); combo != nullptr && combo->lineEdit() != nullptr)
            target = combo->lineEdit();
        // keyClick() delivers to the given widget whether it has the focus or not; the focus is
        // set first, as it would be for a real key press.
        target->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(target, key == Key::Enter ? Qt::Key_Return : Qt::Key_Escape);
    }
    void closeBox() override { m_dialog.close(); }
    std::string question() override {
        const QMessageBox* box = openQuestion();
        return box != nullptr ? box->text().toStdString() : std::string();
    }
    void answer(const std::string& button) override {
        QMessageBox* box = openQuestion();
        ASSERT_NE(box, nullptr) << "no question is open";
        // The text is compared whole, so a mnemonic's "&" would count as part of it.
        for (QAbstractButton* b : box->buttons()) {
            if (b->text().toStdString() == button) {
                b->click();
                // Nothing of the box is touched after the click, whose handlers may close it.
                return;
            }
        }
        FAIL() << "the question has no button " << button;
    }
    void loadSettingsFile(const std::string& path) override {
        ASSERT_TRUE(m_dialog.loadSettingsFromFile(path));
    }
    // Unlike type(), this does not ask whether the control is enabled, so it can also fill a
    // disabled one.
    void putText(int id, const std::string& text) override { controls().setText(id, text); }
    bool showsWhole(int id) override { return textShownWhole(m_dialog, id); }
    std::string takeNotice() override {
        const std::string text = m_dialog.noticeText();
        m_dialog.closeNotice();
        return text;
    }
    void openSignalCheck() override {
        m_dialog.openSignalCheck();
        ASSERT_NE(m_dialog.signalCheckDialog(), nullptr);
    }
    void chooseCheckAxes(unsigned mask) override { check().chooseAxes(mask); }
    void pressCheck(CheckButton button) override {
        QPushButton* b = check().button(button == CheckButton::Start ? ui::SCT_START : ui::SCT_STOP);
        ASSERT_TRUE(b->isEnabled());
        QTest::mouseClick(b, Qt::LeftButton);
    }
    std::string checkStatus() override { return check().statusText().toStdString(); }
    std::string checkSummary() override { return check().summaryText().toStdString(); }
    // The folder as the chooser would give it.
    void saveCheckReport(const std::string& folder) override {
        ASSERT_TRUE(check().button(ui::SCT_SAVE)->isEnabled());
        check().saveTo(QString::fromStdString(folder));
    }
    void closeSignalCheck() override { check().close(); }
    // The event loop runs during the wait, so timers and queued results are handled meanwhile.
    void pump(int ms) override { QTest::qWait(ms); }
    // A dialog is hidden when it is accepted, rejected or closed, so one test covers every way
    // out.
    bool ended() override { return !m_dialog.isVisible(); }
    bool screenshot(const std::string& path) override {
        return m_dialog.grab().save(QString::fromStdString(path), "PNG");
    }

  private:
    static std::string accessibleText(QWidget* widget, QAccessible::Text kind) {
        QAccessibleInterface* accessible =
            widget != nullptr ? QAccessible::queryAccessibleInterface(widget) : nullptr;
        return accessible != nullptr ? accessible->text(kind).toStdString() : std::string();
    }
    ui::DialogLayer& controls() { return m_dialog.controls(); }
    // Dereferences without a test for null: the dialog must have been opened before.
    ui::SignalCheckDialog& check() { return *m_dialog.signalCheckDialog(); }
    QMessageBox* openQuestion() {
        // The notices beside the window are message boxes too, but never modal.
        for (QMessageBox* box : m_dialog.findChildren<QMessageBox*>()) {
            // A box already answered may still be a child of the window, so it must be visible as
            // well as modal.
            if (box->isVisible() && box->windowModality() != Qt::NonModal)
                return box;
        }
        return nullptr;
    }
    Dlg m_dialog;
};

}  // namespace

// The class is local to this file, so other files get the window through this function. A
// QApplication must exist before the call, as for any widget.
std::unique_ptr<WindowUnderTest> openQtWindow(serial::SerialPort& link, device::DeviceState& state) {
    return std::make_unique<QtWindow>(link, state);
}

}  // namespace window_test
