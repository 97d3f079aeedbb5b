#include "ui/settings_files_texts.h"

namespace ui {

namespace {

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
        "On the device: %1", "on", "off", "Settings history", "%1 on %2", "Kept", "Changed at this step",    \
        "nothing", "No settings have been kept for this unit yet.",                                          \
        "%1 file(s) skipped:", "Load into the panel", "Close"

}  // namespace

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
        "%1 an %2",
        "Gespeichert",
        "Bei diesem Schritt geändert",
        "nichts",
        "Für dieses Gerät wurden noch keine Einstellungen gespeichert.",
        "%1 Datei(en) übersprungen:",
        "In die Einstellungen laden",
        "Schließen",
    },
    {PELI_SETTINGS_FILES_ENGLISH_ROW},
};

#undef PELI_SETTINGS_FILES_ENGLISH_ROW

}  // namespace ui
