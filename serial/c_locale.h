#pragma once
// Numbers written and read in the "C" locale whatever the process locale is: the window toolkit
// switches the process to the user's locale, and commands and replies always use the period. Each
// platform provides these with its C library's own means (serial/linux/, serial/win32/).
#include <cstdarg>
#include <cstddef>

namespace serial::os {

// vsnprintf in the "C" locale. The count of characters the whole text needs (as vsnprintf), or a
// negative value when it cannot be formatted; the text in `buffer` is then not to be used.
int formatInCLocale(char* buffer, std::size_t size, const char* format, std::va_list args);

// strtol, strtof and strtod in the "C" locale: white space before the number skipped, the longest
// prefix that converts taken, *end set past it (to `text` when nothing converts). An int that does not
// fit long saturates, as strtol does.
long parseLong(const char* text, char** end);
float parseFloat(const char* text, char** end);
double parseDouble(const char* text, char** end);

}  // namespace serial::os
