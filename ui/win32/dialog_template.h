#pragma once
// The Windows dialog templates of the main window (102) and the About box (100), made in memory from the
// one control map: the bytes of a DLGTEMPLATEEX with one DLGITEMTEMPLATEEX per control, as the dialog
// manager takes them (CreateDialogIndirectParam, DialogBoxIndirectParam). Plain C++ with no Windows
// header, so that the layout of the bytes is tested on every platform.
//
// The styles are the template's: one value per kind of control (ControlKind), the window's own style
// and extended style, and the font "MS Shell Dlg" at 8 points, with which the dialog manager turns the
// dialog units of the control map into pixels as it always has.
#include <cstdint>
#include <string>
#include <vector>

#include "ui/control_map.h"

namespace ui::win32 {

// The window classes of the template's controls: the predefined ones by their atom, the progress bar
// by its class name.
enum class ControlClass : std::uint16_t {
    Button = 0x0080,
    Edit = 0x0081,
    Static = 0x0082,
    ComboBox = 0x0085,
    Progress = 0,  // "msctls_progress32"
    ListView = 1,  // "SysListView32"
};
inline constexpr const char* PROGRESS_CLASS_NAME = "msctls_progress32";
inline constexpr const char* LIST_VIEW_CLASS_NAME = "SysListView32";

struct ControlStyle {
    ControlClass windowClass;
    std::uint32_t style;
};
// The class and style of a kind of control.
ControlStyle styleOf(ControlKind kind);

inline constexpr std::uint32_t MAIN_STYLE = 0x90CF0048;     // popup, visible, caption, system menu, thick
                                                            // frame, minimise and maximise boxes, font
inline constexpr std::uint32_t MAIN_EX_STYLE = 0x00040000;  // a task-bar button of its own
inline constexpr std::uint32_t ABOUT_STYLE = 0x80C800C8;    // popup, caption, system menu, modal frame, font
inline constexpr const char* DIALOG_FONT = "MS Shell Dlg";
inline constexpr int DIALOG_FONT_POINTS = 8;
// The smallest the main window's font becomes so that the window fits a small screen at a high DPI
// (1366 x 768 at 125 %): below it texts grow hard to read.
inline constexpr int MIN_DIALOG_FONT_POINTS = 6;
// The window's images (lamps, logo) are drawn for the dialog units of the 8-point font at 96 DPI: 4
// horizontal dialog units are 6 pixels. They are scaled with the dialog units the window has.
inline constexpr int IMAGE_BASE_UNIT_X_PX = 6;

// One control of a template.
struct TemplateItem {
    std::uint32_t style = 0;
    int x = 0, y = 0, w = 0, h = 0;  // dialog units
    std::int32_t id = 0;             // -1: none
    ControlClass windowClass = ControlClass::Static;
    std::string text;                // UTF-8; empty for none
    int resource = 0;                // instead of a text: a bitmap or icon resource by number
};

struct Template {
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    int w = 0, h = 0;  // dialog units; the window is placed at 0, 0 (centred by the dialog manager)
    std::string caption;
    int fontPoints = DIALOG_FONT_POINTS;
    std::vector<TemplateItem> items;
};

// Template 102 from the control map, in template order, and template 100.
Template mainTemplate();
Template aboutTemplate(const std::string& productLine, const std::string& secondLine);

// The history window: what it follows (the port with the firmware), the list of kept settings (time
// and changes), a line for an empty list, the notes of skipped files, Load (IDOK) and Close (IDCANCEL).
// Texts in the window's language.
namespace history_item {
inline constexpr std::int32_t UNIT = 101;
inline constexpr std::int32_t LIST = 102;
inline constexpr std::int32_t EMPTY = 103;
inline constexpr std::int32_t NOTES = 104;
}  // namespace history_item
struct HistoryTexts {
    std::string caption, unit, empty, load, close;
};
Template historyTemplate(const HistoryTexts& texts);

// A question over the main window: its icon (set when the window opens), the question, the button that
// acts (IDOK) and the one that cancels (IDCANCEL), which is the default push button: Enter, like Esc,
// does not act.
namespace question_item {
inline constexpr std::int32_t ICON = 101;
inline constexpr std::int32_t TEXT = 102;
}  // namespace question_item
struct QuestionTexts {
    std::string caption, text, act, cancel;
};
Template questionTemplate(const QuestionTexts& texts);

// The signal check window, modeless over the main window: the axes to check, Start, Stop and Save (the
// report), the state of the check, the plot (drawn by the window) and the summary. Texts in the window's
// language; it takes its size from the user as a main window does.
namespace signal_check_item {
inline constexpr std::int32_t AXES_LABEL = 200;
inline constexpr std::int32_t AXIS_BOX[3] = {201, 202, 203};
inline constexpr std::int32_t START = 210;
inline constexpr std::int32_t STOP = 211;
inline constexpr std::int32_t SAVE = 212;
inline constexpr std::int32_t STATUS = 220;
inline constexpr std::int32_t PLOT = 230;
inline constexpr std::int32_t SUMMARY = 240;
}  // namespace signal_check_item
struct SignalCheckTexts {
    std::string caption, axes, start, stop, save;
};
Template signalCheckTemplate(const SignalCheckTexts& texts);

// The bytes of a template, aligned as the dialog manager wants them (the buffer's start must be
// DWORD-aligned where it is used).
std::vector<std::uint8_t> templateBytes(const Template& t);
// The same bytes in a buffer of 32-bit words, aligned as the dialog manager wants its template.
std::vector<std::uint32_t> alignedTemplateBytes(const Template& t);

}  // namespace ui::win32
