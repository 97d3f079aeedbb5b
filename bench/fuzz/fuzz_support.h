#pragma once
// Shared by the fuzz targets: how a finding is reported, and the differential check against the C
// library's own scanning (sscanf in the "C" locale), which is the behaviour the parsers promise.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

// Ends the run so that libFuzzer keeps the input; the message says which promise broke.
[[noreturn]] inline void fail(const char* what, const std::string& input) {
    std::fprintf(stderr, "FUZZ FINDING: %s\ninput (%zu bytes):", what, input.size());
    for (unsigned char c : input) std::fprintf(stderr, " %02x", c);
    std::fprintf(stderr, "\n");
    std::abort();
}

// The input as a NUL-terminated text (an embedded NUL ends it, as it would in a C buffer).
inline std::string asText(const std::uint8_t* data, std::size_t size) {
    std::string s(reinterpret_cast<const char*>(data), size);
    return s.substr(0, s.find('\0'));
}

// Texts on which the C library's result is fully defined and independent of its extensions: digits,
// signs, points, exponents, white space and commas, no digit run long enough to overflow an int
// (maxDigits), no hexadecimal, no "inf"/"nan". Only on these is a difference to sscanf a fault.
// An exponent mark without digits after it ("1e 2", "1E+") is left out too: glibc's scanf consumes the
// mark (so the next field starts after it), where strtod and the C standard stop before it.
inline bool plainNumberText(const std::string& s, std::size_t maxDigits) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != 'e' && s[i] != 'E')
            continue;
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        if (j >= s.size() || s[j] < '0' || s[j] > '9')
            return false;
    }
    std::size_t run = 0;
    for (char c : s) {
        const bool digit = c >= '0' && c <= '9';
        run = digit ? run + 1 : 0;
        if (run > maxDigits)
            return false;
        if (digit)
            continue;
        switch (c) {
            case '+':
            case '-':
            case '.':
            case 'e':
            case 'E':
            case ' ':
            case '\t':
            case '\n':
            case ',':
                continue;
            default:
                return false;
        }
    }
    return true;
}

}  // namespace fuzz
