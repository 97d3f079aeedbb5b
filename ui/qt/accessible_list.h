#pragma once
// A list (an editable combo box) of the window as screen readers meet it on Linux. Qt's own accessible
// combo box gives AT-SPI the current choice as the list's name ("COM3", "mm"), whatever name the list was
// given, and leaves the name to a label beside it; two Unit lists then both read "mm", and a list with no
// label says only what it holds. A list marked here is named by its accessible name, as every other
// control is, and its choice is its value; its parts stay as Qt's own: the drop-down list and the text
// field, which takes the focus.
class QComboBox;

namespace ui {

// Gives `list` the accessible interface above (from its next query on; call it before the list is
// shown).
void nameListByItsAccessibleName(QComboBox* list);

}  // namespace ui
