#include "serial/c_locale.h"

#include <cstdio>
#include <cstdlib>

#include <locale.h>

namespace serial::os {
namespace {

// The "C" locale as an object of its own, so that formatting and parsing never depend on (or touch)
// the process locale.
locale_t cLocale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

}  // namespace

int formatInCLocale(char* buffer, std::size_t size, const char* format, std::va_list args) {
    if (cLocale() == nullptr)
        return -1;
    const locale_t previous = uselocale(cLocale());
    const int n = std::vsnprintf(buffer, size, format, args);
    uselocale(previous);
    return n;
}

long parseLong(const char* text, char** end) {
    return strtol_l(text, end, 10, cLocale());
}

float parseFloat(const char* text, char** end) {
    return strtof_l(text, end, cLocale());
}

double parseDouble(const char* text, char** end) {
    return strtod_l(text, end, cLocale());
}

}  // namespace serial::os
