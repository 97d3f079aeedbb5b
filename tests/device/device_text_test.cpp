// Device texts in Windows-1252, decoded to UTF-8: every one of the 256 bytes against the C library's
// own converter (iconv, an implementation independent of ours), with the five bytes it leaves undefined
// decoded to the C1 control of the same number.
#include <gtest/gtest.h>

#include <iconv.h>

#include <cerrno>
#include <optional>
#include <string>

#include "device/device_text.h"

namespace {

// iconv's UTF-8 for one Windows-1252 byte; nothing for a byte the code page does not define.
std::optional<std::string> iconvUtf8(unsigned char byte) {
    const iconv_t cd = iconv_open("UTF-8", "WINDOWS-1252");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* inPtr = in;
    char* outPtr = out;
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    const std::size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (done == static_cast<std::size_t>(-1))
        return std::nullopt;
    return std::string(out, sizeof out - outLeft);
}

TEST(Windows1252, EveryByteDecodesAsTheCodePageDefinesIt) {
    {
        const iconv_t probe = iconv_open("UTF-8", "WINDOWS-1252");
        if (probe == reinterpret_cast<iconv_t>(-1))
            GTEST_SKIP() << "the C library has no Windows-1252 converter";
        iconv_close(probe);
    }
    const std::string undefinedBytes = "\x81\x8d\x8f\x90\x9d";
    std::string all;
    std::string expectedAll;
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        const bool undefined = undefinedBytes.find(static_cast<char>(byte)) != std::string::npos;
        std::string expected;
        if (undefined) {
            EXPECT_FALSE(iconvUtf8(byte).has_value()) << b;
            // U+0080 to U+009F in UTF-8: C2 followed by the byte itself.
            expected = std::string("\xc2") + static_cast<char>(byte);
        } else {
            ASSERT_TRUE(iconvUtf8(byte).has_value()) << b;
            expected = *iconvUtf8(byte);
        }
        EXPECT_EQ(device::windows1252ToUtf8(std::string(1, static_cast<char>(byte))), expected)
            << "byte " << b;
        all += static_cast<char>(byte);
        expectedAll += expected;
    }
    // A whole text, NUL included: nothing dropped, merged or reordered.
    EXPECT_EQ(device::windows1252ToUtf8(all), expectedAll);
}

TEST(Windows1252, TypicalDeviceTexts) {
    EXPECT_EQ(device::windows1252ToUtf8("Pelimorvant 3D V1.03"), "Pelimorvant 3D V1.03");
    EXPECT_EQ(device::windows1252ToUtf8("\x80 12,50 \xb5m \xe4\xdf"), "\u20ac 12,50 \u00b5m \u00e4\u00df");
    EXPECT_EQ(device::windows1252CodePoint(0x80), 0x20ACu);
    EXPECT_EQ(device::windows1252CodePoint(0x9f), 0x0178u);
    EXPECT_EQ(device::windows1252CodePoint(0xff), 0x00FFu);
}

}  // namespace
