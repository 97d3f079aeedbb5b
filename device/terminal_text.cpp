/*
 * Copies text to the output while replacing characters a terminal would act on with visible
 * escapes. The three functions differ in how they read their input: as single Windows-1252 bytes,
 * as UTF-8 that may be broken, or as serialised JSON. The first two double each backslash, so an
 * escape cannot be mistaken for literal text; the JSON one leaves backslashes alone because they
 * belong to the syntax.
 */
#include "device/terminal_text.h"

#include <cstdint>
#include <cstdio>

namespace device {
namespace {

void appendEscape(std::string& out, const char* prefix, unsigned value, int digits) {
    // A two-character prefix, the four digits used at most and the terminator take 7 of the 8
    // bytes.
    char text[8];
    std::snprintf(text, sizeof text, "%s%0*x", prefix, digits, value);
    out += text;
}

bool isControl(std::uint32_t code) {
    // Tab is let through here; utf8ForTerminal adds its own test for it.
    return (code < 0x20 && code != '\t') || code == 0x7F || (code >= 0x80 && code <= 0x9F);
}

// Length of the well-formed UTF-8 sequence at text[i] and its code point; 0 when there is none.
std::size_t decodeUtf8(std::string_view text, std::size_t i, std::uint32_t& code) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    // Leads C0, C1 and F5-FF never begin a well-formed sequence; overlong forms are caught by `min`.
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    if (length == 0)
        return 0;
    const std::uint32_t min = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    // The shift leaves the lead's payload bits: masks 0x1F, 0x0F and 0x07 for lengths 2, 3 and 4.
    // E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
    code = lead & (0x7F >> length);
    // A sequence cut off by the end of the text is refused before any byte past it is read.
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    // `code` is already set when 0 is returned, so callers must test the length first. E0 80 80
    // fails on `min`, F4 90 80 80 on the upper bound.
    return code < min || code > 0x10FFFF || surrogate ? 0 : length;
}

}  // namespace

std::string deviceTextForTerminal(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\\')
            out += "\\\\";
        else if (isControl(byte))
            appendEscape(out, "\\x", byte, 2);
        else
            appendUtf8(out, byte);
    }
    return out;
}

std::string utf8ForTerminal(std::string_view text, std::size_t maxChars) {
    std::string out;
    std::size_t shown = 0;
    for (std::size_t i = 0; i < text.size(); ++shown) {
        // Checked only while text remains, so a text of exactly `maxChars` characters gets no
        // dots. An escape counts as one character.
        if (shown == maxChars)
            return out + "...";
        std::uint32_t code = 0;
        const std::size_t length = decodeUtf8(text, i, code);
        // Advancing a single byte lets decoding resume at the next valid character: E2 82 41 gives
        // \xe2, \x82 and A.
        if (length == 0) {
            appendEscape(out, "\\x", static_cast<unsigned char>(text[i]), 2);
            ++i;
            continue;
        }
        if (code == '\\')
            out += "\\\\";
        else if (code < 0x80 && (isControl(code) || code == '\t'))  // a tab in a key would not show
            appendEscape(out, "\\x", code, 2);
        else if (isControl(code))
            appendEscape(out, "\\u", code, 4);
        else
            out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

std::string jsonForTerminal(std::string_view json) {
    std::string out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
        const auto byte = static_cast<unsigned char>(json[i]);
        const auto next = i + 1 < json.size() ? static_cast<unsigned char>(json[i + 1]) : 0;
        if (byte == 0x7F) {
            out += "\\u007f";
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {  // U+0080..U+009F
            appendEscape(out, "\\u", next, 4);
            ++i;
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

}  // namespace device
