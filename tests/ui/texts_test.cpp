// The interface texts and the choice of the language from a locale name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ui/settings_files_texts.h"
#include "ui/texts.h"

namespace {

using namespace ui;

struct LocaleCase {
    const char* name;
    int language;
};

// Names as glibc's setlocale reports them, Windows-style names, and look-alikes that are not German or
// French.
const LocaleCase LOCALE_CASES[] = {
    {"de_DE.UTF-8", UI_LANG_GERMAN},
    {"de_AT.UTF-8", UI_LANG_GERMAN},
    {"de_CH.utf8", UI_LANG_GERMAN},
    {"de_LU.ISO-8859-1", UI_LANG_GERMAN},
    {"de_DE@euro", UI_LANG_GERMAN},
    {"de", UI_LANG_GERMAN},
    {"German_Germany.1252", UI_LANG_GERMAN},
    {"German_Switzerland.1252", UI_LANG_GERMAN},
    {"fr_FR.UTF-8", UI_LANG_FRENCH},
    {"fr_CA.UTF-8", UI_LANG_FRENCH},
    {"fr_BE@euro", UI_LANG_FRENCH},
    {"French_Canada.1252", UI_LANG_FRENCH},
    {"en_US.UTF-8", UI_LANG_ENGLISH},
    {"en_GB.UTF-8", UI_LANG_ENGLISH},
    {"it_IT.UTF-8", UI_LANG_ENGLISH},
    {"ja_JP.UTF-8", UI_LANG_ENGLISH},
    {"C", UI_LANG_ENGLISH},
    {"C.UTF-8", UI_LANG_ENGLISH},
    {"POSIX", UI_LANG_ENGLISH},
    {"", UI_LANG_ENGLISH},
    {nullptr, UI_LANG_ENGLISH},
    {"nds_DE.UTF-8", UI_LANG_ENGLISH},  // Low German: a language of its own, with no German row
    {"dsb_DE.UTF-8", UI_LANG_ENGLISH},  // language part "dsb", not "de"
    {"frr_DE.UTF-8", UI_LANG_ENGLISH},  // language part "frr", not "fr"
    {"german", UI_LANG_ENGLISH},        // "German" is matched with its case
    {"en_DE.UTF-8", UI_LANG_ENGLISH},   // the country part does not count
    // Composite names, when the categories differ: the messages category names the language.
    {"LC_CTYPE=en_US.UTF-8;LC_NUMERIC=C;LC_TIME=en_US.UTF-8;LC_COLLATE=en_US.UTF-8;"
     "LC_MONETARY=en_US.UTF-8;LC_MESSAGES=de_DE.UTF-8;LC_PAPER=en_US.UTF-8",
     UI_LANG_GERMAN},
    {"LC_CTYPE=de_DE.UTF-8;LC_NUMERIC=de_DE.UTF-8;LC_MESSAGES=en_US.UTF-8", UI_LANG_ENGLISH},
    {"LC_CTYPE=C;LC_MESSAGES=fr_FR.UTF-8", UI_LANG_FRENCH},
};

TEST(UiLanguage, FollowsTheLocaleName) {
    for (const LocaleCase& c : LOCALE_CASES) {
        EXPECT_EQ(languageForLocaleName(c.name), c.language) << (c.name != nullptr ? c.name : "(null)");
    }
}

TEST(UiText, EveryEntryIsThereAndTheFrenchRowShowsEnglish) {
    for (int row = 0; row < UI_LANGUAGE_COUNT; ++row) {
        for (int k = 0; k < UI_TEXT_COUNT; ++k) {
            ASSERT_NE(UiText[row][k], nullptr) << row << "/" << k;
            EXPECT_GT(std::strlen(UiText[row][k]), 0u) << row << "/" << k;
        }
    }
    for (int k = 0; k < UI_TEXT_COUNT; ++k)
        EXPECT_STREQ(UiText[UI_LANG_FRENCH][k], UiText[UI_LANG_ENGLISH][k]) << k;
    // Row after row: the flat position of entry k of row r is r * 37 + k.
    EXPECT_EQ(&UiText[1][0] - &UiText[0][0], UI_TEXT_COUNT);
}

// The settings files' texts beside the table: every entry in every row, the last one German in the German
// row (an entry left out would leave a gap at the end).
TEST(SettingsFilesText, EveryEntryIsThereAndTheFrenchRowShowsEnglish) {
    for (int row = 0; row < UI_LANGUAGE_COUNT; ++row)
        for (int k = 0; k < SETTINGS_FILES_TEXT_COUNT; ++k)
            ASSERT_NE(SettingsFilesText[row][k], nullptr) << row << "/" << k;
    for (int k = 0; k < SETTINGS_FILES_TEXT_COUNT; ++k)
        EXPECT_STREQ(SettingsFilesText[UI_LANG_FRENCH][k], SettingsFilesText[UI_LANG_ENGLISH][k]) << k;
    EXPECT_STREQ(SettingsFilesText[UI_LANG_ENGLISH][SFT_HISTORY_CLOSE], "Close");
    EXPECT_STREQ(SettingsFilesText[UI_LANG_GERMAN][SFT_HISTORY_CLOSE], "Schließen");
}

// The texts of closing with work not done: every entry in every row (the last German in the German
// row), the question and its buttons as the user reads them.
TEST(CloseText, EveryEntryIsThereAndTheQuestionReadsAsAsked) {
    for (int row = 0; row < UI_LANGUAGE_COUNT; ++row)
        for (int k = 0; k < CLOSE_TEXT_COUNT; ++k) ASSERT_NE(CloseText[row][k], nullptr) << row << "/" << k;
    for (int k = 0; k < CLOSE_TEXT_COUNT; ++k)
        EXPECT_STREQ(CloseText[UI_LANG_FRENCH][k], CloseText[UI_LANG_ENGLISH][k]) << k;
    EXPECT_STREQ(CloseText[UI_LANG_ENGLISH][CLOSE_DISCARD_QUESTION],
                 "Discard the changes not sent to the device?");
    EXPECT_STREQ(CloseText[UI_LANG_ENGLISH][CLOSE_DISCARD], "Discard");
    EXPECT_STREQ(CloseText[UI_LANG_ENGLISH][CLOSE_CANCEL], "Cancel");
    EXPECT_STREQ(CloseText[UI_LANG_GERMAN][CLOSE_KEEP_WAITING], "Weiter warten");
}

// What a screen reader is told: every entry in every row (the last German in the German row).
TEST(AccessText, EveryEntryIsThereAndTheFrenchRowShowsEnglish) {
    for (int row = 0; row < UI_LANGUAGE_COUNT; ++row)
        for (int k = 0; k < ACC_TEXT_COUNT; ++k) ASSERT_NE(AccessText[row][k], nullptr) << row << "/" << k;
    for (int k = 0; k < ACC_TEXT_COUNT; ++k)
        EXPECT_STREQ(AccessText[UI_LANG_FRENCH][k], AccessText[UI_LANG_ENGLISH][k]) << k;
    EXPECT_STREQ(AccessText[UI_LANG_GERMAN][ACC_LOGO], "Pelimorvant-3D-Logo");
}

struct TextCase {
    int index;
    const char* english;
    const char* german;
};

// The first and last entries, each German text with a character beyond ASCII, and the machine-zero list.
const TextCase TEXT_CASES[] = {
    {TXT_SELECT_COM_PORT, "Select COM port...", "COM-Schnittstelle auswählen..."},
    {TXT_SELECT_PORT, "Select Port...", "Wähle Port..."},
    {TXT_PORT_SELECTION_ERROR, "Error in the selection of the COM port!",
     "Fehler bei der Auswahl des COM-Ports!"},
    {TXT_COUNTING_DIRECTION, "Counting Direction:", "Zählrichtung:"},
    {TXT_UNIT, "Unit:", "Maßeinheit:"},
    {TXT_SEND_SETTINGS, "Send Settings", "Einstellungen übertragen"},
    {TXT_NOT_USED, "not used", "nicht verwendet"},
    {TXT_PER_INSTRUCTION, "per Instruction", "per Befehl"},
    {TXT_PER_REFERENCE_SWITCH, "per Reference Switch", "per Referenzschalter"},
    {TXT_PER_REFERENCE_MARK, "per Reference Mark", "per Referenzmarke"},
    {TXT_AMPLITUDES, "Amplitudes", "Amplituden"},
};

TEST(UiText, EnglishAndGermanTexts) {
    for (const TextCase& c : TEXT_CASES) {
        EXPECT_STREQ(UiText[UI_LANG_ENGLISH][c.index], c.english);
        EXPECT_STREQ(UiText[UI_LANG_GERMAN][c.index], c.german);
    }
    EXPECT_STREQ(UiText[UI_LANG_GERMAN][TXT_TITLE], "Pelimorvant 3D Configuration Tool");
    EXPECT_STREQ(ConnectionLostText[UI_LANG_ENGLISH], "Connection lost!");
    EXPECT_STREQ(ConnectionLostText[UI_LANG_GERMAN], "Verbindung verloren!");
    EXPECT_STREQ(ConnectionLostText[UI_LANG_FRENCH], "Connection lost!");
}

}  // namespace
