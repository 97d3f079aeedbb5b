#include "ui/win32/dialog_template.h"

#include <algorithm>

#include "ui/resources_ids.h"

namespace ui::win32 {

namespace {

// The style of each kind, as the template gives it (every control also has WS_CHILD and WS_VISIBLE).
struct KindStyle {
    ControlKind kind;
    ControlStyle style;
};
constexpr KindStyle KIND_STYLES[] = {
    {ControlKind::PushButton, {ControlClass::Button, 0x50010000}},         // tab stop, push button
    {ControlKind::DefaultPushButton, {ControlClass::Button, 0x50010001}},  // tab stop, default push button
    {ControlKind::GroupBox, {ControlClass::Button, 0x50000007}},           // group box
    {ControlKind::CheckBox, {ControlClass::Button, 0x50010003}},           // tab stop, auto check box
    {ControlKind::PushLikeCheckBox, {ControlClass::Button, 0x50011003}},   // ... drawn as a push button
    {ControlKind::TextLeft, {ControlClass::Static, 0x50020000}},           // group, left
    {ControlKind::TextRight, {ControlClass::Static, 0x50020002}},          // group, right
    {ControlKind::Bitmap, {ControlClass::Static, 0x5000000E}},             // bitmap
    {ControlKind::SortedComboBox, {ControlClass::ComboBox, 0x50210102}},   // scroll bar, tab stop, sorted
    {ControlKind::ComboBox, {ControlClass::ComboBox, 0x50210002}},         // scroll bar, tab stop, drop-down
    {ControlKind::EditField, {ControlClass::Edit, 0x50810082}},            // border, tab stop, scrolls, right
    {ControlKind::Bar, {ControlClass::Progress, 0x50800001}},              // border, smooth
};

// The About box's controls.
constexpr std::uint32_t ABOUT_ICON_STYLE = 0x50000003;         // icon
constexpr std::uint32_t ABOUT_PRODUCT_STYLE = 0x50020080;      // group, no prefix
constexpr std::uint32_t ABOUT_LINE_STYLE = 0x50020000;         // group
constexpr std::uint32_t ABOUT_OK_STYLE = 0x50030001;           // group, tab stop, default push button
// The history window's: a dialog that opens centred on the main window.
constexpr std::uint32_t HISTORY_STYLE = ABOUT_STYLE | 0x00000800;  // ... centred
constexpr std::uint32_t HISTORY_TEXT_STYLE = 0x50000080;           // no prefix
constexpr std::uint32_t HISTORY_LIST_STYLE =
    0x5081000D;  // border, tab stop, report, one row, selection shown
constexpr std::uint32_t HISTORY_NOTES_STYLE = 0x50A10844;  // border, scroll bar, tab stop, read-only lines
constexpr std::uint32_t HISTORY_LOAD_STYLE = 0x58010001;   // tab stop, default push button, disabled
constexpr std::uint32_t HISTORY_CLOSE_STYLE = 0x50010000;  // tab stop, push button
constexpr std::uint32_t QUESTION_STYLE = HISTORY_STYLE;
constexpr std::uint32_t QUESTION_ICON_STYLE = 0x50000003;    // icon
constexpr std::uint32_t QUESTION_TEXT_STYLE = 0x50000080;    // no prefix, lines broken at words
constexpr std::uint32_t QUESTION_ACT_STYLE = 0x50010000;     // tab stop, push button
constexpr std::uint32_t QUESTION_CANCEL_STYLE = 0x50010001;  // tab stop, default push button
// The signal check window's: a window of its own (caption, system menu, thick frame, minimise and
// maximise boxes), centred, made visible when it is asked for.
constexpr std::uint32_t SIGNAL_CHECK_STYLE = 0x80CF0848;
constexpr std::uint32_t SIGNAL_CHECK_LABEL_STYLE = 0x50000000;
constexpr std::uint32_t SIGNAL_CHECK_BOX_STYLE = 0x50010003;     // tab stop, automatic check box
constexpr std::uint32_t SIGNAL_CHECK_BUTTON_STYLE = 0x50010000;  // tab stop, push button
constexpr std::uint32_t SIGNAL_CHECK_STATUS_STYLE = 0x50000080;  // no prefix, lines broken at words
constexpr std::uint32_t SIGNAL_CHECK_PLOT_STYLE = 0x5080000D;    // border, drawn by the window
constexpr std::uint32_t SIGNAL_CHECK_SUMMARY_STYLE =
    0x50A10844;  // border, scroll bar, tab stop, read-only lines
constexpr int SIGNAL_CHECK_WIDTH_DLU = 560;
constexpr int SIGNAL_CHECK_HEIGHT_DLU = 420;
constexpr int QUESTION_WIDTH_DLU = 240;
constexpr int QUESTION_HEIGHT_DLU = 70;
constexpr int HISTORY_WIDTH_DLU = 320;
constexpr int HISTORY_HEIGHT_DLU = 222;
constexpr std::int32_t CANCEL_ID = 2;
constexpr int ABOUT_WIDTH_DLU = 227;
constexpr int ABOUT_HEIGHT_DLU = 63;
constexpr std::int32_t NO_ID = -1;
constexpr std::int32_t OK_ID = 1;

constexpr std::uint16_t ORDINAL = 0xFFFF;  // an sz_Or_Ord that holds a number

class Writer {
  public:
    void u8(std::uint8_t v) { m_bytes.push_back(v); }
    void u16(std::uint16_t v) {
        u8(static_cast<std::uint8_t>(v & 0xFF));
        u8(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v & 0xFFFF));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    void i16(int v) { u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(v))); }
    // A NUL-terminated UTF-16 string from UTF-8.
    void text(const std::string& utf8) {
        for (char32_t c : decode(utf8)) {
            if (c >= 0x10000) {
                c -= 0x10000;
                u16(static_cast<std::uint16_t>(0xD800 + (c >> 10)));
                u16(static_cast<std::uint16_t>(0xDC00 + (c & 0x3FF)));
            } else {
                u16(static_cast<std::uint16_t>(c));
            }
        }
        u16(0);
    }
    void alignTo4() {
        while (m_bytes.size() % 4 != 0) u8(0);
    }
    std::vector<std::uint8_t> take() { return std::move(m_bytes); }

  private:
    // UTF-8 to code points; a byte that starts no valid sequence stands for itself (as Latin-1).
    static std::u32string decode(const std::string& s) {
        std::u32string out;
        for (std::size_t i = 0; i < s.size();) {
            const auto b = static_cast<unsigned char>(s[i]);
            const int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
            char32_t c = extra == 0 ? b : b & (0x3F >> extra);
            bool valid = b < 0x80 || (b >= 0xC0 && i + extra < s.size());
            for (int k = 1; valid && k <= extra; ++k) {
                const auto next = static_cast<unsigned char>(s[i + k]);
                valid = (next & 0xC0) == 0x80;
                c = (c << 6) | (next & 0x3F);
            }
            out.push_back(valid ? c : b);
            i += valid ? static_cast<std::size_t>(extra) + 1 : 1;
        }
        return out;
    }

    std::vector<std::uint8_t> m_bytes;
};

}  // namespace

ControlStyle styleOf(ControlKind kind) {
    for (const KindStyle& k : KIND_STYLES) {
        if (k.kind == kind)
            return k.style;
    }
    return {ControlClass::Static, 0x50000000};
}

Template mainTemplate() {
    Template t;
    t.style = MAIN_STYLE;
    t.exStyle = MAIN_EX_STYLE;
    t.w = DIALOG_WIDTH_DLU;
    t.h = DIALOG_HEIGHT_DLU;
    t.caption = DIALOG_TEMPLATE_CAPTION;
    for (const ControlSpec& spec : controlMap()) {
        const ControlStyle s = styleOf(spec.kind);
        TemplateItem item;
        item.style = s.style;
        item.x = spec.x;
        item.y = spec.y;
        item.w = spec.w;
        item.h = spec.h;
        item.id = spec.id;
        item.windowClass = s.windowClass;
        item.text = spec.text;
        item.resource = spec.image;
        t.items.push_back(item);
    }
    return t;
}

Template aboutTemplate(const std::string& productLine, const std::string& secondLine) {
    Template t;
    t.style = ABOUT_STYLE;
    t.w = ABOUT_WIDTH_DLU;
    t.h = ABOUT_HEIGHT_DLU;
    t.caption = ABOUT_CAPTION;
    t.items = {
        {ABOUT_ICON_STYLE, 14, 14, 20, 20, NO_ID, ControlClass::Static, {}, ICON_APP},
        {ABOUT_PRODUCT_STYLE, 42, 14, 170, 8, NO_ID, ControlClass::Static, productLine, 0},
        {ABOUT_LINE_STYLE, 42, 26, 114, 8, NO_ID, ControlClass::Static, secondLine, 0},
        {ABOUT_OK_STYLE, 170, 42, 50, 14, OK_ID, ControlClass::Button, ABOUT_OK_TEXT, 0},
    };
    return t;
}

Template historyTemplate(const HistoryTexts& texts) {
    Template t;
    t.style = HISTORY_STYLE;
    t.w = HISTORY_WIDTH_DLU;
    t.h = HISTORY_HEIGHT_DLU;
    t.caption = texts.caption;
    // The empty list's line and the notes share a place: one of them is shown.
    t.items = {
        // What the history follows takes two lines.
        {HISTORY_TEXT_STYLE, 7, 7, 306, 16, history_item::UNIT, ControlClass::Static, texts.unit, 0},
        {HISTORY_LIST_STYLE, 7, 27, 306, 124, history_item::LIST, ControlClass::ListView, {}, 0},
        {HISTORY_TEXT_STYLE, 7, 156, 306, 8, history_item::EMPTY, ControlClass::Static, texts.empty, 0},
        {HISTORY_NOTES_STYLE, 7, 156, 306, 40, history_item::NOTES, ControlClass::Edit, {}, 0},
        // Room for the longest of its texts, "In die Einstellungen laden".
        {HISTORY_LOAD_STYLE, 149, 201, 110, 14, OK_ID, ControlClass::Button, texts.load, 0},
        {HISTORY_CLOSE_STYLE, 263, 201, 50, 14, CANCEL_ID, ControlClass::Button, texts.close, 0},
    };
    return t;
}

Template signalCheckTemplate(const SignalCheckTexts& texts) {
    namespace item = signal_check_item;
    Template t;
    t.style = SIGNAL_CHECK_STYLE;
    t.exStyle = MAIN_EX_STYLE;
    t.w = SIGNAL_CHECK_WIDTH_DLU;
    t.h = SIGNAL_CHECK_HEIGHT_DLU;
    t.caption = texts.caption;
    // The places are the window's first size; the window lays the plot and the summary out anew as its
    // size changes.
    t.items = {
        {SIGNAL_CHECK_LABEL_STYLE, 7, 9, 40, 8, item::AXES_LABEL, ControlClass::Static, texts.axes, 0},
        {SIGNAL_CHECK_BOX_STYLE, 50, 7, 24, 12, item::AXIS_BOX[0], ControlClass::Button, "X", 0},
        {SIGNAL_CHECK_BOX_STYLE, 78, 7, 24, 12, item::AXIS_BOX[1], ControlClass::Button, "Y", 0},
        {SIGNAL_CHECK_BOX_STYLE, 106, 7, 24, 12, item::AXIS_BOX[2], ControlClass::Button, "Z", 0},
        {SIGNAL_CHECK_BUTTON_STYLE, 389, 6, 50, 14, item::START, ControlClass::Button, texts.start, 0},
        {SIGNAL_CHECK_BUTTON_STYLE, 443, 6, 50, 14, item::STOP, ControlClass::Button, texts.stop, 0},
        {SIGNAL_CHECK_BUTTON_STYLE, 497, 6, 56, 14, item::SAVE, ControlClass::Button, texts.save, 0},
        {SIGNAL_CHECK_STATUS_STYLE, 7, 25, 546, 16, item::STATUS, ControlClass::Static, {}, 0},
        {SIGNAL_CHECK_PLOT_STYLE, 7, 44, 546, 280, item::PLOT, ControlClass::Static, {}, 0},
        {SIGNAL_CHECK_SUMMARY_STYLE, 7, 328, 546, 85, item::SUMMARY, ControlClass::Edit, {}, 0},
    };
    return t;
}

Template questionTemplate(const QuestionTexts& texts) {
    Template t;
    t.style = QUESTION_STYLE;
    t.w = QUESTION_WIDTH_DLU;
    t.h = QUESTION_HEIGHT_DLU;
    t.caption = texts.caption;
    t.items = {
        {QUESTION_ICON_STYLE, 10, 10, 20, 20, question_item::ICON, ControlClass::Static, {}, 0},
        {QUESTION_TEXT_STYLE, 40, 10, 190, 32, question_item::TEXT, ControlClass::Static, texts.text, 0},
        {QUESTION_ACT_STYLE, 86, 49, 70, 14, OK_ID, ControlClass::Button, texts.act, 0},
        {QUESTION_CANCEL_STYLE, 162, 49, 70, 14, CANCEL_ID, ControlClass::Button, texts.cancel, 0},
    };
    return t;
}

std::vector<std::uint8_t> templateBytes(const Template& t) {
    Writer w;
    // DLGTEMPLATEEX
    w.u16(1);       // dlgVer
    w.u16(0xFFFF);  // signature
    w.u32(0);       // helpID
    w.u32(t.exStyle);
    w.u32(t.style);
    w.u16(static_cast<std::uint16_t>(t.items.size()));
    w.i16(0);
    w.i16(0);
    w.i16(t.w);
    w.i16(t.h);
    w.u16(0);  // no menu
    w.u16(0);  // the dialog class
    w.text(t.caption);
    // The style has DS_SETFONT: the font follows.
    w.u16(static_cast<std::uint16_t>(t.fontPoints));
    w.u16(400);  // normal weight
    w.u8(0);     // not italic
    w.u8(1);     // the default character set
    w.text(DIALOG_FONT);
    for (const TemplateItem& item : t.items) {
        // DLGITEMTEMPLATEEX, each on a DWORD boundary
        w.alignTo4();
        w.u32(0);  // helpID
        w.u32(0);  // exStyle
        w.u32(item.style);
        w.i16(item.x);
        w.i16(item.y);
        w.i16(item.w);
        w.i16(item.h);
        w.u32(static_cast<std::uint32_t>(item.id));
        if (item.windowClass == ControlClass::Progress) {
            w.text(PROGRESS_CLASS_NAME);
        } else if (item.windowClass == ControlClass::ListView) {
            w.text(LIST_VIEW_CLASS_NAME);
        } else {
            w.u16(ORDINAL);
            w.u16(static_cast<std::uint16_t>(item.windowClass));
        }
        if (item.resource != 0) {
            w.u16(ORDINAL);
            w.u16(static_cast<std::uint16_t>(item.resource));
        } else {
            w.text(item.text);
        }
        w.u16(0);  // no creation data
    }
    return w.take();
}

std::vector<std::uint32_t> alignedTemplateBytes(const Template& t) {
    const std::vector<std::uint8_t> bytes = templateBytes(t);
    std::vector<std::uint32_t> aligned((bytes.size() + sizeof(std::uint32_t) - 1) / sizeof(std::uint32_t), 0);
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<std::uint8_t*>(aligned.data()));
    return aligned;
}

}  // namespace ui::win32
