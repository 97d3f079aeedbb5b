#pragma once
// The main window's template: the 95 controls in template order (= creation order = tab order), each
// with its kind, rectangle in dialog units, template text and role. The window is built from this
// table and nothing else; accessibility descriptions are "<ID> <role>". Beside it, the access map: what a
// screen reader is told of a control beyond its own text.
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

// What a screen reader is told of a control beyond its own text (AT-SPI, Microsoft Active Accessibility,
// UI Automation): its name in the interface's language and the control that labels it on the window (its
// labelled-by relation). A name is an AccessText (texts.h) with the control's axis letter for "%1"; a
// live text's name has "%2" where the text goes, so that it is spoken whole ("X position 10.033 mm").
// SPOKEN_WITH_LABEL: the label's text, then the control's own ("State: OK"). Controls without an entry,
// and the push buttons of no axis (NO_ACCESS_NAME), which say what they do in their captions, are named
// by their own texts.
inline constexpr int NO_ACCESS_NAME = -1;
inline constexpr int SPOKEN_WITH_LABEL = -2;
struct AccessSpec {
    int id;
    int name;   // an AccessTextIndex, NO_ACCESS_NAME or SPOKEN_WITH_LABEL
    int axis;   // 0 to 2 for "%1", -1 for a control of no axis
    int label;  // the text control that labels it; 0 for none
};

std::span<const AccessSpec> accessMap();
// The entry of a control ID; nullptr for a control without one.
const AccessSpec* findAccess(int id);

}  // namespace ui
