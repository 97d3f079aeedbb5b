#pragma once
// The device's texts (its version reply) are single bytes in Windows-1252, its platform's code page: 0x80
// is the euro sign; the five positions that code page leaves free map to the C1 code points of the same
// number, so every byte has exactly one character and the decoding can be reversed.
#include <cstdint>
#include <string>
#include <string_view>

namespace device {

// The character of one byte.
std::uint32_t windows1252CodePoint(unsigned char byte);
// `code` (below 0x10000) appended as UTF-8.
void appendUtf8(std::string& out, std::uint32_t code);
// The device's bytes as UTF-8, exact and reversible.
std::string windows1252ToUtf8(std::string_view bytes);

}  // namespace device
