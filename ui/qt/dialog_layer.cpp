#include "ui/qt/dialog_layer.h"

#include <algorithm>
#include <utility>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionComboBox>

#include "ui/qt/accessible_list.h"
#include "ui/qt/frame_box.h"
#include "ui/qt/resources.h"

namespace ui {

namespace {

// The room for text in a list's field when the list is `width` pixels wide: its edit field as the style
// lays it out, less the text margins and the 2 pixels a line edit keeps free on either side. Taken from
// the style rather than the line edit, whose geometry follows only once the list has been shown.
int textRoom(const QComboBox* combo, int width) {
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = true;
    option.frame = true;
    option.rect = QRect(0, 0, width, combo->height());
    const QRect field =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    const QMargins margins = combo->lineEdit() != nullptr ? combo->lineEdit()->textMargins() : QMargins();
    return field.width() - margins.left() - margins.right() - 4;
}

// A list's mark (DialogLayer::mark) travels with the widget, so that the tooltip below can keep it.
constexpr char MARK_TIP_PROPERTY[] = "peliMarkToolTip";

// A list's tooltip: its whole choice where the field cuts it, and its mark's.
void setListToolTip(QComboBox* combo) {
    QLineEdit* edit = combo->lineEdit();
    QStringList tip;
    if (edit != nullptr &&
        edit->fontMetrics().horizontalAdvance(edit->text()) > textRoom(combo, combo->width()))
        tip << edit->text();
    const QString mark = combo->property(MARK_TIP_PROPERTY).toString();
    if (!mark.isEmpty())
        tip << mark;
    combo->setToolTip(tip.join(QLatin1Char('\n')));
}

// A choice in a field narrower than its text shows from its start ("per Reference Sw"), never its end
// ("er Reference Switch", where the line edit leaves its cursor after a new text), with the whole text
// as the field's tooltip.
void showChoiceFromItsStart(QComboBox* combo) {
    QLineEdit* edit = combo->lineEdit();
    if (edit == nullptr || edit->hasFocus())
        return;  // the user is typing: the cursor is theirs
    edit->home(false);
    setListToolTip(combo);
}

// Rounded a * b / c for the non-negative values of a layout.
int mulDiv(int a, int b, int c) {
    return (2 * a * b + c) / (2 * c);
}

constexpr char LATIN_LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int LATIN_LETTER_COUNT = 52;
constexpr int DIALOG_FONT_POINTS = 8;
// What a list grown into free room keeps clear before the next control or a group's frame: the frame's
// line and a little air, so that the list never touches it.
constexpr int LIST_GROW_GAP_DLU = 2;

QString barStyle(device::Rgb colour) {
    return QStringLiteral(
               "QProgressBar { border: 1px solid rgb(128, 128, 128); background-color: rgb(255, 255, 255); }"
               "QProgressBar::chunk { background-color: rgb(%1, %2, %3); }")
        .arg(colour.r)
        .arg(colour.g)
        .arg(colour.b);
}

// The kinds each group of operations applies to.
using Kinds = std::initializer_list<ControlKind>;
constexpr Kinds ANY_KIND = {};
constexpr Kinds TEXT_KINDS = {ControlKind::PushButton, ControlKind::DefaultPushButton, ControlKind::GroupBox,
                              ControlKind::CheckBox,   ControlKind::PushLikeCheckBox,  ControlKind::TextLeft,
                              ControlKind::TextRight,  ControlKind::SortedComboBox,    ControlKind::ComboBox,
                              ControlKind::EditField};
constexpr Kinds CHECK_KINDS = {ControlKind::CheckBox, ControlKind::PushLikeCheckBox};
constexpr Kinds CLICK_KINDS = {ControlKind::PushButton, ControlKind::DefaultPushButton, ControlKind::CheckBox,
                               ControlKind::PushLikeCheckBox};
constexpr Kinds COMBO_KINDS = {ControlKind::SortedComboBox, ControlKind::ComboBox};
constexpr Kinds BAR_KINDS = {ControlKind::Bar};
constexpr Kinds LAMP_KINDS = {ControlKind::Bitmap};
constexpr Kinds MARK_KINDS = {ControlKind::CheckBox, ControlKind::PushLikeCheckBox,
                              ControlKind::SortedComboBox, ControlKind::ComboBox, ControlKind::EditField};

const char* kindName(ControlKind kind) {
    switch (kind) {
        case ControlKind::PushButton:
            return "push button";
        case ControlKind::DefaultPushButton:
            return "default push button";
        case ControlKind::GroupBox:
            return "group box";
        case ControlKind::CheckBox:
            return "check box";
        case ControlKind::PushLikeCheckBox:
            return "push-like check box";
        case ControlKind::TextLeft:
        case ControlKind::TextRight:
            return "static text";
        case ControlKind::Bitmap:
            return "bitmap";
        case ControlKind::SortedComboBox:
        case ControlKind::ComboBox:
            return "combo box";
        case ControlKind::EditField:
            return "edit field";
        case ControlKind::Bar:
            return "progress bar";
    }
    return "control";
}

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QRect DialogBaseUnits::toPixels(int left, int top, int width, int height) const {
    return QRect(mulDiv(left, x, 4), mulDiv(top, y, 8), mulDiv(width, x, 4), mulDiv(height, y, 8));
}

DialogBaseUnits baseUnitsFor(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(QLatin1String(LATIN_LETTERS));
    return {(letters + LATIN_LETTER_COUNT / 2) / LATIN_LETTER_COUNT, metrics.height()};
}

QFont dialogFont() {
    QFont font = QApplication::font();
    font.setPointSize(DIALOG_FONT_POINTS);
    return font;
}

DialogLayer::DialogLayer(QDialog& window)
    : QObject(nullptr),
      m_lampOn(QPixmap::fromImage(lampImage(true))),
      m_lampOff(QPixmap::fromImage(lampImage(false))) {
    window.setFont(dialogFont());
    m_units = baseUnitsFor(window.font());
    const QRect client = m_units.toPixels(0, 0, DIALOG_WIDTH_DLU, DIALOG_HEIGHT_DLU);
    window.resize(client.size());
    window.setWindowTitle(QString::fromUtf8(DIALOG_TEMPLATE_CAPTION));

    m_controls.reserve(CONTROL_COUNT);
    for (const ControlSpec& spec : controlMap()) {
        QWidget* control = create(spec, &window);
        control->setObjectName(QStringLiteral("control_%1").arg(spec.id));
        // Texts show their content as their name; every other control without a caption is named by
        // its role, so that the three axes' identical controls can be told apart, until the handlers
        // name it in the interface's language (the access map, control_map.h).
        const bool isText = spec.kind == ControlKind::TextLeft || spec.kind == ControlKind::TextRight;
        if (spec.text[0] == '\0' && !isText) {
            control->setAccessibleName(QString::fromUtf8(spec.role));
        }
        if (!isTabStop(spec.kind)) {
            control->setFocusPolicy(Qt::NoFocus);
        }
        device::Rgb barColour{0, 0, 0};
        if (spec.kind == ControlKind::Bar) {
            // Until the first amplitude arrives a bar has the system's highlight colour.
            const QColor highlight = control->palette().color(QPalette::Highlight);
            barColour = {static_cast<std::uint8_t>(highlight.red()),
                         static_cast<std::uint8_t>(highlight.green()),
                         static_cast<std::uint8_t>(highlight.blue())};
            control->setStyleSheet(barStyle(barColour));
        }
        const bool lampOn = spec.kind == ControlKind::Bitmap && spec.image == BITMAP_LAMP_ON;
        m_controls.push_back({&spec, control, barColour, lampOn, control->isEnabled(), false, false, {}});
        for (QWidget* part : accessibleParts(m_controls.back())) {
            part->setAccessibleDescription(QString::fromStdString(ownDescription(spec.id)));
        }
    }
    // A label names the control it labels (AT-SPI's labelled-by relation).
    for (const AccessSpec& access : accessMap()) {
        auto* label = access.label != 0 ? qobject_cast<QLabel*>(widget(access.label)) : nullptr;
        if (label != nullptr) {
            label->setBuddy(widget(access.id));
        }
    }
    // Frames lie under everything and are transparent to the mouse, as on the original dialog manager.
    for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it) {
        if (it->spec->kind == ControlKind::GroupBox) {
            it->widget->lower();
        }
    }
    // Tab order = template order.
    QWidget* previous = nullptr;
    for (const Control& control : m_controls) {
        if (isTabStop(control.spec->kind)) {
            if (previous != nullptr) {
                QWidget::setTabOrder(previous, control.widget);
            }
            previous = control.widget;
        }
    }
}

DialogLayer::~DialogLayer() = default;

QWidget* DialogLayer::create(const ControlSpec& spec, QWidget* parent) {
    const QString text = QString::fromUtf8(spec.text);
    const QRect rect = m_units.toPixels(spec.x, spec.y, spec.w, spec.h);
    QWidget* control = nullptr;
    switch (spec.kind) {
        case ControlKind::PushButton:
        case ControlKind::DefaultPushButton: {
            auto* button = new QPushButton(text, parent);
            // Enter on a push button clicks that button; anywhere else it clicks the default button.
            button->setAutoDefault(true);
            button->setDefault(spec.kind == ControlKind::DefaultPushButton);
            control = button;
            break;
        }
        case ControlKind::PushLikeCheckBox: {
            auto* button = new QPushButton(text, parent);
            button->setCheckable(true);
            // A check box: Enter on it goes to the default button.
            button->setAutoDefault(false);
            control = button;
            break;
        }
        case ControlKind::CheckBox:
            control = new QCheckBox(text, parent);
            break;
        case ControlKind::GroupBox:
            control = new FrameBox(text, parent);
            control->setAttribute(Qt::WA_TransparentForMouseEvents);
            break;
        case ControlKind::TextLeft:
        case ControlKind::TextRight: {
            auto* label = new QLabel(parent);
            // Device replies end up in texts: never interpret them as markup.
            label->setTextFormat(Qt::PlainText);
            label->setText(text);
            const bool lines = wrapsLines(spec);
            label->setWordWrap(lines);
            label->setAlignment((spec.kind == ControlKind::TextRight ? Qt::AlignRight : Qt::AlignLeft) |
                                (lines ? Qt::AlignTop : Qt::AlignVCenter));
            // Nothing moves: with a fixed size a new text asks the window for no layout pass.
            label->setFixedSize(rect.size());
            control = label;
            break;
        }
        case ControlKind::Bitmap: {
            auto* label = new QLabel(parent);
            const QPixmap image = QPixmap::fromImage(bitmapImage(spec.image));
            label->setPixmap(image);
            label->setFixedSize(image.size());
            label->setGeometry(QRect(rect.topLeft(), image.size()));
            return label;
        }
        case ControlKind::SortedComboBox:
        case ControlKind::ComboBox: {
            auto* combo = new QComboBox(parent);
            nameListByItsAccessibleName(combo);  // before anything asks for its interface
            combo->setEditable(true);
            combo->setInsertPolicy(QComboBox::NoInsert);
            // Typed text must never select an entry: no completion, and no lookup of the typed text
            // when editing ends (Qt would otherwise report it as a choice from the list).
            combo->setCompleter(nullptr);
            QObject::disconnect(combo->lineEdit(), &QLineEdit::editingFinished, combo, nullptr);
            combo->installEventFilter(this);
            const int closedHeight = combo->sizeHint().height();
            const int itemHeight = QFontMetrics(combo->font()).height();
            combo->setMaxVisibleItems(std::max(1, (rect.height() - closedHeight) / itemHeight));
            combo->setGeometry(QRect(rect.topLeft(), QSize(rect.width(), closedHeight)));
            QObject::connect(combo, &QComboBox::currentIndexChanged, combo,
                             [combo] { showChoiceFromItsStart(combo); });
            QObject::connect(combo->lineEdit(), &QLineEdit::editingFinished, combo,
                             [combo] { showChoiceFromItsStart(combo); });
            return combo;
        }
        case ControlKind::EditField: {
            auto* edit = new QLineEdit(parent);
            edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            control = edit;
            break;
        }
        case ControlKind::Bar: {
            auto* bar = new QProgressBar(parent);
            bar->setTextVisible(false);
            bar->setRange(0, 100);
            bar->setValue(0);
            control = bar;
            break;
        }
    }
    control->setGeometry(rect);
    return control;
}

bool DialogLayer::eventFilter(QObject* watched, QEvent* event) {
    // The wheel over a combo box changes its choice only while it has the focus, so that scrolling the
    // window past a list never reconfigures the device.
    if (event->type() == QEvent::Wheel) {
        auto* combo = qobject_cast<QComboBox*>(watched);
        if (combo != nullptr && !combo->hasFocus()) {
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

DialogLayer::Control* DialogLayer::find(int id) {
    for (Control& control : m_controls) {
        if (control.spec->id == id) {
            return &control;
        }
    }
    return nullptr;
}

const DialogLayer::Control* DialogLayer::find(int id) const {
    return const_cast<DialogLayer*>(this)->find(id);
}

DialogLayer::Control* DialogLayer::use(int id, std::initializer_list<ControlKind> kinds,
                                       const char* operation) const {
    auto* control = const_cast<DialogLayer*>(this)->find(id);
    const bool kindFits =
        control != nullptr &&
        (kinds.size() == 0 || std::find(kinds.begin(), kinds.end(), control->spec->kind) != kinds.end());
    if (kindFits) {
        return control;
    }
    if (controlMisuseFatal()) {
        qFatal("dialog layer: %s on control %d, %s", operation, id,
               control != nullptr ? kindName(control->spec->kind) : "which the window does not have");
    }
    return nullptr;
}

QWidget* DialogLayer::widget(int id) const {
    const Control* control = find(id);
    return control != nullptr ? control->widget : nullptr;
}

std::string DialogLayer::text(int id) const {
    return qtext(id).toStdString();
}

QString DialogLayer::qtext(int id) const {
    const Control* control = use(id, TEXT_KINDS, "text");
    QWidget* w = control != nullptr ? control->widget : nullptr;
    if (auto* label = qobject_cast<QLabel*>(w)) {
        return label->text();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        return button->text();
    }
    if (auto* group = qobject_cast<QGroupBox*>(w)) {
        return group->title();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        return edit->text();
    }
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        return combo->currentText();
    }
    return {};
}

void DialogLayer::setText(int id, std::string_view utf8) {
    const QString text = fromUtf8(utf8);
    const Control* control = use(id, TEXT_KINDS, "setText");
    QWidget* w = control != nullptr ? control->widget : nullptr;
    if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
        group->setTitle(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        combo->setEditText(text);
        showChoiceFromItsStart(combo);
    }
    if (control != nullptr && !control->nameForm.empty()) {
        applyAccessibleName(*control);
    }
}

void DialogLayer::setAccessibleName(int id, std::string_view name) {
    if (Control* control = use(id, ANY_KIND, "setAccessibleName")) {
        control->nameForm = std::string(name);
        applyAccessibleName(*control);
    }
}

// The name with the control's text in it, on the control and on a list's text field, which takes the
// focus in its place.
void DialogLayer::applyAccessibleName(const Control& control) {
    const bool hasText =
        std::find(TEXT_KINDS.begin(), TEXT_KINDS.end(), control.spec->kind) != TEXT_KINDS.end();
    const QString name = control.nameForm.empty()
                             ? QString()
                             : QString::fromStdString(spokenName(
                                   control.nameForm, hasText ? qtext(control.spec->id).toStdString() : ""));
    for (QWidget* part : accessibleParts(control)) {
        if (part->accessibleName() != name) {
            part->setAccessibleName(name);
        }
    }
}

std::vector<QWidget*> DialogLayer::accessibleParts(const Control& control) {
    auto* list = qobject_cast<QComboBox*>(control.widget);
    if (list != nullptr && list->lineEdit() != nullptr) {
        return {control.widget, list->lineEdit()};
    }
    return {control.widget};
}

std::string DialogLayer::accessibleName(int id) const {
    const Control* control = use(id, ANY_KIND, "accessibleName");
    QAccessibleInterface* accessible =
        control != nullptr ? QAccessible::queryAccessibleInterface(control->widget) : nullptr;
    return accessible != nullptr ? accessible->text(QAccessible::Name).toStdString() : std::string();
}

void DialogLayer::setAccessibleDescription(int id, std::string_view description) {
    const Control* control = use(id, ANY_KIND, "setAccessibleDescription");
    if (control == nullptr) {
        return;
    }
    const QString text =
        QString::fromStdString(description.empty() ? ownDescription(id) : std::string(description));
    for (QWidget* part : accessibleParts(*control)) {
        part->setAccessibleDescription(text);
    }
}

std::string DialogLayer::accessibleDescription(int id) const {
    const Control* control = use(id, ANY_KIND, "accessibleDescription");
    QAccessibleInterface* accessible =
        control != nullptr ? QAccessible::queryAccessibleInterface(control->widget) : nullptr;
    return accessible != nullptr ? accessible->text(QAccessible::Description).toStdString() : std::string();
}

void DialogLayer::enable(int id, bool enable) {
    if (Control* control = use(id, ANY_KIND, "enable")) {
        control->enabled = enable;
        control->widget->setEnabled(enable && !control->held);
    }
}

void DialogLayer::hold(int id, bool held) {
    if (Control* control = use(id, ANY_KIND, "hold")) {
        control->held = held;
        control->widget->setEnabled(control->enabled && !held);
    }
}

bool DialogLayer::isHeld(int id) const {
    const Control* control = use(id, ANY_KIND, "isHeld");
    return control != nullptr && control->held;
}

bool DialogLayer::isEnabled(int id) const {
    const Control* control = use(id, ANY_KIND, "isEnabled");
    return control != nullptr && control->widget->isEnabled();
}

void DialogLayer::show(int id, bool show) {
    if (const Control* control = use(id, ANY_KIND, "show")) {
        control->widget->setVisible(show);
    }
}

bool DialogLayer::isShown(int id) const {
    const Control* control = use(id, ANY_KIND, "isShown");
    return control != nullptr && !control->widget->isHidden();
}

bool DialogLayer::isChecked(int id) const {
    const Control* control = use(id, CHECK_KINDS, "isChecked");
    auto* button = control != nullptr ? qobject_cast<QAbstractButton*>(control->widget) : nullptr;
    return button != nullptr && button->isChecked();
}

void DialogLayer::setChecked(int id, bool checked) {
    const Control* control = use(id, CHECK_KINDS, "setChecked");
    if (auto* button = control != nullptr ? qobject_cast<QAbstractButton*>(control->widget) : nullptr) {
        const bool outer = std::exchange(m_settingCheck, true);
        button->setChecked(checked);
        m_settingCheck = outer;
    }
}

QComboBox* DialogLayer::combo(int id, const char* operation) const {
    const Control* control = use(id, COMBO_KINDS, operation);
    return control != nullptr ? static_cast<QComboBox*>(control->widget) : nullptr;
}

// A list may grow to the right into free room, up to LIST_GROW_GAP_DLU before the next control on its
// line or the frame of the group around it, and no further.
int DialogLayer::freeRightEdge(const Control& list) const {
    const QRect own = list.widget->geometry();
    const int gap = m_units.toPixels(0, 0, LIST_GROW_GAP_DLU, 0).width();
    int edge = m_units.toPixels(0, 0, DIALOG_WIDTH_DLU, 0).width() - gap;
    for (const Control& other : m_controls) {
        if (&other == &list)
            continue;
        const QRect frame = m_units.toPixels(other.spec->x, other.spec->y, other.spec->w, other.spec->h);
        if (other.spec->kind == ControlKind::GroupBox && frame.contains(own)) {
            edge = std::min(edge, frame.x() + frame.width() - gap);
            continue;
        }
        // Lists stand in the template with their opened height; on the line only the closed one counts.
        const QRect closed = other.widget->geometry();
        if (closed.x() >= own.x() + own.width() && closed.y() < own.y() + own.height() &&
            own.y() < closed.y() + closed.height())
            edge = std::min(edge, closed.x() - gap);
    }
    return edge;
}

// The drop-down is as wide as its widest choice: it floats over the window, so it may reach past the
// field. The field grows into the free room beside it as far as its widest choice needs (the template's
// width at least), so that a choice a little wider than the template allows still shows whole.
void DialogLayer::fitList(const Control& control) {
    auto* combo = static_cast<QComboBox*>(control.widget);
    QAbstractItemView* list = combo->view();
    const int scrollBar =
        combo->count() > combo->maxVisibleItems() ? list->verticalScrollBar()->sizeHint().width() : 0;
    list->setMinimumWidth(combo->count() > 0 ? list->sizeHintForColumn(0) + 2 * list->frameWidth() + scrollBar
                                             : 0);

    const int templateWidth = m_units.toPixels(0, 0, control.spec->w, 0).width();
    int widest = 0;
    for (int i = 0; i < combo->count(); ++i)
        widest = std::max(widest, combo->fontMetrics().horizontalAdvance(combo->itemText(i)));
    const int needed = templateWidth + std::max(0, widest - textRoom(combo, templateWidth));
    const int room = freeRightEdge(control) - combo->x();
    combo->resize(std::max(templateWidth, std::min(needed, room)), combo->height());
}

void DialogLayer::comboReset(int id) {
    if (QComboBox* list = combo(id, "comboReset")) {
        list->clear();
        fitList(*find(id));
    }
}

void DialogLayer::comboAppend(int id, std::string_view utf8) {
    const QString item = fromUtf8(utf8);
    QComboBox* list = combo(id, "comboAppend");
    if (list == nullptr) {
        return;
    }
    int position = list->count();
    if (find(id)->spec->kind == ControlKind::SortedComboBox) {
        position = 0;
        while (position < list->count() &&
               QString::compare(list->itemText(position), item, Qt::CaseInsensitive) <= 0) {
            ++position;
        }
    }
    // Adding an entry changes neither the selection nor the text; Qt would select the first entry of
    // an empty list.
    const bool hadSelection = list->currentIndex() >= 0;
    const QString editText = list->currentText();
    list->insertItem(position, item);
    if (!hadSelection) {
        list->setCurrentIndex(-1);
        list->setEditText(editText);
    }
    fitList(*find(id));
    showChoiceFromItsStart(list);
}

int DialogLayer::comboCount(int id) const {
    const QComboBox* list = combo(id, "comboCount");
    return list != nullptr ? list->count() : 0;
}

std::string DialogLayer::comboItem(int id, int index) const {
    const QComboBox* list = combo(id, "comboItem");
    return list != nullptr ? list->itemText(index).toStdString() : std::string();
}

int DialogLayer::comboSelection(int id) const {
    const QComboBox* list = combo(id, "comboSelection");
    return list != nullptr ? list->currentIndex() : -1;
}

void DialogLayer::comboSelect(int id, int index) {
    if (QComboBox* list = combo(id, "comboSelect")) {
        // An index outside the list selects none and empties the text.
        list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
        if (list->currentIndex() < 0) {
            list->setEditText(QString());
        }
        showChoiceFromItsStart(list);
    }
}

void DialogLayer::comboRemove(int id, int index) {
    QComboBox* list = combo(id, "comboRemove");
    if (list == nullptr) {
        return;
    }
    const QString editText = list->currentText();
    const bool removesCurrent = index == list->currentIndex();
    list->removeItem(index);
    // Qt would make the next item current; a choice that is gone leaves nothing chosen.
    if (removesCurrent) {
        list->setCurrentIndex(-1);
    }
    list->setEditText(editText);
    fitList(*find(id));
    showChoiceFromItsStart(list);
}

void DialogLayer::comboSetItemToolTip(int id, int index, std::string_view text) {
    if (QComboBox* list = combo(id, "comboSetItemToolTip")) {
        list->setItemData(index, fromUtf8(text), Qt::ToolTipRole);
    }
}

std::string DialogLayer::comboItemToolTip(int id, int index) const {
    const QComboBox* list = combo(id, "comboItemToolTip");
    return list != nullptr ? list->itemData(index, Qt::ToolTipRole).toString().toStdString() : std::string();
}

std::string DialogLayer::toolTip(int id) const {
    const Control* control = use(id, ANY_KIND, "toolTip");
    return control != nullptr ? control->widget->toolTip().toStdString() : std::string();
}

void DialogLayer::setToolTip(int id, std::string_view text) {
    if (const Control* control = use(id, ANY_KIND, "setToolTip")) {
        control->widget->setToolTip(fromUtf8(text));
    }
}

void DialogLayer::repaint(int id) {
    if (const Control* control = use(id, ANY_KIND, "repaint")) {
        control->widget->repaint();
    }
}

QProgressBar* DialogLayer::bar(int id, const char* operation) const {
    const Control* control = use(id, BAR_KINDS, operation);
    return control != nullptr ? static_cast<QProgressBar*>(control->widget) : nullptr;
}

void DialogLayer::setBarRange(int id, int low, int high) {
    if (QProgressBar* b = bar(id, "setBarRange")) {
        b->setRange(low, high);
    }
}

void DialogLayer::setBarPosition(int id, int position) {
    if (QProgressBar* b = bar(id, "setBarPosition")) {
        b->setValue(std::clamp(position, b->minimum(), b->maximum()));
    }
}

int DialogLayer::barPosition(int id) const {
    const QProgressBar* b = bar(id, "barPosition");
    return b != nullptr ? b->value() : 0;
}

void DialogLayer::setBarColour(int id, device::Rgb colour) {
    Control* control = use(id, BAR_KINDS, "setBarColour");
    if (control == nullptr) {
        return;
    }
    if (control->barColour == colour) {
        return;  // every tick sets the colour; restyling an unchanged bar would cost a relayout each time
    }
    control->barColour = colour;
    control->widget->setStyleSheet(barStyle(colour));
}

device::Rgb DialogLayer::barColour(int id) const {
    const Control* control = use(id, BAR_KINDS, "barColour");
    return control != nullptr ? control->barColour : device::Rgb{0, 0, 0};
}

DialogLayer::Control* DialogLayer::lamp(int id, const char* operation) const {
    Control* control = use(id, LAMP_KINDS, operation);
    if (control != nullptr && control->spec->image == BITMAP_LOGO) {
        // The logo is a bitmap too, but no lamp.
        if (controlMisuseFatal()) {
            qFatal("dialog layer: %s on control %d, the logo", operation, id);
        }
        return nullptr;
    }
    return control;
}

void DialogLayer::setLamp(int id, bool on) {
    Control* control = lamp(id, "setLamp");
    if (control == nullptr) {
        return;
    }
    if (control->lampOn == on) {
        return;  // every tick sets the lamps; setting a label's pixmap repaints it even when unchanged
    }
    control->lampOn = on;
    static_cast<QLabel*>(control->widget)->setPixmap(on ? m_lampOn : m_lampOff);
}

bool DialogLayer::lampOn(int id) const {
    const Control* control = lamp(id, "lampOn");
    return control != nullptr && control->lampOn;
}

void DialogLayer::mark(int id, bool marked, std::string_view toolTip) {
    Control* control = use(id, MARK_KINDS, "mark");
    if (control == nullptr) {
        return;
    }
    control->marked = marked;
    const QString tip = marked ? fromUtf8(toolTip) : QString();
    // Of a list only its field: the drop-down's choices are not what differs.
    auto* list = qobject_cast<QComboBox*>(control->widget);
    QWidget* text = list != nullptr ? list->lineEdit() : control->widget;
    QFont font = text->font();
    font.setBold(marked);
    text->setFont(font);
    if (list != nullptr) {
        list->setProperty(MARK_TIP_PROPERTY, tip);
        setListToolTip(list);
    } else {
        control->widget->setToolTip(tip);
    }
}

bool DialogLayer::isMarked(int id) const {
    const Control* control = use(id, MARK_KINDS, "isMarked");
    return control != nullptr && control->marked;
}

void DialogLayer::onClicked(int id, std::function<void()> handler) {
    const Control* control = use(id, CLICK_KINDS, "onClicked");
    auto* button = control != nullptr ? qobject_cast<QAbstractButton*>(control->widget) : nullptr;
    if (button == nullptr) {
        return;
    }
    if (button->isCheckable()) {
        // "clicked" would miss the changes that come without a click (an accessibility client's toggle
        // action calls toggle()); every change runs the handler once, after the new state is set.
        QObject::connect(button, &QAbstractButton::toggled, this, [this, handler = std::move(handler)] {
            if (!m_settingCheck) {
                handler();
            }
        });
    } else {
        QObject::connect(button, &QAbstractButton::clicked, this,
                         [handler = std::move(handler)] { handler(); });
    }
}

void DialogLayer::onListChoice(int id, std::function<void()> handler) {
    if (QComboBox* list = combo(id, "onListChoice")) {
        QObject::connect(list, &QComboBox::activated, this, [handler = std::move(handler)] { handler(); });
    }
}

}  // namespace ui
