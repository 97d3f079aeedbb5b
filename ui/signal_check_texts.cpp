/*
 * Holds the words of the signal check by interface language: a table of window texts, and the
 * summary's labels, which signalSummaryLabels picks. The table's rows follow the language numbers
 * and its columns SignalCheckTextIndex, so a new text must go to the same place in the enum, the
 * English list and the German row.
 */
#include "ui/signal_check_texts.h"

namespace ui {

namespace {

// One list for two rows, so the English row and the French slot cannot drift apart. "%2" follows
// "samples" without a space because its value brings its own "; " or is empty.
#define PELI_SIGNAL_CHECK_ENGLISH_ROW                                                               \
    "Signal check...", "Signal check", "Axes:", "Start", "Stop", "Save...",                         \
        "No axis in use has an analogue encoder (type 2 or 3).",                                    \
        "Choose the axes, press Start and move them over their whole travel.",                      \
        "Recording: %1 samples%2", "Stopped.", "Saved: %1", "Not saved: %1",                        \
        "The connection ended; the check stopped.",                                                 \
        "The check reached its limit of ten hours and stopped.", "Directory for the report"

// Starts from the defaults of SummaryLabels, which serve as the English words, so a label not set
// here would appear in English.
device::SummaryLabels germanLabels() {
    device::SummaryLabels l;
    l.title = "Signalprüfung";
    l.samples = "Messwerte";
    l.skipped = "Abfragen ohne vollständige Antwort";
    l.axis = "Achse";
    l.travel = "Verfahrweg";
    l.amplitude = "Amplitude";
    l.lowest = "niedrigste";
    l.mean = "Mittel";
    l.highest = "höchste";
    l.band[0] = "grün";
    l.band[1] = "gelb";
    l.band[2] = "rot";
    l.marks = "Referenzmarken";
    l.passes = "Überfahrten";
    l.none = "keine";
    l.didNotMove = "nicht bewegt";
    l.verdictLabel = "Ergebnis";
    l.verdict[0] = "gut";
    l.verdict[1] = "prüfen";
    l.verdict[2] = "schlecht";
    return l;
}

}  // namespace

// A row with too few strings still compiles and ends in null pointers; one with too many does not
// compile.
const char* const SignalCheckText[UI_LANGUAGE_COUNT][SIGNAL_CHECK_TEXT_COUNT] = {
    {PELI_SIGNAL_CHECK_ENGLISH_ROW},
    {
        "Signalprüfung...",
        "Signalprüfung",
        "Achsen:",
        "Start",
        "Stopp",
        "Speichern...",
        "Keine verwendete Achse hat einen analogen Geber (Typ 2 oder 3).",
        "Achsen wählen, Start drücken und sie über den ganzen Verfahrweg bewegen.",
        "Aufnahme: %1 Messwerte%2",
        "Gestoppt.",
        "Gespeichert: %1",
        "Nicht gespeichert: %1",
        "Die Verbindung wurde beendet; die Prüfung ist gestoppt.",
        "Die Prüfung hat ihre Grenze von zehn Stunden erreicht und ist gestoppt.",
        "Verzeichnis für den Bericht",
    },
    {PELI_SIGNAL_CHECK_ENGLISH_ROW},
};

#undef PELI_SIGNAL_CHECK_ENGLISH_ROW

// Both sets are built on the first call and kept, so the returned reference stays good. Any
// language but German gets the English set.
const device::SummaryLabels& signalSummaryLabels(int language) {
    static const device::SummaryLabels english;
    static const device::SummaryLabels german = germanLabels();
    return language == UI_LANG_GERMAN ? german : english;
}

}  // namespace ui
