#pragma once
// The window toolkit side of the main window: creates the 95 controls of the control map as Qt widgets
// on a fixed layout in dialog units, and offers the control operations by ID that the dialog's handlers
// use (text, enable, show, check, list operations, bar range/position/colour, lamp image).
//
// An operation on an ID the window lacks, or on a control of another kind (setChecked on a static text,
// a list operation on a button), is a programming error. By default it stops the program with the ID,
// the operation and the control's kind, so that debug builds and every test fail at the call;
// pelimorvant-config turns that off in release builds (NDEBUG), where such a call does nothing.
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
#include <vector>

#include "device/display.h"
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

// Whether a misused control operation stops the program (the default) or does nothing.
void setControlMisuseFatal(bool fatal);
bool controlMisuseFatal();

class DialogLayer : public QObject {
  public:
    explicit DialogLayer(QDialog& window);
    ~DialogLayer() override;

    const DialogBaseUnits& baseUnits() const { return m_units; }

    QWidget* widget(int id) const;  // nullptr for an unknown ID
    QString text(int id) const;
    void setText(int id, const QString& text);
    // Enables or disables a control as the window's rules say. While the control is held (below), the
    // rule's state is kept and takes effect when the hold ends.
    void enable(int id, bool enable = true);
    // Whether the user can use the control now (false while it is held).
    bool isEnabled(int id) const;
    // Holds a control disabled while the window waits for the device to answer an operation whose
    // result would overwrite what the user did with it meanwhile; released, it takes the state the
    // window's rules gave it in between.
    void hold(int id, bool held);
    bool isHeld(int id) const;
    void show(int id, bool show = true);
    bool isShown(int id) const;
    bool isChecked(int id) const;
    void setChecked(int id, bool checked);
    void comboReset(int id);
    void comboAppend(int id, const QString& item);
    int comboCount(int id) const;
    QString comboItem(int id, int index) const;
    int comboSelection(int id) const;
    void comboSelect(int id, int index);
    // Removes an item; the edit text stays as it was.
    void comboRemove(int id, int index);
    void comboSetItemToolTip(int id, int index, const QString& text);
    QString comboItemToolTip(int id, int index) const;
    void setBarRange(int id, int low, int high);
    void setBarPosition(int id, int position);
    int barPosition(int id) const;
    void setBarColour(int id, device::Rgb colour);
    device::Rgb barColour(int id) const;
    void setLamp(int id, bool on);
    bool lampOn(int id) const;
    // Marks an input (a check box, a list or a field) as set otherwise than the device holds it: its text
    // bold, and `toolTip` (what the device holds) as its tooltip, beside a list's own (its whole choice
    // where the field cuts it). Unmarked, it looks as before.
    void mark(int id, bool marked, const QString& toolTip = QString());
    bool isMarked(int id) const;

    // Handlers: a click of a button or check box, a confirmed choice from a combo box's list. A check
    // box (and a push-like one) counts as clicked whenever its state changes by anything but setChecked
    // above: the mouse, the Space key, an accessibility client's toggle or press action, or another
    // program calling the widget's own setChecked. setChecked is what the dialog's handlers use, and,
    // like the original check-state message, it notifies nobody.
    void onClicked(int id, std::function<void()> handler);
    void onListChoice(int id, std::function<void()> handler);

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

    DialogBaseUnits m_units;
    std::vector<Control> m_controls;  // template order
    QPixmap m_lampOn;
    QPixmap m_lampOff;
    bool m_settingCheck = false;  // inside setChecked: the state change is the window's own
};

}  // namespace ui
