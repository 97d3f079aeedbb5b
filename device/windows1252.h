#pragma once
// Texts the device sends (its version reply) are 8-bit Windows-1252, the code page the tool's platform
// shows them in on English and German systems. The window and the command-line program show them as
// Unicode; this is the one conversion.
#include <string>
#include <string_view>

namespace device {

// UTF-8 of the Windows-1252 bytes. 0x00-0x7F and 0xA0-0xFF are the Unicode code points of the same
// number; 0x80-0x9F hold the code page's own characters (0x80 is the euro sign U+20AC). The five bytes
// the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1 control of the same
// number (U+0081 ...), as browsers decode them: every byte keeps a character of its own, and nothing
// is dropped or replaced.
std::string windows1252ToUtf8(std::string_view bytes);

// The Unicode code point of one byte.
char32_t windows1252CodePoint(unsigned char byte);

}  // namespace device
