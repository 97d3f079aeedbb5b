// The language selection and the number texts on Windows, where the C runtime names the user's locale
// "German_Germany.1252". Run under the locale the test sets (Wine takes it from LANG) with the language
// expected as argument: "German" or "English". Plain C++: the Windows build has no test framework.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "serial/exchange.h"
#include "ui/texts.h"

namespace {

int failures = 0;

void check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok)
        ++failures;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string expected = argc > 1 ? argv[1] : "English";
    const int expectedLanguage = expected == "German" ? ui::UI_LANG_GERMAN : ui::UI_LANG_ENGLISH;

    // The runtime's own name for the user's default locale, as the selection sees it.
    const std::string name = std::setlocale(LC_ALL, "") != nullptr ? std::setlocale(LC_ALL, nullptr) : "";
    std::printf("default locale: %s\n", name.c_str());
    check(expected != "German" || name.find("German_") == 0, "the runtime names the locale German_<country>");

    check(ui::selectUiLanguage() == expectedLanguage, "language " + expected);
    check(ui::uiLanguage() == expectedLanguage, "the choice is kept");
    check(std::strcmp(ui::UiText[ui::uiLanguage()][ui::TXT_EXIT], expected == "German" ? "Ende" : "Exit") == 0,
          "the Exit button's text");
    // The runtime's own names, whatever the user's locale.
    check(ui::languageForLocaleName("German_Austria.1252") == ui::UI_LANG_GERMAN, "German_Austria.1252");
    check(ui::languageForLocaleName("French_Canada.1252") == ui::UI_LANG_FRENCH, "French_Canada.1252");
    check(ui::languageForLocaleName("English_United States.1252") == ui::UI_LANG_ENGLISH, "English_United States");

    // Under the user's locale in every category, numbers on the wire keep the period.
    std::setlocale(LC_ALL, "");
    char command[64];
    check(serial::formatCommand(command, sizeof command, "\r!encperiod %.10lf %.10lf %.10lf\r", 0.02, 0.5, 10.0) &&
              std::strcmp(command, "\r!encperiod 0.0200000000 0.5000000000 10.0000000000\r") == 0,
          "a period command is written with periods");
    check(!serial::formatCommand(command, 8, "%.4lf", 1234.5) && command[0] == '\0', "a command too long is not written");
    double values[3] = {9, 9, 9};
    check(serial::scanDoubles(" 0.02 -12.125 +3e2", values, 3) == 3 && values[0] == 0.02 && values[1] == -12.125 &&
              values[2] == 300.0,
          "a reply with periods is read in full");
    values[1] = 9;
    check(serial::scanDoubles("1,5 2.5", values, 3) == 1 && values[0] == 1.0 && values[1] == 9,
          "a comma ends the number");
    int ints[2] = {0, 0};
    check(serial::scanInts("99999999999 -99999999999", ints, 2) == 2 && ints[0] == 2147483647 && ints[1] == -2147483647 - 1,
          "an int too large saturates");
    float f = 0;
    check(serial::scanFloats("1e999", &f, 1) == 1 && f > 3.0e38f, "a float too large is infinite");

    std::printf("%d failure(s)\n", failures);
    return failures == 0 ? 0 : 1;
}
