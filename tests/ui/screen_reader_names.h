/*
 * Pairs the control id of each input with the exact wording expected for it in both languages and
 * with the id of its visible label. The rows are constants built from the ids in ui/control_ids.h,
 * so a renumbered id carries over by itself, while a changed wording has to be edited here by
 * hand. Inputs that exist per axis take three neighbouring rows, index 0, 1 and 2 of their id
 * arrays for X, Y and Z.
 */
#pragma once
// What a screen reader is told of each input of the main window (every tab stop, in tab order): its name
// in English and in German, and the label that names it on the window (0 for none). The accessibility
// tests of both windows check against this table; it is written out, not made from the program's tables.
#include "ui/control_ids.h"

namespace window_test {

// Filled by position in the rows below, so the field order matters: swapping the two names, or the
// id and the label, would still compile.
struct SpokenInput {
    int id;
    // Points to a string literal, so nothing has to be freed.
    const char* english;
    const char* german;
    // The buttons, the port list and the axis-in-use boxes carry 0; the other inputs name a label
    // control.
    int label;
};

// The order of the rows is part of what is expected: a new input belongs at its place in the tab
// order, not at the end.
inline constexpr SpokenInput SPOKEN_INPUTS[] = {
    {ui::id::EXIT, "Exit", "Ende", 0},
    {ui::id::PORT_LIST, "COM port", "COM-Schnittstelle", 0},
    {ui::id::DISCONNECT, "Disconnect", "Trennen", 0},
    {ui::id::ZERO_BUTTON[0], "Zero axis X", "Achse X nullen", 0},
    {ui::id::ZERO_BUTTON[1], "Zero axis Y", "Achse Y nullen", 0},
    {ui::id::ZERO_BUTTON[2], "Zero axis Z", "Achse Z nullen", 0},
    {ui::id::TYPE_COMBO[0], "Encoder type X", "Encodertyp X", ui::id::TYPE_LABEL[0]},
    {ui::id::TYPE_COMBO[1], "Encoder type Y", "Encodertyp Y", ui::id::TYPE_LABEL[1]},
    {ui::id::TYPE_COMBO[2], "Encoder type Z", "Encodertyp Z", ui::id::TYPE_LABEL[2]},
    {ui::id::PERIOD_EDIT[0], "Signal period X", "Signalperiode X", ui::id::PERIOD_LABEL[0]},
    {ui::id::PERIOD_EDIT[1], "Signal period Y", "Signalperiode Y", ui::id::PERIOD_LABEL[1]},
    {ui::id::PERIOD_EDIT[2], "Signal period Z", "Signalperiode Z", ui::id::PERIOD_LABEL[2]},
    {ui::id::REVERSE_CHECK[0], "Counting direction X reverse", "Zählrichtung X umgekehrt",
     ui::id::DIRECTION_LABEL[0]},
    {ui::id::REVERSE_CHECK[1], "Counting direction Y reverse", "Zählrichtung Y umgekehrt",
     ui::id::DIRECTION_LABEL[1]},
    {ui::id::REVERSE_CHECK[2], "Counting direction Z reverse", "Zählrichtung Z umgekehrt",
     ui::id::DIRECTION_LABEL[2]},
    {ui::id::UNIT_COMBO[0], "Unit X", "Maßeinheit X", ui::id::UNIT_LABEL[0]},
    {ui::id::UNIT_COMBO[1], "Unit Y", "Maßeinheit Y", ui::id::UNIT_LABEL[1]},
    {ui::id::UNIT_COMBO[2], "Unit Z", "Maßeinheit Z", ui::id::UNIT_LABEL[2]},
    {ui::id::SAVE_SETTINGS, "Save Settings", "Einstellungen speichern", 0},
    {ui::id::SEND_SETTINGS, "Send Settings", "Einstellungen übertragen", 0},
    {ui::id::ACTIVE_CHECK[0], "X axis in use", "Achse X in Verwendung", 0},
    {ui::id::ACTIVE_CHECK[1], "Y axis in use", "Achse Y in Verwendung", 0},
    {ui::id::ACTIVE_CHECK[2], "Z axis in use", "Achse Z in Verwendung", 0},
    {ui::id::ZERO_MODE_COMBO[0], "Machine zero X", "Maschinennullpunkt X", ui::id::ZERO_MODE_LABEL[0]},
    {ui::id::ZERO_MODE_COMBO[1], "Machine zero Y", "Maschinennullpunkt Y", ui::id::ZERO_MODE_LABEL[1]},
    {ui::id::ZERO_MODE_COMBO[2], "Machine zero Z", "Maschinennullpunkt Z", ui::id::ZERO_MODE_LABEL[2]},
    {ui::id::OFFSET_EDIT[0], "Machine zero offset X", "Nullpunktverschiebung X", ui::id::OFFSET_LABEL[0]},
    {ui::id::OFFSET_EDIT[1], "Machine zero offset Y", "Nullpunktverschiebung Y", ui::id::OFFSET_LABEL[1]},
    {ui::id::OFFSET_EDIT[2], "Machine zero offset Z", "Nullpunktverschiebung Z", ui::id::OFFSET_LABEL[2]},
    {ui::id::DECIMALS_COMBO, "Decimal places", "Dezimalstellen", ui::id::DECIMALS_LABEL},
    {ui::id::AMP_CHECK[0], "Show amplitude X", "Amplitude X anzeigen", ui::id::AMP_LABEL[0]},
    {ui::id::AMP_CHECK[1], "Show amplitude Y", "Amplitude Y anzeigen", ui::id::AMP_LABEL[1]},
    {ui::id::AMP_CHECK[2], "Show amplitude Z", "Amplitude Z anzeigen", ui::id::AMP_LABEL[2]},
};

}  // namespace window_test
