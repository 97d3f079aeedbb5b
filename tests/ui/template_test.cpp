// The Windows dialog templates as the dialog manager reads them: the bytes parsed back field by field
// give the control map's controls, in its order, with the template's classes and styles.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "ui/control_ids.h"
#include "ui/control_map.h"
#include "ui/resources_ids.h"
#include "ui/win32/dialog_template.h"

namespace {

using namespace ui;
using namespace ui::win32;

// Reads a template back as the dialog manager does.
class Reader {
  public:
    explicit Reader(const std::vector<std::uint8_t>& bytes) : m_bytes(bytes) {}
    // Little-endian: the bytes CF 90 give 0x90CF. at() throws past the end, so a template that is
    // too short fails the test instead of reading foreign memory.
    std::uint16_t u16() {
        const std::uint16_t v = static_cast<std::uint16_t>(m_bytes.at(m_at) | (m_bytes.at(m_at + 1) << 8));
        m_at += 2;
        return v;
    }
    std::uint32_t u32() {
        // The low half is read in a statement of its own because the operands of | have no fixed
        // order of evaluation; two u16() calls in one expression could swap the halves. The bytes
        // 48 00 CF 90 give 0x90CF0048.
        const std::uint32_t low = u16();
        return low | (static_cast<std::uint32_t>(u16()) << 16);
    }
    int i16() { return static_cast<std::int16_t>(u16()); }
    std::uint8_t u8() { return m_bytes.at(m_at++); }
    // A NUL-terminated UTF-16 string (code units below 0x80 only in these tests, others as '?').
    std::string text() {
        std::string s;
        // The loop also consumes the terminating zero, which leaves the position on the next
        // field. An empty string takes two bytes.
        for (std::uint16_t c = u16(); c != 0; c = u16()) s += c < 0x80 ? static_cast<char>(c) : '?';
        return s;
    }
    // An sz_Or_Ord: "#n" for a number.
    std::string textOrOrdinal() {
        // Only peeks at the 0xFFFF marker, since without it these bytes already belong to the
        // string. FF FF 80 00 gives "#128"; a single zero word, meaning no value, gives "".
        if (m_bytes.at(m_at) == 0xFF && m_bytes.at(m_at + 1) == 0xFF) {
            u16();
            return "#" + std::to_string(u16());
        }
        return text();
    }
    // Rounds the offset from the start of the template up to a multiple of four: 30 becomes 32,
    // and 32 stays.
    void alignTo4() { m_at = (m_at + 3) & ~std::size_t{3}; }
    bool atEnd() const { return m_at == m_bytes.size(); }

  private:
    // A reference, so the bytes must outlive the Reader. A temporary passed to parse() lives long
    // enough, because Parsed holds copies of everything read.
    const std::vector<std::uint8_t>& m_bytes;
    std::size_t m_at = 0;
};

struct ParsedItem {
    std::uint32_t style;
    int x, y, w, h;
    // Signed, so that an ID stored as 0xFFFFFFFF reads as -1.
    std::int32_t id;
    std::string windowClass, text;
};

struct Parsed {
    std::uint32_t style, exStyle;
    int w, h;
    std::string caption, font;
    int points;
    std::vector<ParsedItem> items;
};

// Reads strictly in the order of the extended dialog template, so one field of the wrong size
// shifts everything after it. Fields with a fixed value are checked here, the others returned. The
// checks are EXPECT because ASSERT cannot be used in a function that returns a value.
Parsed parse(const std::vector<std::uint8_t>& bytes) {
    Reader r(bytes);
    Parsed p{};
    // Version 1 and signature 0xFFFF mark the extended format, in which the extended style comes
    // before the style.
    EXPECT_EQ(r.u16(), 1);
    EXPECT_EQ(r.u16(), 0xFFFF);
    EXPECT_EQ(r.u32(), 0u);  // help ID
    p.exStyle = r.u32();
    p.style = r.u32();
    const int count = r.u16();
    EXPECT_EQ(r.i16(), 0);
    EXPECT_EQ(r.i16(), 0);
    p.w = r.i16();
    p.h = r.i16();
    EXPECT_EQ(r.textOrOrdinal(), "");  // no menu
    EXPECT_EQ(r.textOrOrdinal(), "");  // the dialog class
    p.caption = r.text();
    // The font fields are present only when the style has DS_SETFONT (0x40), as in 0x90CF0048.
    // Weight 400 is normal, then come not italic and the default character set.
    p.points = r.u16();
    EXPECT_EQ(r.u16(), 400);
    EXPECT_EQ(r.u8(), 0);
    EXPECT_EQ(r.u8(), 1);
    p.font = r.text();
    for (int i = 0; i < count; ++i) {
        // The strings before an item vary in length, so padding may precede each item, the first
        // included. None is skipped after the last, which the atEnd() check relies on.
        r.alignTo4();
        ParsedItem item{};
        EXPECT_EQ(r.u32(), 0u);  // help ID
        EXPECT_EQ(r.u32(), 0u);  // extended style
        item.style = r.u32();
        item.x = r.i16();
        item.y = r.i16();
        item.w = r.i16();
        item.h = r.i16();
        item.id = static_cast<std::int32_t>(r.u32());
        item.windowClass = r.textOrOrdinal();
        item.text = r.textOrOrdinal();
        // A size other than zero would announce extra bytes here, which this reader does not skip.
        EXPECT_EQ(r.u16(), 0);  // creation data
        p.items.push_back(item);
    }
    EXPECT_TRUE(r.atEnd());
    return p;
}

TEST(DialogTemplate, TheMainWindowIsTheControlMap) {
    const std::vector<std::uint8_t> bytes = templateBytes(mainTemplate());
    const Parsed p = parse(bytes);
    EXPECT_EQ(p.style, 0x90CF0048u);
    EXPECT_EQ(p.exStyle, 0x00040000u);
    EXPECT_EQ(p.w, 657);
    EXPECT_EQ(p.h, 401);
    EXPECT_EQ(p.caption, "Pelimorvant 3D Configuration");
    EXPECT_EQ(p.font, "MS Shell Dlg");
    EXPECT_EQ(p.points, 8);
    // Fatal on a mismatch, because the loop below indexes the items in step with the control map.
    ASSERT_EQ(p.items.size(), static_cast<std::size_t>(CONTROL_COUNT));
    std::size_t i = 0;
    for (const ControlSpec& spec : controlMap()) {
        const ParsedItem& item = p.items[i++];
        SCOPED_TRACE(spec.id);
        EXPECT_EQ(item.id, spec.id);
        EXPECT_EQ(item.x, spec.x);
        EXPECT_EQ(item.y, spec.y);
        EXPECT_EQ(item.w, spec.w);
        EXPECT_EQ(item.h, spec.h);
        // Only the two bits for child and visible are compared here; the next test checks whole
        // styles for one or two controls of each kind.
        EXPECT_EQ(item.style & 0x50000000u, 0x50000000u) << "every control is a visible child";
        // A control with an image carries its resource number in place of a text, which the reader
        // returns as "#n".
        EXPECT_EQ(item.text, spec.image != 0 ? "#" + std::to_string(spec.image) : std::string(spec.text));
    }
}

TEST(DialogTemplate, EachKindHasTheTemplatesClassAndStyle) {
    struct Case {
        int id;
        const char* windowClass;
        std::uint32_t style;
    };
    // The predefined classes are stored as numbers: 128 button, 129 edit, 130 static, 133 combo
    // box; the progress bar has to be given by name. The port list differs from the type list by
    // 0x100, which sorts its entries.
    const Case cases[] = {
        {id::EXIT, "#128", 0x50010001},          {id::DISCONNECT, "#128", 0x50010000},
        {id::PORT_GROUP, "#128", 0x50000007},     {id::AMP_CHECK[0], "#128", 0x50010003},
        {id::ACTIVE_CHECK[1], "#128", 0x50011003}, {id::STATE_TEXT, "#130", 0x50020000},
        {id::POS_TEXT[2], "#130", 0x50020002},    {id::LAMP[0], "#130", 0x5000000E},
        {id::PORT_LIST, "#133", 0x50210102},      {id::TYPE_COMBO[0], "#133", 0x50210002},
        {id::PERIOD_EDIT[0], "#129", 0x50810082}, {id::AMP_BAR[0], "msctls_progress32", 0x50800001},
    };
    const Parsed p = parse(templateBytes(mainTemplate()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const ParsedItem* item = nullptr;
        for (const ParsedItem& candidate : p.items)
            if (candidate.id == c.id)
                item = &candidate;
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->windowClass, c.windowClass);
        EXPECT_EQ(item->style, c.style);
    }
}

TEST(DialogTemplate, TheAboutBox) {
    const Parsed p = parse(templateBytes(aboutTemplate("Pelimorvant 3D Configuration Tool, Version 1.03", "Line")));
    EXPECT_EQ(p.style, 0x80C800C8u);
    EXPECT_EQ(p.w, 227);
    EXPECT_EQ(p.h, 63);
    EXPECT_EQ(p.caption, "Info ?ber Pelimorvant 3D Configuration Tool");  // the u-umlaut is one code unit
    ASSERT_EQ(p.items.size(), 4u);
    EXPECT_EQ(p.items[0].text, "#" + std::to_string(ICON_APP));
    EXPECT_EQ(p.items[0].style, 0x50000003u);
    EXPECT_EQ(p.items[1].text, "Pelimorvant 3D Configuration Tool, Version 1.03");
    EXPECT_EQ(p.items[3].id, 1);
    EXPECT_EQ(p.items[3].text, "OK");
    EXPECT_EQ(p.items[3].style, 0x50030001u);
}

// The history window: the list view by its class name, Load disabled until a row is chosen, and the
// line of an empty list sharing its place with the notes.
TEST(DialogTemplate, TheHistoryWindow) {
    const Parsed p = parse(
        templateBytes(historyTemplate({"Settings history", "V1.03 on COM3", "None yet", "Load", "Close"})));
    EXPECT_EQ(p.caption, "Settings history");
    ASSERT_EQ(p.items.size(), 6u);
    EXPECT_EQ(p.items[0].text, "V1.03 on COM3");
    EXPECT_EQ(p.items[1].id, history_item::LIST);
    EXPECT_EQ(p.items[1].windowClass, "SysListView32");
    EXPECT_EQ(p.items[2].text, "None yet");
    EXPECT_EQ(p.items[3].windowClass, "#129");  // an edit field
    EXPECT_EQ(std::tie(p.items[2].x, p.items[2].y), std::tie(p.items[3].x, p.items[3].y));
    // IDs 1 and 2 are IDOK and IDCANCEL, which the dialog manager sends for Enter and Escape.
    EXPECT_EQ(p.items[4].id, 1);
    EXPECT_EQ(p.items[4].text, "Load");
    EXPECT_NE(p.items[4].style & 0x08000000u, 0u) << "disabled";
    EXPECT_EQ(p.items[5].id, 2);
    EXPECT_EQ(p.items[5].text, "Close");
    // Every item on a DWORD boundary also in the aligned words the dialog manager takes.
    const std::vector<std::uint8_t> bytes = templateBytes(historyTemplate({"a", "b", "c", "d", "e"}));
    const std::vector<std::uint32_t> words = alignedTemplateBytes(historyTemplate({"a", "b", "c", "d", "e"}));
    // Whole words can hold more than the bytes need: 10 bytes take 3 words, 12 bytes. The check
    // also keeps memcmp within the words; padding at the end is not compared.
    ASSERT_GE(words.size() * 4, bytes.size());
    EXPECT_EQ(std::memcmp(words.data(), bytes.data(), bytes.size()), 0);
}

}  // namespace
