/*
 * Converts numbers to and from text with from_chars and to_chars, which ignore the locale, so the
 * decimal separator is a point whatever the system's settings. The parsers accept a text only if
 * the number fills it, and write `value` only on success.
 */
#include "sim/number_text.h"

#include <charconv>
#include <cmath>

namespace sim {

bool parseInt(std::string_view text, int& value) {
    if (text.empty()) return false;
    int parsed = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    value = parsed;
    return true;
}

bool parseReal(std::string_view text, double& value) {
    if (text.empty()) return false;
    double parsed = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // from_chars also reads "inf" and "nan", hence the isfinite test.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

std::string formatInt(int value) {
    char buf[16];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

std::string formatFixed(double value, int decimals) {
    // Room for the largest double in fixed notation (309 digits), sign, point and the decimals.
    char buf[400];
    if (value == 0.0) value = 0.0;  // drops the sign of -0.0
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return "0";
    return std::string(buf, result.ptr);
}

std::string formatExact(double value) {
    char buf[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double:
    // 0.1 gives "0.1".
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    if (result.ec != std::errc()) return "0";
    return std::string(buf, result.ptr);
}

}  // namespace sim
