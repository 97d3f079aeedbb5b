// Numbers in the "C" locale on Windows. Formatting uses the C runtime's locale-taking printf; parsing
// uses std::from_chars, which knows no locale and rounds exactly (the runtime has no strtof_l), after
// the steps strtod takes first: white space skipped, a '+' sign allowed.
#include "serial/c_locale.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <limits>
#include <type_traits>
#include <cstdio>
#include <cstring>

#include <locale.h>

namespace serial::os {
namespace {

_locale_t cLocale() {
    static const _locale_t loc = _create_locale(LC_ALL, "C");
    return loc;
}

template <typename T>
T parse(const char* text, char** end) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    const char* digits = p;
    if (*digits == '+' && digits[1] != '-' && digits[1] != '+')
        ++digits;
    T value{};
    const char* last = digits + std::strlen(digits);
    std::from_chars_result r{};
    if constexpr (std::is_integral_v<T>)
        r = std::from_chars(digits, last, value, 10);
    else
        r = std::from_chars(digits, last, value, std::chars_format::general);
    if (r.ptr == digits) {
        *end = const_cast<char*>(text);
        return T{};
    }
    *end = const_cast<char*>(r.ptr);
    if (r.ec == std::errc::result_out_of_range) {
        const bool negative = *digits == '-';
        // As strtol: the edge of the range on the number's side. As strtod: an infinity of the number's
        // sign when it is too large, zero when it is too small (a negative exponent).
        if constexpr (std::is_integral_v<T>) {
            return negative ? LONG_MIN : LONG_MAX;
        } else {
            const char* e = std::find_if(digits, r.ptr, [](char c) { return c == 'e' || c == 'E'; });
            const bool tiny = e != r.ptr && e[1] == '-';
            const T magnitude = tiny ? T{0} : std::numeric_limits<T>::infinity();
            return negative ? -magnitude : magnitude;
        }
    }
    return value;
}

}  // namespace

int formatInCLocale(char* buffer, std::size_t size, const char* format, std::va_list args) {
    if (cLocale() == nullptr)
        return -1;
    // The runtime's _vsnprintf_l gives -1 (and no NUL) when the text does not fit: a failure to the
    // caller, as a count too large is.
    return _vsnprintf_l(buffer, size, format, cLocale(), args);
}

long parseLong(const char* text, char** end) {
    return parse<long>(text, end);
}

float parseFloat(const char* text, char** end) {
    return parse<float>(text, end);
}

double parseDouble(const char* text, char** end) {
    return parse<double>(text, end);
}

}  // namespace serial::os
