#pragma once
// The interface texts by language, and the one-time choice of the language from the user's locale.
// Texts are UTF-8. This file needs no Qt, so the choice can be tested as a plain function.
#include <string>
#include <string_view>

namespace ui {

inline constexpr int UI_LANGUAGE_COUNT = 3;
enum UiLanguage : int { UI_LANG_ENGLISH = 0, UI_LANG_GERMAN = 1, UI_LANG_FRENCH = 2 };

// Indices into a row of UiText; callers pass them as constants.
enum UiTextIndex : int {
    TXT_SELECT_COM_PORT = 0,
    TXT_COM_PORT,
    TXT_OPERATION_MODE,
    TXT_STATE,
    TXT_ERROR,
    TXT_EXIT,
    TXT_TITLE,
    TXT_SELECT_PORT,
    TXT_DISCONNECT,
    TXT_CONNECTED,
    TXT_CONNECTION_ERROR,
    TXT_DEVICE_NOT_FOUND,
    TXT_CONNECTING,
    TXT_PORT_SELECTION_ERROR,
    TXT_STOP,
    TXT_DISCONNECTED,
    TXT_POSITIONS,
    TXT_CONFIGURATION,
    TXT_ACTIVE,
    TXT_TYPE,
    TXT_SIGNAL_PERIOD,
    TXT_COUNTING_DIRECTION,
    TXT_REVERSE,
    TXT_UNIT,
    TXT_MACHINE_ZERO_SETTINGS,
    TXT_MACHINE_ZERO,
    TXT_MACHINE_ZERO_OFFSET,
    TXT_GENERAL_SETTINGS,
    TXT_DECIMAL_PLACES,
    TXT_SEND_SETTINGS,
    TXT_SAVE_SETTINGS,
    TXT_NOT_USED,
    TXT_PER_INSTRUCTION,
    TXT_PER_REFERENCE_SWITCH,
    TXT_PER_REFERENCE_MARK,
    TXT_WAIT,
    TXT_AMPLITUDES,
};
inline constexpr int UI_TEXT_COUNT = 37;
static_assert(TXT_AMPLITUDES + 1 == UI_TEXT_COUNT);

// Row 0 English, row 1 German, row 2 the French slot, which shows the English texts.
extern const char* const UiText[UI_LANGUAGE_COUNT][UI_TEXT_COUNT];

// The machine-zero list is entries 31 to 34 of the current row; its position is originMode.
inline constexpr int MACHINE_ZERO_MODE_FIRST_TEXT = TXT_NOT_USED;

// The state text after the line has hung up (the adapter was unplugged). Kept apart from the table,
// whose 37 entries are fixed, in the same three rows.
extern const char* const ConnectionLostText[UI_LANGUAGE_COUNT];

// The port list's item tooltips (a port that is not free adds device::portStateText) and the state texts
// of a reconnection, beside the table in the same
// rows. "%1" stands for the value shown (a device path, a name, a COMn).
enum PortTextIndex {
    PORT_TIP_DEVICE,         // "Device: %1"
    PORT_TIP_MAKER,          // "Maker: %1"
    PORT_TIP_MODEL,          // "Model: %1"
    PORT_TIP_SERIAL,         // "Serial number: %1"
    STATE_WAITING_FOR_PORT,  // the state text while waiting for the lost port to come back
    STATE_RECONNECTED,       // the state text once connected to it again by itself
    PORT_TIP_NETWORK,        // "Network port: %1", the address of a port behind a serial device server
    // The state text's tooltip while waiting to reconnect: why the link was lost, and for a network port
    // when its server is tried next ("%1": seconds).
    RECONNECT_WHY_SERVER,
    RECONNECT_WHY_LINE,
    RECONNECT_NEXT_TRY,
    PORT_TEXT_COUNT,
};
extern const char* const PortText[UI_LANGUAGE_COUNT][PORT_TEXT_COUNT];

// The state text's tooltip while connected: the measured round trip to the device, "%1" standing for
// the milliseconds (written with a period, as every number). Beside the table too, in the same rows.
extern const char* const RoundTripText[UI_LANGUAGE_COUNT];

// The state text after Exit (or the close box) while the device is storing its settings: the window
// closes once the store is confirmed. Beside the table, in the same rows.
extern const char* const FinishingSaveText[UI_LANGUAGE_COUNT];

// Closing the window with work of the user's not done: the state text while a Send is carried out
// before the window closes (a Save's is FinishingSaveText), the question before changes the device does
// not hold are thrown away, and the question when the window is closed again while a Send or Save is
// being finished. Beside the table, in the same rows.
enum CloseTextIndex : int {
    CLOSE_FINISHING_SEND,
    CLOSE_DISCARD_QUESTION,
    CLOSE_DISCARD,  // its buttons
    CLOSE_CANCEL,
    CLOSE_ANYWAY_QUESTION,
    CLOSE_ANYWAY,  // its buttons
    CLOSE_KEEP_WAITING,
    CLOSE_TEXT_COUNT,
};
extern const char* const CloseText[UI_LANGUAGE_COUNT][CLOSE_TEXT_COUNT];
// A period or offset field whose text is no number, at Send or Save: the device keeps its value, the
// field shows it again, marked with FIELD_REFUSED_TIP, and one notice beside the window names every such
// field: FIELD_REFUSED_NOTICE, then one FIELD_REFUSED_LINE for each. Beside the table, in the same rows.
enum FieldTextIndex {
    FIELD_REFUSED_TIP,     // %1 the text typed, %2 the device's value as the field shows it
    FIELD_REFUSED_NOTICE,  // the notice's head
    FIELD_REFUSED_LINE,    // %1 the field's label, %2 its axis, %3 the text typed
    FIELD_TEXT_COUNT,
};
extern const char* const FieldText[UI_LANGUAGE_COUNT][FIELD_TEXT_COUNT];

// What a screen reader is told of the window's controls beyond their own texts (AT-SPI through Qt, Microsoft
// Active Accessibility and UI Automation on Windows): each input's name, with its axis letter for "%1"; the
// live texts spoken whole, "%1" the axis and "%2" what the text shows; the description of a field a loaded
// file changes; the history window's list and notes. Beside the table, in the same rows.
enum AccessTextIndex : int {
    ACC_PORT_LIST,
    ACC_ZERO_AXIS,
    ACC_ENCODER_TYPE,
    ACC_SIGNAL_PERIOD,
    ACC_REVERSE,
    ACC_UNIT,
    ACC_AXIS_IN_USE,
    ACC_MACHINE_ZERO,
    ACC_MACHINE_ZERO_OFFSET,
    ACC_DECIMAL_PLACES,
    ACC_SHOW_AMPLITUDE,
    ACC_AMPLITUDE_BAR,
    ACC_POSITION,             // "%1 position %2": %2 the position with its unit
    ACC_AMPLITUDE,            // "%1 amplitude %2": %2 the percentage
    ACC_REFERENCE_FOUND,      // a reference lamp lit
    ACC_REFERENCE_NOT_FOUND,  // and dark
    ACC_CHANGES,              // a field a loaded file changes: %1 the device's value, %2 the file's
    ACC_HISTORY_LIST,
    ACC_HISTORY_NOTES,
    ACC_LOGO,
    ACC_TEXT_COUNT,
};
extern const char* const AccessText[UI_LANGUAGE_COUNT][ACC_TEXT_COUNT];

// A text of the tables with its placeholder "%1" replaced by `argument`.
std::string withArgument(std::string_view text, std::string_view argument);

// The language for a locale name as setlocale reports it. German when the name contains "German"
// (case-sensitive) or its language part is "de"; row 2 when it contains "French" or its language part
// is "fr"; English for everything else, a null or empty name included. The language part is what comes
// before the first '_', '.' or '@' ("de_AT.UTF-8" -> "de"); of a composite name
// ("LC_CTYPE=...;LC_MESSAGES=...;...") the LC_MESSAGES entry counts, since it names the language
// the user wants to read.
int languageForLocaleName(const char* name);

// Switches every locale category to the user's default, takes the language from the name that the
// switch reports, then puts the numeric category back to "C" so that every number is written and read
// with a period. The language is chosen once per process: later calls return the first choice (and
// only fix the numeric category again).
// Call it after the QApplication exists, since its constructor switches the process locale again.
int selectUiLanguage();

// The language chosen by selectUiLanguage; UI_LANG_ENGLISH before it has run.
int uiLanguage();

// The program's version as the About box shows it: 1.0.3 is "1.03".
std::string productVersionText();

}  // namespace ui
