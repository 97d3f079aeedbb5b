/*
 * Answers Qt's accessibility queries for marked combo boxes with an interface of its own. Marking
 * a list sets a property on it and, the first time, installs a factory; when Qt asks for an
 * interface, the factory serves marked lists and leaves other objects to the remaining factories.
 * The interface keeps no state and reads the widget at each call.
 */
#include "ui/qt/accessible_list.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>

namespace ui {

namespace {

// Set on the lists the interface below serves.
constexpr char NAMED_LIST_PROPERTY[] = "peliNamedList";

// Child 0 is the drop-down list, child 1 the text field of an editable list.
class AccessibleList : public QAccessibleWidget {
  public:
    explicit AccessibleList(QComboBox* list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override {
        const QComboBox* box = list();
        if (kind == QAccessible::Value)
            return box->currentText();
        if (kind == QAccessible::Name && box->accessibleName().isEmpty())
            return box->currentText();  // no name of its own: what it shows
        return QAccessibleWidget::text(kind);
    }

    // Must agree with child() and indexOfChild(): the text field comes last, so the drop-down
    // stays child 0 without it.
    int childCount() const override { return list()->lineEdit() != nullptr ? 2 : 1; }

    QAccessibleInterface* child(int index) const override {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(list()->view());
        if (index == 1 && list()->lineEdit() != nullptr)
            return QAccessible::queryAccessibleInterface(list()->lineEdit());
        return nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr)
            return -1;
        // Compares the widgets behind the interfaces, not the interface pointers.
        if (child->object() == list()->view())
            return 0;
        if (list()->lineEdit() != nullptr && child->object() == list()->lineEdit())
            return 1;
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        QLineEdit* field = list()->lineEdit();
        // The point is in screen coordinates, so the field's corner is mapped to them first. A
        // point outside the field, such as on the arrow, gives no child.
        if (field != nullptr && QRect(field->mapToGlobal(QPoint(0, 0)), field->size()).contains(x, y))
            return child(1);
        return nullptr;
    }

    // The text field has the keyboard while the list has the focus.
    QAccessibleInterface* focusChild() const override {
        return list()->lineEdit() != nullptr ? child(1) : nullptr;
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = list()->view()->isVisible();
        s.editable = list()->isEditable();
        return s;
    }

    QStringList actionNames() const override {
        return QAccessibleWidget::actionNames() << showMenuAction() << pressAction();
    }

    void doAction(const QString& action) override {
        if (action == showMenuAction() || action == pressAction()) {
            list()->showPopup();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

  private:
    // The cast holds because the constructor takes only a QComboBox.
    QComboBox* list() const { return static_cast<QComboBox*>(object()); }
};

// Qt asks with the object's class name and then its base classes', so a subclass of QComboBox is
// served too. Null passes the question on; a returned interface belongs to Qt.
QAccessibleInterface* namedListFactory(const QString& className, QObject* object) {
    if (className != QLatin1String("QComboBox") || object == nullptr ||
        !object->property(NAMED_LIST_PROPERTY).toBool())
        return nullptr;
    return new AccessibleList(static_cast<QComboBox*>(object));
}

}  // namespace

void nameListByItsAccessibleName(QComboBox* list) {
    // Factories installed later are asked first: this one comes before Qt's own.
    static const bool installed = [] {
        QAccessible::installFactory(namedListFactory);
        return true;
    }();
    (void)installed;
    // Qt keeps an interface once made, so the mark has to be there before the first query.
    list->setProperty(NAMED_LIST_PROPERTY, true);
}

}  // namespace ui
