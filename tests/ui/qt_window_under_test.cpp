// The Qt window as a WindowUnderTest: in this process, worked as the other window tests work it.
#include <QComboBox>
#include <QTest>

#include "tests/support/window_fixture.h"
#include "tests/ui/window_under_test.h"

namespace window_test {
namespace {

class QtWindow : public WindowUnderTest {
  public:
    QtWindow(serial::SerialPort& link, device::DeviceState& state) : m_dialog(link, state) {
        m_dialog.OnInitDialog();
        m_dialog.show();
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

    void click(int id) override {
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
        emit combo->activated(index);
    }
    void type(int id, const std::string& text) override {
        ASSERT_TRUE(controls().isEnabled(id)) << "control " << id << " is disabled";
        controls().setText(id, text);
    }
    void putText(int id, const std::string& text) override { controls().setText(id, text); }
    bool showsWhole(int id) override { return textShownWhole(m_dialog, id); }
    std::string takeNotice() override {
        const std::string text = m_dialog.noticeText();
        m_dialog.closeNotice();
        return text;
    }
    void pump(int ms) override { QTest::qWait(ms); }
    bool ended() override { return !m_dialog.isVisible(); }
    bool screenshot(const std::string& path) override {
        return m_dialog.grab().save(QString::fromStdString(path), "PNG");
    }

  private:
    ui::DialogLayer& controls() { return m_dialog.controls(); }
    Dlg m_dialog;
};

}  // namespace

std::unique_ptr<WindowUnderTest> openQtWindow(serial::SerialPort& link, device::DeviceState& state) {
    return std::make_unique<QtWindow>(link, state);
}

}  // namespace window_test
