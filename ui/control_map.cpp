/*
 * Holds the main window's layout and its accessibility data as two constant tables keyed by the
 * same control IDs, and answers lookups in them. The first table gives each control its kind,
 * rectangle, text and role; the second adds a spoken name, an axis and a labelling control for
 * some of the same IDs. Whole tables go out as spans and single rows as pointers, so callers read
 * the tables themselves, not copies. Two predicates derive line wrapping and keyboard reach from a
 * control's kind and height. Nothing here changes at run time, so the functions may be called in
 * any order.
 */
#include "ui/control_map.h"

#include "ui/control_ids.h"
#include "ui/resources_ids.h"
#include "ui/texts.h"

namespace ui {

namespace {

using K = ControlKind;
using namespace id;

// Row order is behaviour, not just layout: moving a row changes the creation order and the tab
// order with it. The explicit size makes a 96th row a compile error, but a missing row is not one:
// the last element would be zero-filled, with ID 0, kind PushButton and null text and role. So
// change CONTROL_COUNT together with the rows. Rectangles are fitted to their neighbours: the
// state text starts at y 45 and is 16 high, so it ends at 61, exactly where the firmware row
// begins. Making it taller would overlap that row.
constexpr ControlSpec CONTROLS[CONTROL_COUNT] = {
    // #1 to #15: port area, positions area, Disconnect, the logo.
    {EXIT, K::DefaultPushButton, 586, 372, 48, 16, "Exit", "end the program", 0},
    {STATE_LABEL, K::TextLeft, 18, 45, 27, 8, "State:", "label of the state text", 0},
    {PORT_LIST, K::SortedComboBox, 18, 24, 67, 72, "", "list of usable COM ports; choosing one connects", 0},
    // Two lines high, into the free room above the firmware row: the longest state text ("Connection
    // lost! Waiting for COM40 to return...", and longer in German) needs the second line.
    {STATE_TEXT, K::TextLeft, 47, 45, 131, 16, "",
     "state text: connection progress and result, device error state", 0},
    {FIRMWARE_TEXT, K::TextLeft, 54, 61, 156, 8, "", "firmware text: the device's version reply", 0},
    {POSITIONS_GROUP, K::GroupBox, 234, 12, 188, 67, "Positions", "frame of the positions area", 0},
    {POS_LABEL[0], K::TextLeft, 256, 26, 8, 8, "X:", "axis label X", 0},
    {POS_LABEL[1], K::TextLeft, 256, 44, 8, 8, "Y:", "axis label Y", 0},
    {POS_LABEL[2], K::TextLeft, 256, 62, 8, 8, "Z:", "axis label Z", 0},
    {POS_TEXT[0], K::TextRight, 267, 26, 69, 8, "Wait...", "position text X", 0},
    {POS_TEXT[1], K::TextRight, 267, 44, 69, 8, "Wait...", "position text Y", 0},
    {POS_TEXT[2], K::TextRight, 267, 62, 69, 8, "Wait...", "position text Z", 0},
    {DISCONNECT, K::PushButton, 90, 24, 51, 12, "Disconnect", "ends the connection to the device", 0},
    {PORT_GROUP, K::GroupBox, 12, 12, 201, 67, "Select COM port", "frame of the COM port area", 0},
    {LOGO, K::Bitmap, 498, 315, 133, 47, "", "logo", BITMAP_LOGO},
    // #16 to #22: zero buttons, the configuration frame, the encoder panels' frames.
    {ZERO_BUTTON[0], K::PushButton, 372, 24, 36, 12, "Xo", "zero axis X", 0},
    {ZERO_BUTTON[1], K::PushButton, 372, 42, 36, 12, "Yo", "zero axis Y", 0},
    {ZERO_BUTTON[2], K::PushButton, 372, 60, 36, 12, "Zo", "zero axis Z", 0},
    {CONFIG_GROUP, K::GroupBox, 12, 84, 632, 311, "Configuration",
     "frame of the whole lower part, buttons included", 0},
    {ENCODER_GROUP[0], K::GroupBox, 26, 96, 187, 210, "Encoder X", "frame of the encoder panel X", 0},
    {ENCODER_GROUP[1], K::GroupBox, 234, 96, 187, 210, "Encoder Y", "frame of the encoder panel Y", 0},
    {ENCODER_GROUP[2], K::GroupBox, 444, 96, 187, 210, "Encoder Z", "frame of the encoder panel Z", 0},
    // #23 to #49: type, signal period, direction and unit of the three panels.
    {TYPE_COMBO[0], K::ComboBox, 36, 138, 71, 63, "", "encoder type X", 0},
    {TYPE_COMBO[1], K::ComboBox, 246, 138, 71, 61, "", "encoder type Y", 0},
    {TYPE_COMBO[2], K::ComboBox, 456, 138, 71, 61, "", "encoder type Z", 0},
    {PERIOD_EDIT[0], K::EditField, 36, 168, 72, 12, "", "signal period X in mm", 0},
    {PERIOD_EDIT[1], K::EditField, 246, 168, 72, 12, "", "signal period Y in mm", 0},
    {PERIOD_EDIT[2], K::EditField, 456, 168, 72, 12, "", "signal period Z in mm", 0},
    {PERIOD_LABEL[0], K::TextLeft, 36, 156, 108, 8, "Signal Period:", "label of the signal period X", 0},
    {PERIOD_LABEL[1], K::TextLeft, 246, 156, 108, 8, "Signal Period:", "label of the signal period Y", 0},
    {PERIOD_LABEL[2], K::TextLeft, 456, 156, 108, 8, "Signal Period:", "label of the signal period Z", 0},
    {REVERSE_CHECK[0], K::CheckBox, 102, 192, 60, 13, "Reverse", "counting direction X reversed", 0},
    {REVERSE_CHECK[1], K::CheckBox, 312, 192, 60, 13, "Reverse", "counting direction Y reversed", 0},
    {REVERSE_CHECK[2], K::CheckBox, 522, 192, 60, 13, "Reverse", "counting direction Z reversed", 0},
    {TYPE_LABEL[0], K::TextLeft, 114, 140, 18, 8, "Type", "label of the encoder type X", 0},
    {TYPE_LABEL[1], K::TextLeft, 324, 140, 18, 8, "Type", "label of the encoder type Y", 0},
    {TYPE_LABEL[2], K::TextLeft, 534, 140, 18, 8, "Type", "label of the encoder type Z", 0},
    {PERIOD_UNIT[0], K::TextLeft, 114, 170, 12, 8, "mm", "unit of the signal period X", 0},
    {PERIOD_UNIT[1], K::TextLeft, 324, 170, 12, 8, "mm", "unit of the signal period Y", 0},
    {PERIOD_UNIT[2], K::TextLeft, 534, 170, 12, 8, "mm", "unit of the signal period Z", 0},
    {DIRECTION_LABEL[0], K::TextLeft, 36, 194, 66, 8,
     "Counting Direction:", "label of the counting direction X", 0},
    {DIRECTION_LABEL[1], K::TextLeft, 246, 194, 66, 8,
     "Counting Direction:", "label of the counting direction Y", 0},
    {DIRECTION_LABEL[2], K::TextLeft, 456, 194, 66, 8,
     "Counting Direction:", "label of the counting direction Z", 0},
    {UNIT_COMBO[0], K::ComboBox, 84, 216, 51, 64, "", "unit of the positions X", 0},
    {UNIT_COMBO[1], K::ComboBox, 294, 216, 51, 81, "", "unit of the positions Y", 0},
    {UNIT_COMBO[2], K::ComboBox, 504, 216, 51, 75, "", "unit of the positions Z", 0},
    {UNIT_LABEL[0], K::TextLeft, 36, 218, 42, 8, "Unit:", "label of the unit X", 0},
    {UNIT_LABEL[1], K::TextLeft, 246, 218, 42, 8, "Unit:", "label of the unit Y", 0},
    {UNIT_LABEL[2], K::TextLeft, 456, 218, 42, 8, "Unit:", "label of the unit Z", 0},
    // #50 to #55: general settings frame, Save and Send, the Active boxes.
    {GENERAL_GROUP, K::GroupBox, 26, 312, 187, 42, "General Settings", "frame of the decimal-places setting",
     0},
    {SAVE_SETTINGS, K::PushButton, 126, 372, 88, 16, "Save Settings",
     "send the settings and have the device store them", 0},
    {SEND_SETTINGS, K::PushButton, 24, 372, 88, 16, "Send Settings", "send the settings to the device", 0},
    {ACTIVE_CHECK[0], K::PushLikeCheckBox, 36, 114, 72, 13, "Active", "axis X in use", 0},
    {ACTIVE_CHECK[1], K::PushLikeCheckBox, 246, 114, 72, 13, "Active", "axis Y in use", 0},
    {ACTIVE_CHECK[2], K::PushLikeCheckBox, 456, 114, 72, 13, "Active", "axis Z in use", 0},
    // #56 to #73: the machine-zero settings of the three panels.
    {ZERO_MODE_COMBO[0], K::ComboBox, 120, 258, 78, 53, "", "machine-zero mode X", 0},
    {ZERO_MODE_COMBO[1], K::ComboBox, 330, 258, 78, 64, "", "machine-zero mode Y", 0},
    {ZERO_MODE_COMBO[2], K::ComboBox, 540, 258, 78, 67, "", "machine-zero mode Z", 0},
    {ZERO_MODE_LABEL[0], K::TextLeft, 42, 259, 78, 8, "Machine Zero:", "label of the machine-zero mode X", 0},
    {ZERO_MODE_LABEL[1], K::TextLeft, 252, 260, 78, 8, "Machine Zero:", "label of the machine-zero mode Y",
     0},
    {ZERO_MODE_LABEL[2], K::TextLeft, 462, 260, 78, 8, "Machine Zero:", "label of the machine-zero mode Z",
     0},
    {OFFSET_EDIT[0], K::EditField, 120, 282, 60, 14, "", "machine-zero offset X in mm", 0},
    {OFFSET_EDIT[1], K::EditField, 330, 282, 60, 14, "", "machine-zero offset Y in mm", 0},
    {OFFSET_EDIT[2], K::EditField, 540, 282, 60, 14, "", "machine-zero offset Z in mm", 0},
    {OFFSET_LABEL[0], K::TextLeft, 42, 283, 78, 8,
     "Machine Zero Offset:", "label of the machine-zero offset X", 0},
    {OFFSET_LABEL[1], K::TextLeft, 252, 284, 78, 8,
     "Machine Zero Offset:", "label of the machine-zero offset Y", 0},
    {OFFSET_LABEL[2], K::TextLeft, 462, 284, 78, 8,
     "Machine Zero Offset:", "label of the machine-zero offset Z", 0},
    {ZERO_GROUP[0], K::GroupBox, 36, 240, 168, 60, "Machine Zero Settings",
     "frame of the machine-zero settings X", 0},
    {ZERO_GROUP[1], K::GroupBox, 246, 240, 168, 60, "Machine Zero Settings",
     "frame of the machine-zero settings Y", 0},
    {ZERO_GROUP[2], K::GroupBox, 456, 240, 168, 60, "Machine Zero Settings",
     "frame of the machine-zero settings Z", 0},
    {OFFSET_UNIT[0], K::TextLeft, 186, 283, 12, 8, "mm", "unit of the machine-zero offset X", 0},
    {OFFSET_UNIT[1], K::TextLeft, 396, 284, 12, 8, "mm", "unit of the machine-zero offset Y", 0},
    {OFFSET_UNIT[2], K::TextLeft, 606, 284, 12, 8, "mm", "unit of the machine-zero offset Z", 0},
    // #74 to #95: decimal places, position units, lamps, amplitudes, the firmware label.
    {DECIMALS_COMBO, K::ComboBox, 96, 330, 51, 85, "", "number of decimal places, one for all axes", 0},
    {DECIMALS_LABEL, K::TextLeft, 36, 332, 54, 8, "Decimal Places:", "label of the number of decimal places",
     0},
    {POS_UNIT_TEXT[0], K::TextRight, 340, 26, 18, 8, "", "unit text of position X", 0},
    {POS_UNIT_TEXT[1], K::TextRight, 340, 44, 18, 8, "", "unit text of position Y", 0},
    {POS_UNIT_TEXT[2], K::TextRight, 340, 62, 18, 8, "", "unit text of position Z", 0},
    {LAMP[0], K::Bitmap, 239, 25, 11, 10, "", "reference lamp X", BITMAP_LAMP_OFF},
    {LAMP[1], K::Bitmap, 239, 43, 11, 10, "", "reference lamp Y", BITMAP_LAMP_OFF},
    {LAMP[2], K::Bitmap, 239, 61, 11, 10, "", "reference lamp Z", BITMAP_LAMP_OFF},
    {AMP_BAR[0], K::Bar, 512, 24, 78, 10, "", "amplitude bar X", 0},
    {AMP_BAR[1], K::Bar, 512, 43, 78, 10, "", "amplitude bar Y", 0},
    {AMP_BAR[2], K::Bar, 512, 61, 78, 10, "", "amplitude bar Z", 0},
    {AMPLITUDES_GROUP, K::GroupBox, 444, 12, 188, 67, "Amplitudes", "frame of the amplitudes area", 0},
    {AMP_LABEL[0], K::TextLeft, 465, 25, 8, 8, "X:", "amplitude label X", 0},
    {AMP_LABEL[1], K::TextLeft, 465, 44, 8, 8, "Y:", "amplitude label Y", 0},
    {AMP_LABEL[2], K::TextLeft, 465, 62, 8, 8, "Z:", "amplitude label Z", 0},
    {AMP_TEXT[0], K::TextRight, 480, 26, 21, 8, "0 %", "amplitude text X (percent)", 0},
    {AMP_TEXT[1], K::TextRight, 480, 44, 21, 8, "0 %", "amplitude text Y (percent)", 0},
    {AMP_TEXT[2], K::TextRight, 480, 62, 21, 8, "0 %", "amplitude text Z (percent)", 0},
    {AMP_CHECK[0], K::CheckBox, 450, 26, 8, 8, "", "amplitude display of X on or off", 0},
    {AMP_CHECK[1], K::CheckBox, 450, 44, 8, 8, "", "amplitude display of Y on or off", 0},
    {AMP_CHECK[2], K::CheckBox, 450, 63, 8, 8, "", "amplitude display of Z on or off", 0},
    {FIRMWARE_LABEL, K::TextLeft, 18, 61, 36, 8, "Firmware:", "label of the firmware text", 0},
};

// The axis number is an index from 0, so 0 already means X and cannot stand for "no axis"; hence
// -1. The per-axis rows below fill it in themselves: the second row made for TYPE_COMBO is
// {TYPE_COMBO[1], ACC_ENCODER_TYPE, 1, TYPE_LABEL[1]}, the Y panel's list with its own label. For
// a label the "none" value is 0, because that field holds a control ID.
constexpr int NO_AXIS = -1;

// One row for the control of each axis.
// clang-format off
#define PELI_PER_AXIS(control, name, label) \
    {control[0], name, 0, label[0]}, {control[1], name, 1, label[1]}, {control[2], name, 2, label[2]}
// clang-format on
constexpr int NO_LABEL[3] = {0, 0, 0};

// The 33 inputs (every tab stop) in tab order, then the texts, the logo, the lamps and the bars.
constexpr AccessSpec ACCESS[] = {
    {EXIT, NO_ACCESS_NAME, NO_AXIS, 0},
    {PORT_LIST, ACC_PORT_LIST, NO_AXIS, 0},
    {DISCONNECT, NO_ACCESS_NAME, NO_AXIS, 0},
    PELI_PER_AXIS(ZERO_BUTTON, ACC_ZERO_AXIS, NO_LABEL),
    PELI_PER_AXIS(TYPE_COMBO, ACC_ENCODER_TYPE, TYPE_LABEL),
    PELI_PER_AXIS(PERIOD_EDIT, ACC_SIGNAL_PERIOD, PERIOD_LABEL),
    PELI_PER_AXIS(REVERSE_CHECK, ACC_REVERSE, DIRECTION_LABEL),
    PELI_PER_AXIS(UNIT_COMBO, ACC_UNIT, UNIT_LABEL),
    {SAVE_SETTINGS, NO_ACCESS_NAME, NO_AXIS, 0},
    {SEND_SETTINGS, NO_ACCESS_NAME, NO_AXIS, 0},
    PELI_PER_AXIS(ACTIVE_CHECK, ACC_AXIS_IN_USE, NO_LABEL),
    PELI_PER_AXIS(ZERO_MODE_COMBO, ACC_MACHINE_ZERO, ZERO_MODE_LABEL),
    PELI_PER_AXIS(OFFSET_EDIT, ACC_MACHINE_ZERO_OFFSET, OFFSET_LABEL),
    {DECIMALS_COMBO, ACC_DECIMAL_PLACES, NO_AXIS, DECIMALS_LABEL},
    PELI_PER_AXIS(AMP_CHECK, ACC_SHOW_AMPLITUDE, AMP_LABEL),
    {STATE_TEXT, SPOKEN_WITH_LABEL, NO_AXIS, STATE_LABEL},
    {FIRMWARE_TEXT, SPOKEN_WITH_LABEL, NO_AXIS, FIRMWARE_LABEL},
    {LOGO, ACC_LOGO, NO_AXIS, 0},
    PELI_PER_AXIS(POS_TEXT, ACC_POSITION, POS_LABEL),
    PELI_PER_AXIS(LAMP, ACC_REFERENCE_NOT_FOUND, NO_LABEL),  // dark until the first tick
    PELI_PER_AXIS(AMP_BAR, ACC_AMPLITUDE_BAR, NO_LABEL),
    PELI_PER_AXIS(AMP_TEXT, ACC_AMPLITUDE, NO_LABEL),
};

#undef PELI_PER_AXIS

}  // namespace

// The rows in the order the window is to be created in; a caller that sorts or filters them before
// creating controls loses the tab order.
std::span<const ControlSpec> controlMap() {
    // The span takes its length from the array, 95, and stays valid for the whole run because the
    // array is static.
    return CONTROLS;
}

// Looks an ID up by walking the table from the start, at most 95 comparisons, which needs no index
// to be kept in step with the rows. If two rows shared an ID, the first would win and the second
// could not be reached through this function, so IDs must stay unique. ownDescription builds "<ID>
// <role>" from the row found here.
const ControlSpec* findControl(int controlId) {
    for (const ControlSpec& spec : CONTROLS) {
        if (spec.id == controlId) {
            // The loop variable is a reference, so this is the address of the table's own row and
            // outlives the call; with a copy in the loop it would dangle.
            return &spec;
        }
    }
    // An unknown ID is an ordinary answer here, not a misuse that stops the program; callers must
    // test for it, as ownDescription does when it gives an empty string.
    return nullptr;
}

// Holds fewer rows than the control map: the inputs come first in tab order, then the texts, logo,
// lamps and bars that need a spoken name. Positions in the two tables therefore do not match, and
// rows must be paired by ID, never by index.
std::span<const AccessSpec> accessMap() {
    return ACCESS;
}

// Same walk as findControl, over the access rows. A control can be in the window and still have no
// row here, as the group boxes and the unit labels beside the fields do.
const AccessSpec* findAccess(int controlId) {
    for (const AccessSpec& spec : ACCESS) {
        if (spec.id == controlId) {
            return &spec;
        }
    }
    // Null therefore does not mean that the ID is unknown; it means that the control is named by
    // its own text, the same outcome as a row with NO_ACCESS_NAME, such as Disconnect's.
    return nullptr;
}

// Decides from the template height alone, not from the text shown at the moment, so a control's
// answer stays the same whatever is written into it.
bool wrapsLines(const ControlSpec& spec) {
    // Two full lines are needed: 2 * 8 = 16 units. The state text, 16 high, wraps; the firmware
    // text, 8 high, does not, and a height of 15 would not either. The kind is tested too because
    // other controls are tall for other reasons: Exit is also 16 high, and a combo box's height
    // includes its open list.
    return (spec.kind == K::TextLeft || spec.kind == K::TextRight) && spec.h >= 2 * TEXT_LINE_HEIGHT_DLU;
}

// Applied to the control map, this picks out the 33 inputs that open the access map, in the same
// order. An input added to the one table needs its row in the other to keep that true.
bool isTabStop(ControlKind kind) {
    switch (kind) {
        case K::PushButton:
        case K::DefaultPushButton:
        case K::CheckBox:
        case K::PushLikeCheckBox:
        case K::SortedComboBox:
        case K::ComboBox:
        case K::EditField:
            return true;
        default:
            // Frames, static texts, bitmaps and bars end up here. So does a kind newly added to
            // ControlKind, without a compile error: if the user is to reach it by keyboard, it
            // needs a case above.
            return false;
    }
}

}  // namespace ui
