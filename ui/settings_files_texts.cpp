/*
 * Holds the texts of the settings files and their history as one constant table, indexed first by
 * interface language and then by text number. The rows are English, German and English again, so
 * the third language shows the same words as the first. Nothing here runs or fills in values: the
 * texts are handed out with their %1, %2 and %3 still in place.
 */
#include "ui/settings_files_texts.h"

namespace ui {

namespace {

// The English row is a macro because an array initializer cannot name another row, and this one is
// needed twice; an edit here changes both languages. Literals with no comma between them join into
// one text, so "sent all the " and "same)" are the end of a single entry. A comma lost between two
// entries would join them too, move each later text down by one and leave the last one null, and
// the compiler would accept it.
#define PELI_SETTINGS_FILES_ENGLISH_ROW                                                                      \
    "Save settings to file...", "Load settings from file...", "Settings history...", "Settings files",       \
        "All files", "The device's settings were saved to %1.", "The settings were not saved to %1",         \
        "%1 was not loaded; nothing has changed",                                                            \
        "The settings the device held before were not kept in the history (the settings are sent all the "   \
        "same)",                                                                                             \
        "the connection to the device ended", "the device did not report every setting",                     \
        "the device reports values that a settings file could not restore",                                  \
        "%1 was made with the firmware \"%2\"; the device reports \"%3\". Check the values before you send " \
        "them.",                                                                                             \
        "On the device: %1", "on", "off", "Settings history",                                                \
        "Kept for the port %2 with the firmware \"%1\", whichever unit was connected to it (the device has " \
        "no serial number)",                                                                                 \
        "Kept", "Changed at this step", "nothing", "No settings have been kept for this port yet.",          \
        "%1 file(s) skipped:", "Load into the panel", "Close",                                               \
        "these settings were not made here: another unit, or changed elsewhere",                             \
        "The panel holds settings kept in this port's history, but the device does not hold the settings "   \
        "that followed them there: it may be another unit, or its settings were changed elsewhere. Send "    \
        "them to this device all the same?",                                                                 \
        "Send all the same", "Cancel",                                                                       \
        "What the device holds now was not noted in the history; the next connection cannot tell whether "   \
        "it is still this unit"

}  // namespace

// Position is the only link between a text and its number, so a new text goes to the same place in
// the macro and in the German row. The placeholders count by value, not by place in the sentence:
// in the history heading %1 is the firmware and %2 the port, though the port is named first, so
// "1.2" and "COM3" belong in %1 and %2. A translation may move them but must keep their numbers. A
// language added to the count without a row here would have null texts.
const char* const SettingsFilesText[UI_LANGUAGE_COUNT][SETTINGS_FILES_TEXT_COUNT] = {
    {PELI_SETTINGS_FILES_ENGLISH_ROW},
    {
        "Einstellungen in Datei speichern...",
        "Einstellungen aus Datei laden...",
        "Verlauf der Einstellungen...",
        "Einstellungsdateien",
        "Alle Dateien",
        "Die Einstellungen des Geräts wurden in %1 gespeichert.",
        "Die Einstellungen wurden nicht in %1 gespeichert",
        "%1 wurde nicht geladen; nichts wurde geändert",
        "Die bisherigen Einstellungen des Geräts wurden nicht im Verlauf gespeichert (die Einstellungen "
        "werden trotzdem übertragen)",
        "die Verbindung zum Gerät wurde beendet",
        "das Gerät hat nicht alle Einstellungen gemeldet",
        "das Gerät meldet Werte, die eine Einstellungsdatei nicht wiederherstellen könnte",
        "%1 wurde mit der Firmware „%2“ erstellt; das Gerät meldet „%3“. Prüfen Sie die Werte, bevor Sie sie "
        "übertragen.",
        "Im Gerät: %1",
        "ein",
        "aus",
        "Verlauf der Einstellungen",
        "Gespeichert für den Anschluss %2 mit der Firmware „%1“, gleich welches Gerät dort angeschlossen war "
        "(das Gerät hat keine Seriennummer)",
        "Gespeichert",
        "Bei diesem Schritt geändert",
        "nichts",
        "Für diesen Anschluss wurden noch keine Einstellungen gespeichert.",
        "%1 Datei(en) übersprungen:",
        "In die Einstellungen laden",
        "Schließen",
        "diese Einstellungen wurden nicht hier vorgenommen: ein anderes Gerät, oder anderswo geändert",
        "Die Einstellungen im Fenster stammen aus dem Verlauf dieses Anschlusses, aber das Gerät hat nicht "
        "die Einstellungen, die darauf folgten: vielleicht ist es ein anderes Gerät, oder seine "
        "Einstellungen wurden anderswo geändert. Trotzdem an dieses Gerät übertragen?",
        "Trotzdem übertragen",
        "Abbrechen",
        "Was das Gerät jetzt enthält, wurde nicht im Verlauf vermerkt; beim nächsten Verbinden lässt sich "
        "nicht erkennen, ob es noch dasselbe Gerät ist",
    },
    {PELI_SETTINGS_FILES_ENGLISH_ROW},
};

#undef PELI_SETTINGS_FILES_ENGLISH_ROW

}  // namespace ui
