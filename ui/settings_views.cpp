/*
 * Turns settings, their differences and refused input into the marks, notices and history rows the
 * window shows. panelMarks takes each change from device::settingsChanges, finds its control
 * through controlOf and its words through deviceValue; refusedFields fills the same PanelMark type
 * from what a send refused. historyRows passes the known steps to changesText, which shares label
 * with refusedFields. No state is kept between calls, and `language` indexes the text tables
 * directly, so it must be a valid row.
 */
#include "ui/settings_views.h"

#include <string_view>

#include "device/settings_io.h"
#include "ui/control_ids.h"
#include "ui/settings_files_texts.h"
#include "ui/texts.h"

namespace ui {

namespace {

using device::SettingField;

// The panel's label of a field, without its colon ("Signal Period:" -> "Signal Period").
std::string label(SettingField field, int language) {
    // This start value is the answer for DecimalPlaces, whose case just leaves the switch. A new
    // field without a case of its own would therefore be labelled as decimal places.
    int text = TXT_DECIMAL_PLACES;
    switch (field) {
        case SettingField::InUse:
            text = TXT_ACTIVE;
            break;
        case SettingField::Type:
            text = TXT_TYPE;
            break;
        case SettingField::SignalPeriod:
            text = TXT_SIGNAL_PERIOD;
            break;
        case SettingField::Reverse:
            text = TXT_COUNTING_DIRECTION;
            break;
        case SettingField::Unit:
            text = TXT_UNIT;
            break;
        case SettingField::MachineZeroMode:
            text = TXT_MACHINE_ZERO;
            break;
        case SettingField::MachineZeroOffset:
            text = TXT_MACHINE_ZERO_OFFSET;
            break;
        case SettingField::DecimalPlaces:
            break;
    }
    // The panel's own text is reused so that messages name a field as the panel does; the colon
    // goes because the label ends up inside a sentence or list.
    std::string words = UiText[language][text];
    if (!words.empty() && words.back() == ':')
        words.pop_back();
    return words;
}

// The axis is used as an array index only inside the per-axis cases. The decimal places have one
// control for the whole device, so that case leaves the switch and `a` is not used, which matters
// because it can be -1 there.
int controlOf(const device::SettingChange& change) {
    const int a = change.axis;
    switch (change.field) {
        case SettingField::InUse:
            return id::ACTIVE_CHECK[a];
        case SettingField::Type:
            return id::TYPE_COMBO[a];
        case SettingField::SignalPeriod:
            return id::PERIOD_EDIT[a];
        case SettingField::Reverse:
            return id::REVERSE_CHECK[a];
        case SettingField::Unit:
            return id::UNIT_COMBO[a];
        case SettingField::MachineZeroMode:
            return id::ZERO_MODE_COMBO[a];
        case SettingField::MachineZeroOffset:
            return id::OFFSET_EDIT[a];
        case SettingField::DecimalPlaces:
            break;
    }
    return id::DECIMALS_COMBO;
}

// A list's item when the value has one, else the number itself.
std::string itemOrNumber(int index, int count, const char* const* items) {
    // With three items, index 2 gives the last one and index 3 gives the text "3", so a value
    // outside the list is not read past its end.
    return index >= 0 && index < count ? std::string(items[index]) : std::to_string(index);
}

// The device's value of a field as the panel would show it.
std::string deviceValue(const device::SettingChange& change, const device::DeviceSettings& s, int language) {
    const int a = change.axis;
    // A value other than 0 and 1 is shown as its number, so a 2 appears as "2" and is not passed
    // off as on.
    const auto onOff = [&](int value) {
        return value == 0 || value == 1
                   ? std::string(SettingsFilesText[language][value == 1 ? SFT_ON : SFT_OFF])
                   : std::to_string(value);
    };
    switch (change.field) {
        case SettingField::InUse:
            return onOff(s.active[a]);
        case SettingField::Type:
            // Encoder types count from 1 and the list from 0, so type 1 takes the first item.
            return itemOrNumber(s.encType[a] - 1, device::ENCODER_TYPE_COUNT, device::EncoderTypeList);
        case SettingField::SignalPeriod:
            return device::fieldText(s.encPeriod[a]);
        case SettingField::Reverse:
            return onOff(s.encDir[a]);
        case SettingField::Unit:
            return itemOrNumber(s.dim[a], device::UNIT_COUNT, device::UnitList);
        case SettingField::MachineZeroMode:
            // The mode names stand one after another in the UiText row, so a pointer to the first
            // of them serves as the list. Their order there must follow the mode numbers.
            return itemOrNumber(s.originMode[a], device::MACHINE_ZERO_MODE_COUNT,
                                &UiText[language][MACHINE_ZERO_MODE_FIRST_TEXT]);
        case SettingField::MachineZeroOffset:
            return device::fieldText(s.originOffset[a]);
        case SettingField::DecimalPlaces:
            break;
    }
    return itemOrNumber(s.resolution, device::DECIMAL_PLACES_COUNT, device::DecimalPlacesList);
}

}  // namespace

std::vector<PanelMark> panelMarks(const device::DeviceSettings& loaded, const device::DeviceSettings& device,
                                  int language) {
    std::vector<PanelMark> marks;
    for (const device::SettingChange& change : device::settingsChanges(device, loaded, true)) {
        // Kept because both texts need it: the tooltip gives the device's value alone, the
        // description gives it first and the loaded value second.
        const std::string from = deviceValue(change, device, language);
        marks.push_back(
            {controlOf(change), withValues(SettingsFilesText[language][SFT_MARK_TIP], {from}),
             withValues(AccessText[language][ACC_CHANGES], {from, deviceValue(change, loaded, language)})});
    }
    return marks;
}

namespace {

// What was typed, as a message quotes it: a long text by its start (cut between characters).
std::string quoted(const std::string& typed) {
    // Counted in bytes, not characters. The three dots come on top, so a shortened quote has at
    // most 43 bytes.
    constexpr std::size_t MAX_QUOTED_BYTES = 40;
    if (typed.size() <= MAX_QUOTED_BYTES)
        return typed;
    // UTF-8 continuation bytes have the form 10xxxxxx, so the end moves back until it stands on
    // the first byte of a character. If a two-byte character fills bytes 39 and 40, the end goes
    // from 40 to 39 and the whole character is left out; cutting at 40 would leave half of it.
    std::size_t end = MAX_QUOTED_BYTES;
    while (end > 0 && (static_cast<unsigned char>(typed[end]) & 0xC0) == 0x80) --end;
    return typed.substr(0, end) + "...";
}

}  // namespace

RefusedFields refusedFields(const device::SendInput& typed, const device::SendResult& sent,
                            const device::DeviceSettings& asSent, int language) {
    struct Field {
        SettingField field;
        const bool* refused;
        const std::string* text;
        const double* kept;
        const int* controlIds;
    };
    // One row per kind of field, with pointers to per-axis arrays that belong to the arguments or
    // the id tables, so the rows are good only during this call. Another kind of field that can be
    // refused needs just another row.
    const Field fields[] = {
        {SettingField::SignalPeriod, sent.periodRefused, typed.periodText, asSent.encPeriod, id::PERIOD_EDIT},
        {SettingField::MachineZeroOffset, sent.offsetRefused, typed.offsetText, asSent.originOffset,
         id::OFFSET_EDIT},
    };
    RefusedFields out;
    std::string lines;
    // Axes outside, fields inside: the notice lists both fields of one axis before it goes on to
    // the next.
    for (int a = 0; a < device::AXIS_COUNT; ++a) {
        for (const Field& f : fields) {
            if (!f.refused[a])
                continue;
            // The tooltip says it all, to a screen reader too.
            const std::string tip = withValues(FieldText[language][FIELD_REFUSED_TIP],
                                               {quoted(f.text[a]), device::fieldText(f.kept[a])});
            out.marks.push_back({f.controlIds[a], tip, tip});
            // The line break comes first, so the first line starts below the colon that ends the
            // notice's heading.
            lines += "\n" + withValues(FieldText[language][FIELD_REFUSED_LINE],
                                       {label(f.field, language), std::string(1, device::AXIS_NAME[a]),
                                        quoted(f.text[a])});
        }
    }
    // The brackets make ":" join the std::string first; without them two plain character pointers
    // would be added, which does not compile.
    if (!out.marks.empty())
        out.notice = FieldText[language][FIELD_REFUSED_NOTICE] + (":" + lines);
    return out;
}

// Must list whatever controlOf can return, so a setting added there needs its control here as
// well.
std::vector<int> markableControls() {
    std::vector<int> ids{id::DECIMALS_COMBO};
    for (int a = 0; a < device::AXIS_COUNT; ++a)
        for (int controlId :
             {id::ACTIVE_CHECK[a], id::TYPE_COMBO[a], id::PERIOD_EDIT[a], id::REVERSE_CHECK[a],
              id::UNIT_COMBO[a], id::ZERO_MODE_COMBO[a], id::OFFSET_EDIT[a]})
            ids.push_back(controlId);
    return ids;
}

std::string changesText(const std::vector<device::SettingChange>& changes, int language) {
    if (changes.empty())
        return SettingsFilesText[language][SFT_HISTORY_NO_CHANGE];
    std::string text;
    // -2 equals no axis and not -1 either, so the first change opens a group even when it belongs
    // to the whole device. Changes are not sorted here: those of one axis must follow each other,
    // or the axis gets a second group.
    int group = -2;  // the axis of the group being written; -1 for the settings of every axis
    for (const device::SettingChange& change : changes) {
        if (change.axis != group) {
            if (!text.empty())
                text += "; ";
            if (change.axis >= 0)
                text += std::string(1, device::AXIS_NAME[change.axis]) + ": ";
            group = change.axis;
        } else {
            text += ", ";
        }
        text += label(change.field, language);
    }
    return text;
}

std::vector<HistoryRow> historyRows(const device::UnitHistory& history, const device::DeviceSettings* now,
                                    int language) {
    // Runs parallel to history.entries, with the same index. A step without a value means its
    // changes are not known and leaves the cell empty, while an empty list of changes gets the
    // words for no change.
    const auto steps = device::changesAtEachStep(history, now);
    const HistoryRow notMadeHere{{}, SettingsFilesText[language][SFT_NOT_MADE_HERE], {}, true};
    std::vector<HistoryRow> rows;
    if (now != nullptr && device::continuityNow(history, *now) == device::Continuity::NotMadeHere)
        rows.push_back(notMadeHere);
    // Counts down from the newest entry. The test comes before the decrement takes effect, so the
    // unsigned index ends cleanly after 0 and an empty history gives no pass.
    for (std::size_t i = history.entries.size(); i-- > 0;) {
        const device::HistoryEntry& entry = history.entries[i];
        rows.push_back({device::historyTimeText(entry.kept),
                        steps[i].has_value() ? changesText(*steps[i], language) : std::string(), entry.path});
        // Rows run from new to old, so a row added after the entry stands between it and the older
        // one, where the line breaks off.
        if (entry.notMadeHere)
            rows.push_back(notMadeHere);
    }
    return rows;
}

// Goes through the template once and does not look at inserted values again, so a "%1" that a user
// typed into a field is shown as typed.
std::string withValues(const char* text, const std::vector<std::string>& values) {
    std::string out;
    for (std::string_view rest(text); !rest.empty();) {
        const std::size_t at = rest.find('%');
        // Just one digit from 1 to 9 counts, and only if a value was given for it: "%10" is the
        // first value followed by "0", and "%3" with two values stays as it is.
        const bool placeholder = at != std::string_view::npos && at + 1 < rest.size() &&
                                 rest[at + 1] >= '1' && rest[at + 1] <= '9' &&
                                 static_cast<std::size_t>(rest[at + 1] - '1') < values.size();
        if (!placeholder) {
            // A percent sign that is no placeholder is copied along with the text before it, which
            // keeps the loop moving. "5% of %1" first yields "5%", then " of " and the value.
            const std::size_t end = at == std::string_view::npos ? rest.size() : at + 1;
            out.append(rest.substr(0, end));
            rest.remove_prefix(end);
            continue;
        }
        out.append(rest.substr(0, at));
        out += values[static_cast<std::size_t>(rest[at + 1] - '1')];
        rest.remove_prefix(at + 2);
    }
    return out;
}

}  // namespace ui
