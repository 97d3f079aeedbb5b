/*
 * Holds the interface's texts as constant tables, one row per language, and decides once per
 * process which row applies. selectUiLanguage switches the process to the user's locale, passes
 * the reported name to languageForLocaleName and stores the answer, which uiLanguage then hands
 * out. Callers index a table with that language and a text's enum value, and fill a "%1" through
 * withArgument where there is one. The locale is state of the whole process, so the numeric
 * category is set back to "C" on each selection call.
 */
#include "ui/texts.h"

#include <clocale>
#include <cstring>
#include <string>
#include <string_view>

namespace ui {

// Replaces the first "%1" only and does not scan the result again, so an argument that itself
// contains "%1" is kept as it is. A text without the placeholder comes back unchanged.
std::string withArgument(std::string_view text, std::string_view argument) {
    std::string out(text);
    const std::size_t at = out.find("%1");
    if (at != std::string::npos)
        out.replace(at, 2, argument);
    return out;
}

namespace {

// One row used twice, for English and for the French slot, so the two cannot drift apart.
#define PELI_ENGLISH_ROW                                                                                  \
    "Select COM port...", "COM-Port", "Operation mode", "State:", "Error", "Exit",                        \
        "Pelimorvant 3D Configuration Tool", "Select Port...", "Disconnect", "Connected!",                \
        "Connection error!", "Pelimorvant 3D not found!", "Connecting...",                                \
        "Error in the selection of the COM port!", "Stop", "Disconnected!", "Positions", "Configuration", \
        "Active", "Type", "Signal Period:", "Counting Direction:", "Reverse",                             \
        "Unit:", "Machine Zero Settings", "Machine Zero:", "Machine Zero Offset:", "General Settings",    \
        "Decimal Places:", "Send Settings", "Save Settings", "not used", "per Instruction",               \
        "per Reference Switch", "per Reference Mark", "Wait...", "Amplitudes"

}  // namespace

// Entries are found by position, so their order must follow UiTextIndex in every row. One entry
// too many does not compile, but one too few leaves a null pointer at the row's end, and a
// forgotten comma joins two neighbours and shifts all that follow.
const char* const UiText[UI_LANGUAGE_COUNT][UI_TEXT_COUNT] = {
    {PELI_ENGLISH_ROW},
    {
        "COM-Schnittstelle auswählen...",
        "COM-Schnittstelle",
        "Betriebsmodus",
        "Status:",
        "Fehler",
        "Ende",
        "Pelimorvant 3D Configuration Tool",
        "Wähle Port...",
        "Trennen",
        "Verbunden!",
        "Verbindungsfehler!",
        "Kein Pelimorvant 3D gefunden!",
        "Verbinden...",
        "Fehler bei der Auswahl des COM-Ports!",
        "Stopp",
        "Getrennt!",
        "Positionen",
        "Konfiguration",
        "Aktiv",
        "Typ",
        "Signalperiode:",
        "Zählrichtung:",
        "Umgekehrt",
        "Maßeinheit:",
        "Maschinennullpunkt Einstellungen",
        "Maschinennullpunkt:",
        "Nullpunktverschiebung:",
        "Allgemeine Einstellungen",
        "Dezimalstellen:",
        "Einstellungen übertragen",
        "Einstellungen speichern",
        "nicht verwendet",
        "per Befehl",
        "per Referenzschalter",
        "per Referenzmarke",
        "Warte...",
        "Amplituden",
    },
    {PELI_ENGLISH_ROW},
};

#undef PELI_ENGLISH_ROW

// No second index here: the language alone picks the text.
const char* const ConnectionLostText[UI_LANGUAGE_COUNT] = {"Connection lost!", "Verbindung verloren!",
                                                           "Connection lost!"};

#define PELI_PORT_ENGLISH_ROW                                                                                \
    "Device: %1", "Maker: %1", "Model: %1", "Serial number: %1",                                             \
        "Connection lost! Waiting for %1 to return...", "Reconnected!", "Network port: %1",                  \
        "The server closed the connection or stopped answering (was it stopped, or did another client take " \
        "its serial port?).",                                                                                \
        "The line hung up: the adapter was unplugged or the device switched off.", "Next try in %1 s."

// Neighbouring literals without a comma between them form one entry, as in the long text about the
// server; the space at the end of each piece keeps the words apart. Counted that way, each row has
// the ten entries of PortTextIndex.
const char* const PortText[UI_LANGUAGE_COUNT][PORT_TEXT_COUNT] = {
    {PELI_PORT_ENGLISH_ROW},
    {"Gerät: %1", "Hersteller: %1", "Modell: %1", "Seriennummer: %1",
     "Verbindung verloren! Warte auf die Rückkehr von %1...", "Wieder verbunden!", "Netzwerkport: %1",
     "Der Server hat die Verbindung geschlossen oder antwortet nicht mehr (wurde er beendet, oder hat ein "
     "anderer Client seinen seriellen Port übernommen?).",
     "Die Leitung ist weg: der Adapter wurde abgezogen oder das Gerät ausgeschaltet.",
     "Nächster Versuch in %1 s."},
    {PELI_PORT_ENGLISH_ROW},
};

#undef PELI_PORT_ENGLISH_ROW

const char* const RoundTripText[UI_LANGUAGE_COUNT] = {
    "Round trip to the device: %1 ms", "Umlaufzeit zum Gerät: %1 ms", "Round trip to the device: %1 ms"};

const char* const FinishingSaveText[UI_LANGUAGE_COUNT] = {"Finishing the save...", "Speichern wird abgeschlossen...",
                                                          "Finishing the save..."};

#define PELI_CLOSE_ENGLISH_ROW                                                                             \
    "Finishing the send...", "Discard the changes not sent to the device?", "Discard", "Cancel",           \
        "The settings are still being written to the device. Close anyway? The device may then hold only " \
        "part of them.",                                                                                   \
        "Close anyway", "Keep waiting"

// Rows follow CloseTextIndex: each question stands directly before the labels of its two buttons.
const char* const CloseText[UI_LANGUAGE_COUNT][CLOSE_TEXT_COUNT] = {
    {PELI_CLOSE_ENGLISH_ROW},
    {"Übertragen wird abgeschlossen...", "Die nicht an das Gerät übertragenen Änderungen verwerfen?",
     "Verwerfen", "Abbrechen",
     "Die Einstellungen werden noch an das Gerät übertragen. Trotzdem schließen? Das Gerät hat dann "
     "womöglich "
     "nur einen Teil davon.",
     "Trotzdem schließen", "Weiter warten"},
    {PELI_CLOSE_ENGLISH_ROW},
};

#undef PELI_CLOSE_ENGLISH_ROW

#define PELI_FIELD_ENGLISH_ROW                                                            \
    "\"%1\" is not a number; the device keeps %2",                                        \
        "Not sent: these fields hold no number, so the device keeps its values for them", \
        "%1 %2: \"%3\" is not a number"

// The tip and the line carry more than one placeholder, which withArgument alone cannot fill; the
// notice has none.
const char* const FieldText[UI_LANGUAGE_COUNT][FIELD_TEXT_COUNT] = {
    {PELI_FIELD_ENGLISH_ROW},
    {"„%1“ ist keine Zahl; das Gerät behält %2",
     "Nicht übertragen: Diese Felder enthalten keine Zahl, das Gerät behält dafür seine Werte",
     "%1 %2: „%3“ ist keine Zahl"},
    {PELI_FIELD_ENGLISH_ROW},
};

#undef PELI_FIELD_ENGLISH_ROW

#define PELI_ACCESS_ENGLISH_ROW                                                                             \
    "COM port", "Zero axis %1", "Encoder type %1", "Signal period %1", "Counting direction %1 reverse",     \
        "Unit %1", "%1 axis in use", "Machine zero %1", "Machine zero offset %1", "Decimal places",         \
        "Show amplitude %1", "%1 amplitude bar", "%1 position %2", "%1 amplitude %2",                       \
        "%1 reference mark found", "%1 reference mark not found", "changes from %1 to %2", "Kept settings", \
        "Files skipped", "Pelimorvant 3D logo"

// The placeholders are numbered, so a translation may move them: "%1 position %2" is "Position %1
// %2" in German. What matters is that each number keeps its meaning across the rows.
const char* const AccessText[UI_LANGUAGE_COUNT][ACC_TEXT_COUNT] = {
    {PELI_ACCESS_ENGLISH_ROW},
    {"COM-Schnittstelle",
     "Achse %1 nullen",
     "Encodertyp %1",
     "Signalperiode %1",
     "Zählrichtung %1 umgekehrt",
     "Maßeinheit %1",
     "Achse %1 in Verwendung",
     "Maschinennullpunkt %1",
     "Nullpunktverschiebung %1",
     "Dezimalstellen",
     "Amplitude %1 anzeigen",
     "Amplitudenbalken %1",
     "Position %1 %2",
     "Amplitude %1 %2",
     "Referenzmarke %1 gefunden",
     "Referenzmarke %1 nicht gefunden",
     "Änderung von %1 auf %2",
     "Gespeicherte Einstellungen",
     "Übersprungene Dateien",
     "Pelimorvant-3D-Logo"},
    {PELI_ACCESS_ENGLISH_ROW},
};

#undef PELI_ACCESS_ENGLISH_ROW

namespace {

// The language part of one locale name: up to the first '_', '.' or '@'.
std::string_view languagePart(std::string_view name) {
    // A name with none of these separators, such as "C", is returned whole.
    const std::size_t end = name.find_first_of("_.@");
    return end == std::string_view::npos ? name : name.substr(0, end);
}

// Of a composite name, the value of LC_MESSAGES; otherwise the name itself.
std::string_view messagesEntry(std::string_view name) {
    // Without an '=' this is a plain name that holds for all categories. The result is a view into
    // `name` and lives no longer than it.
    if (name.find('=') == std::string_view::npos) {
        return name;
    }
    constexpr std::string_view KEY = "LC_MESSAGES=";
    std::size_t start = name.find(KEY);
    // A composite name without this entry gives an empty view, which ends as English.
    if (start == std::string_view::npos) {
        return {};
    }
    start += KEY.size();
    // The last entry has no ';' after it and runs to the end of the name. From
    // "LC_CTYPE=de_DE.UTF-8;LC_MESSAGES=fr_FR.UTF-8" comes "fr_FR.UTF-8", so row 2 is chosen
    // although the character type is German.
    const std::size_t end = name.find(';', start);
    return name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

int g_uiLanguage = UI_LANG_ENGLISH;
// Kept apart from the language because English is both the starting value and a possible choice.
bool g_languageSelected = false;

}  // namespace

int languageForLocaleName(const char* name) {
    // setlocale reports a failed switch with null, and a string_view must not be built from that.
    if (name == nullptr) {
        return UI_LANG_ENGLISH;
    }
    const std::string_view full(name);
    // Windows spells the language out, as in "German_Germany.1252", and its composite names have
    // no LC_MESSAGES entry. So the whole name is searched before it is taken apart: the word
    // counts in whichever category it stands, and German wins when both words occur.
    if (full.find("German") != std::string_view::npos) {
        return UI_LANG_GERMAN;
    }
    if (full.find("French") != std::string_view::npos) {
        return UI_LANG_FRENCH;
    }
    const std::string_view language = languagePart(messagesEntry(full));
    // An exact, case-sensitive match: "de_AT.UTF-8" and plain "de" qualify, "DE" or "deu" do not.
    if (language == "de") {
        return UI_LANG_GERMAN;
    }
    if (language == "fr") {
        return UI_LANG_FRENCH;
    }
    return UI_LANG_ENGLISH;
}

int selectUiLanguage() {
    if (!g_languageSelected) {
        // The name lives in a buffer of the C library that the next setlocale may reuse: decide first.
        g_uiLanguage = languageForLocaleName(std::setlocale(LC_ALL, ""));
        // Set even when the locale switch failed, so English then stays the choice and later calls
        // do not try again.
        g_languageSelected = true;
    }
    // Again on every call: whatever switched the locale since, numbers keep the period.
    std::setlocale(LC_NUMERIC, "C");
    return g_uiLanguage;
}

// Only reads the stored value and does not start the choice, so a text fetched before
// selectUiLanguage is English on a German system too.
int uiLanguage() {
    return g_uiLanguage;
}

// Minor and patch are joined without a separator, so 1.2.10 reads "1.210".
std::string productVersionText() {
    return std::to_string(PELI_VERSION_MAJOR) + "." + std::to_string(PELI_VERSION_MINOR) +
           std::to_string(PELI_VERSION_PATCH);
}

}  // namespace ui
