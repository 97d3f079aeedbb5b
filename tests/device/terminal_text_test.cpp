// Device bytes and file texts on their way to a terminal or into JSON: nothing a terminal would act on
// gets through, and the JSON form keeps every character.
#include "device/terminal_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include <nlohmann/json.hpp>

namespace {

struct Shown {
    std::string in;
    std::string out;
};

TEST(TerminalText, DeviceBytesForAPerson) {
    const Shown cases[] = {
        {"Pelimorvant 3D V1.03", "Pelimorvant 3D V1.03"},
        {"\x1b[2J\x07", "\\x1b[2J\\x07"},            // clear screen, bell
        {"a\tb\x7f", "a\tb\\x7f"},                   // tab stays, DEL does not
        {"\x80\x9b\x9f", "\\x80\\x9b\\x9f"},         // the C1 range, as bytes
        {"\xa0\xb5m \xff", "\u00a0\u00b5m \u00ff"},  // Windows-1252 characters above C1
        {"C:\\x1b", "C:\\\\x1b"},                    // a backslash cannot fake an escape
    };
    for (const Shown& c : cases) EXPECT_EQ(device::deviceTextForTerminal(c.in), c.out) << c.in;
}

TEST(TerminalText, FileTextForAPerson) {
    const Shown cases[] = {
        {"\u00b5m", "\u00b5m"},
        {"\x1b[2J", "\\x1b[2J"},
        {"\u009b1m", "\\u009b1m"},            // a C1 code point
        {"\xff\xc2", "\\xff\\xc2"},           // bytes that are no UTF-8
        {"\xe0\x80\x80", "\\xe0\\x80\\x80"},  // an overlong form
        {std::string("a\0b\t", 4), "a\\x00b\\x09"},
    };
    for (const Shown& c : cases) EXPECT_EQ(device::utf8ForTerminal(c.in), c.out) << c.in;

    EXPECT_EQ(device::utf8ForTerminal(std::string(500000, 'A'), 5), "AAAAA...");
    EXPECT_EQ(device::utf8ForTerminal("\u00b5\u00b5\u00b5", 2), "\u00b5\u00b5...");  // cut between characters
    EXPECT_EQ(device::utf8ForTerminal("\x1b\x1b", 1), "\\x1b...");                   // never inside an escape
    EXPECT_EQ(device::utf8ForTerminal("abc", 3), "abc");
}

TEST(TerminalText, Windows1252DecodingIsExactAndReversible) {
    EXPECT_EQ(device::windows1252ToUtf8("\x80 \xb5m \x9f"), "\u20ac \u00b5m \u0178");
    EXPECT_EQ(device::windows1252ToUtf8("\x81\x8d\x8f\x90\x9d"), "\u0081\u008d\u008f\u0090\u009d");
    std::set<std::string> seen;
    for (int byte = 1; byte < 256; ++byte)
        seen.insert(device::windows1252ToUtf8(std::string(1, static_cast<char>(byte))));
    EXPECT_EQ(seen.size(), 255u) << "two bytes decode to the same character";
}

TEST(TerminalText, JsonKeepsEveryCharacterButNoTerminalControl) {
    const std::string text = device::windows1252ToUtf8("V\x1b\x7f\x81\x9b\xb5");
    const std::string json = device::jsonForTerminal(nlohmann::json(text).dump());
    EXPECT_EQ(json, "\"V\\u001b\\u007f\\u0081\u203a\u00b5\"");
    EXPECT_EQ(nlohmann::json::parse(json).get<std::string>(), text);
}

}  // namespace
