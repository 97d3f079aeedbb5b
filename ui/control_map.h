#pragma once
// The main window's template: the 95 controls in template order (= creation order = tab order), each
// with its kind, rectangle in dialog units, template text and role. The window is built from this
// table and nothing else; accessibility descriptions are "<ID> <role>".
#include <cstddef>
#include <span>

namespace ui {

// Kinds carry the style facts that matter to behaviour or look.
enum class ControlKind {
    PushButton,
    DefaultPushButton,  // Enter outside a push button clicks it
    GroupBox,
    CheckBox,
    PushLikeCheckBox,  // a check box drawn as a push button that stays pressed while checked
    TextLeft,
    TextRight,
    Bitmap,          // takes the size of its image
    SortedComboBox,  // keeps its entries sorted as text
    ComboBox,        // editable drop-down; handlers act on list choices only
    EditField,       // text right-aligned
    Bar,             // smooth progress bar
};

struct ControlSpec {
    int id;
    ControlKind kind;
    int x, y, w, h;    // dialog units; for a combo box h is the height with its list open
    const char* text;  // template text (UTF-8), empty for none
    const char* role;  // what the control is for, as read by screen readers and UI automation
    int image;         // resource number of a bitmap control's image, 0 otherwise
};

inline constexpr int CONTROL_COUNT = 95;

// Template 102's window: size in dialog units and caption before the language texts replace it.
inline constexpr int DIALOG_WIDTH_DLU = 657;
inline constexpr int DIALOG_HEIGHT_DLU = 401;
inline constexpr const char* DIALOG_TEMPLATE_CAPTION = "Pelimorvant 3D Configuration";

// A line of text is one character height: 8 vertical dialog units. A text control with room for more
// than one line wraps its words onto the next lines, from its top (the dialog manager's static texts
// do); one line high, its text is centred on that line and cut where the control ends.
inline constexpr int TEXT_LINE_HEIGHT_DLU = 8;
bool wrapsLines(const ControlSpec& spec);

// The 95 controls in template order.
std::span<const ControlSpec> controlMap();
// The entry of a control ID; nullptr for an ID the window does not have.
const ControlSpec* findControl(int id);
// Whether a kind is a tab stop of the template (buttons, check boxes, combo boxes, edit fields).
bool isTabStop(ControlKind kind);

}  // namespace ui
