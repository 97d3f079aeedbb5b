#pragma once
// Texts that did not come from us (the device's replies, keys and values of a settings file) on their way
// to a terminal or into a JSON document.
//
// A terminal takes C0 control bytes, DEL and the C1 range as commands: ESC clears the screen, BEL rings,
// 0x9B starts a control sequence on an 8-bit terminal. Human output therefore shows them escaped ("\x1b");
// JSON output keeps every character exactly and writes those as \u escapes, which no terminal acts on.
//
// The device speaks single bytes in Windows-1252, its platform's code page (0x80 is the euro sign; the
// five positions that code page leaves free map to the C1 code points of the same number, so every byte
// has exactly one character and the decoding can be reversed).
#include <cstddef>
#include <string>
#include <string_view>

#include "device/device_text.h"

namespace device {

// The device's bytes for a person: printable ASCII and tab as they are, a backslash as "\\", C0 controls,
// DEL and the bytes 0x80-0x9F as "\xNN", and 0xA0-0xFF as their Windows-1252 characters in UTF-8.
std::string deviceTextForTerminal(std::string_view bytes);

// Text that should be UTF-8 but may be anything (a key or value of a settings file, a parser's message),
// for a person: C0 controls (tab too, which would not show), DEL and the C1 code points escaped ("\x1b",
// "\u009b"), bytes that are no UTF-8 as "\xNN", a backslash as "\\". At most `maxChars` characters are
// shown, then "...".
inline constexpr std::size_t NO_LIMIT = static_cast<std::size_t>(-1);
std::string utf8ForTerminal(std::string_view text, std::size_t maxChars = NO_LIMIT);

// A serialised JSON document with DEL and the C1 code points (which the JSON writer leaves as they are)
// written as \u escapes: the same document, safe to show on a terminal.
std::string jsonForTerminal(std::string_view json);

}  // namespace device
