#pragma once
// The Qt Widgets control layer of the main window: creates the 95 controls of the control map as Qt
// widgets on a fixed layout in dialog units, and offers the control operations by ID of control_layer.h
// (text, enable, show, check, list operations, bar range/position/colour, lamp image, accessible name and
// description), and for the Qt window's own code and its tests, each control's widget. A label of the
// access map is the buddy of the control it labels: AT-SPI's labelled-by relation.
//
// Behaviour kept from the template: combo boxes are editable drop-downs whose typed text inserts
// nothing and starts nothing (only a choice from the list reaches a handler); the port list keeps its
// entries sorted as text; group boxes are frames that never take a mouse click; bitmap controls take
// the size of their image; nothing moves when the window is resized.
#include <QFont>
#include <QObject>
#include <QPixmap>
#include <QRect>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "device/display.h"
#include "ui/control_layer.h"
#include "ui/control_map.h"

class QComboBox;
class QDialog;
class QProgressBar;
class QWidget;

namespace ui {

// Pixels per dialog unit, as the font of the dialog gives them: the horizontal base unit is the
// average width of the 52 Latin letters (rounded), the vertical one the character height; a
// horizontal dialog unit is a quarter of the former, a vertical one an eighth of the latter.
struct DialogBaseUnits {
    int x;
    int y;
    QRect toPixels(int left, int top, int width, int height) const;
};
DialogBaseUnits baseUnitsFor(const QFont& font);

// The dialog font: the desktop's sans-serif face at 8 points, the size the layout was drawn for.
QFont dialogFont();

class DialogLayer : public QObject, public ControlLayer {
  public:
    explicit DialogLayer(QDialog& window);
    ~DialogLayer() override;

    const DialogBaseUnits& baseUnits() const { return m_units; }

    QWidget* widget(int id) const;  // nullptr for an unknown ID
    // The text as Qt holds it (the tests compare it with Qt's own strings).
    QString qtext(int id) const;

    // ControlLayer
    std::string text(int id) const override;
    void setText(int id, std::string_view text) override;
    void enable(int id, bool enable = true) override;
    bool isEnabled(int id) const override;
    void hold(int id, bool held) override;
    bool isHeld(int id) const override;
    void show(int id, bool show = true) override;
    bool isShown(int id) const override;
    bool isChecked(int id) const override;
    void setChecked(int id, bool checked) override;
    std::string toolTip(int id) const override;
    void setToolTip(int id, std::string_view text) override;
    void comboReset(int id) override;
    void comboAppend(int id, std::string_view item) override;
    int comboCount(int id) const override;
    std::string comboItem(int id, int index) const override;
    int comboSelection(int id) const override;
    void comboSelect(int id, int index) override;
    void comboRemove(int id, int index) override;
    void comboSetItemToolTip(int id, int index, std::string_view text) override;
    std::string comboItemToolTip(int id, int index) const override;
    void setBarRange(int id, int low, int high) override;
    void setBarPosition(int id, int position) override;
    int barPosition(int id) const override;
    void setBarColour(int id, device::Rgb colour) override;
    device::Rgb barColour(int id) const override;
    void setLamp(int id, bool on) override;
    bool lampOn(int id) const override;
    void mark(int id, bool marked, std::string_view toolTip) override;
    bool isMarked(int id) const override;
    void setAccessibleName(int id, std::string_view name) override;
    std::string accessibleName(int id) const override;
    void setAccessibleDescription(int id, std::string_view description) override;
    std::string accessibleDescription(int id) const override;
    void repaint(int id) override;
    void onClicked(int id, std::function<void()> handler) override;
    void onListChoice(int id, std::function<void()> handler) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Control {
        const ControlSpec* spec;
        QWidget* widget;
        device::Rgb barColour;
        bool lampOn;
        bool enabled;  // as the window's rules last set it
        bool held;
        bool marked;
        std::string nameForm;  // the accessible name as set, "%1" for the text; empty: its own text
    };
    Control* find(int id);
    const Control* find(int id) const;
    // The control when `id` exists and is of one of `kinds` (any kind when empty); otherwise reports
    // the misuse and gives nullptr.
    Control* use(int id, std::initializer_list<ControlKind> kinds, const char* operation) const;
    QComboBox* combo(int id, const char* operation) const;
    QProgressBar* bar(int id, const char* operation) const;
    Control* lamp(int id, const char* operation) const;
    QWidget* create(const ControlSpec& spec, QWidget* parent);
    int freeRightEdge(const Control& list) const;
    void fitList(const Control& control);
    void applyAccessibleName(const Control& control);
    static std::vector<QWidget*> accessibleParts(const Control& control);

    DialogBaseUnits m_units;
    std::vector<Control> m_controls;  // template order
    QPixmap m_lampOn;
    QPixmap m_lampOff;
    bool m_settingCheck = false;  // inside setChecked: the state change is the window's own
};

}  // namespace ui
