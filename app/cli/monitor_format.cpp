/*
 * Turns one polled tick, or an event between ticks, into a finished line of text, CSV or JSON.
 * monitorLayout first fixes from the device settings which axes, units and amplitudes appear; the
 * header, the query mask and the lines then work from that same layout, which keeps the CSV
 * columns in step with their header. monitorLine picks the formatter, and all three formatters get
 * positions through positionText, so they share its rounding. A value the tick did not deliver
 * shows as a question mark, an empty field or null.
 */
#include "app/cli/monitor_format.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "device/display.h"

namespace cli {
namespace {

using device::AXIS_COUNT;

// The position as the device's decimal places give it; empty when no position came this tick or the
// number does not fit the display (shown there as dashes).
std::string positionText(const MonitorLayout& layout, const MonitorTick& tick, int axis) {
    if (!tick.result.positionKnown(axis))
        return {};
    char text[device::POSITION_TEXT_SIZE];
    device::formatPosition(text, tick.result.sample.position[axis], layout.decimals);
    // A negative number has one minus and then a digit, so two dashes mark the overflow text:
    // "-1.5" passes, "-------" becomes empty.
    if (text[0] == '-' && text[1] == '-')
        return {};  // "-------": too long to show
    return text;
}

// CSV and JSON take the clamped number from here; the text line hands the unclamped sample to
// formatAmplitude instead.
int amplitudeOf(const MonitorTick& tick, int axis) {
    return device::clampAmplitude(tick.result.sample.amplitude[axis]);
}

std::string padLeft(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// Width on screen: a UTF-8 continuation byte adds nothing ("µm" is two columns).
std::size_t columns(const std::string& text) {
    std::size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

// Pads by screen columns, not bytes: "µm" is three bytes but two columns, so a width of 4 adds two
// spaces. A longer text is kept whole, never cut.
std::string padRight(const std::string& text, std::size_t width) {
    const std::size_t n = columns(text);
    return n >= width ? text : text + std::string(width - n, ' ');
}

std::string textLine(const MonitorLayout& layout, const MonitorTick& tick) {
    std::string line;
    for (int a = 0; a < AXIS_COUNT; ++a) {
        if (!layout.axisShown[a])
            continue;
        const std::string position = positionText(layout, tick, a);
        line += std::string(1, device::AXIS_NAME[a]) + ": " + padLeft(position.empty() ? "?" : position, 12) +
                " " + padRight(layout.unit[a].empty() ? "?" : layout.unit[a], 4) + " " +
                (!tick.result.lampKnown(a) ? " ? "
                 : tick.result.lampOn[a]   ? "REF"
                                           : "---");
        if (layout.amplitudes) {
            // The rest of the buffer is zero, so replacing the first character still leaves a
            // terminated string. "-" stays for an axis whose amplitude is not queried, "?" means
            // it was queried but did not arrive.
            char amplitude[device::POSITION_TEXT_SIZE] = "-";
            if (layout.amplitudeShown[a] && !tick.result.amplitudeKnown(a))
                amplitude[0] = '?';
            else if (layout.amplitudeShown[a])
                device::formatAmplitude(amplitude, tick.result.sample.amplitude[a]);
            line += " " + padLeft(amplitude, 5);
        }
        line += "  |  ";
    }
    // Stays "?" unless the tick brought an error reply that could be parsed.
    char error[32] = "?";
    if (tick.result.errorParsed)
        device::formatDeviceError(error, tick.errorCode);
    return line + error + "\n";
}

std::string csvLine(const MonitorLayout& layout, const MonitorTick& tick) {
    std::string line = std::to_string(tick.number) + "," + std::to_string(tick.elapsedMs);
    for (int a = 0; a < AXIS_COUNT; ++a) {
        if (!layout.axisShown[a])
            continue;
        // An unknown value leaves its field empty but keeps the comma, so the row has as many
        // columns as monitorHeader announced. The field order here must match the order there.
        line += "," + positionText(layout, tick, a) + "," + layout.unit[a] + "," +
                (!tick.result.lampKnown(a) ? ""
                 : tick.result.lampOn[a]   ? "1"
                                           : "0");
        if (layout.amplitudes)
            line += "," + (layout.amplitudeShown[a] && tick.result.amplitudeKnown(a)
                               ? std::to_string(amplitudeOf(tick, a))
                               : std::string());
    }
    return line + "," + (tick.result.errorParsed ? std::to_string(tick.errorCode) : std::string()) + "\n";
}

std::string jsonLine(const MonitorLayout& layout, const MonitorTick& tick) {
    nlohmann::ordered_json line;
    line["tick"] = tick.number;
    line["time_ms"] = tick.elapsedMs;
    // This reference is good only until the next key is added to `line`: ordered_json keeps its
    // members in a vector, which may move them. So "error" is added after the last axis is stored.
    nlohmann::ordered_json& axes = line["axes"] = nlohmann::ordered_json::object();
    for (int a = 0; a < AXIS_COUNT; ++a) {
        if (!layout.axisShown[a])
            continue;
        nlohmann::ordered_json axis;
        // The number as the display rounds it, so that a reader sees the device's decimal places.
        const std::string position = positionText(layout, tick, a);
        double value = 0.0;
        // from_chars expects a period whatever the locale. Going through the text keeps the
        // display's rounding, though a JSON number drops trailing zeros: "1.250" goes out as 1.25.
        // An empty or unreadable text gives null.
        if (!position.empty() &&
            std::from_chars(position.data(), position.data() + position.size(), value).ec == std::errc())
            axis["position"] = value;
        else
            axis["position"] = nullptr;
        // A default-constructed ordered_json is null, so the key stays present when the value is
        // unknown; the same holds for the other values below.
        axis["unit"] =
            layout.unit[a].empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(layout.unit[a]);
        axis["ref"] = tick.result.lampKnown(a) ? nlohmann::ordered_json(tick.result.lampOn[a])
                                               : nlohmann::ordered_json();
        // Without --amplitudes the key is missing altogether; with it, an axis that has no
        // amplitude to show gets null.
        if (layout.amplitudes)
            axis["amplitude"] = layout.amplitudeShown[a] && tick.result.amplitudeKnown(a)
                                    ? nlohmann::ordered_json(amplitudeOf(tick, a))
                                    : nlohmann::ordered_json();
        axes[std::string(1, device::AXIS_LETTER[a])] = axis;
    }
    line["error"] =
        tick.result.errorParsed ? nlohmann::ordered_json(tick.errorCode) : nlohmann::ordered_json();
    // dump() without an indent writes no line breaks, which keeps one object per line.
    return line.dump() + "\n";
}

}  // namespace

MonitorLayout monitorLayout(const device::DeviceState& state, bool amplitudes) {
    MonitorLayout layout;
    const device::DeviceSettings& s = state.settings;
    // With no axis in use every axis is shown, so the output is not left without positions: active
    // 0,1,0 shows only the second axis, 0,0,0 shows all three.
    const bool noneInUse = s.active[0] == 0 && s.active[1] == 0 && s.active[2] == 0;
    layout.amplitudes = amplitudes;
    layout.decimals = state.displayDecimals;
    for (int a = 0; a < AXIS_COUNT; ++a) {
        layout.axisShown[a] = noneInUse || s.active[a] != 0;
        // A TTL encoder has no analog signal to measure, which is why the window offers no amplitude for it.
        layout.amplitudeShown[a] = amplitudes && layout.axisShown[a] && s.encType[a] != device::ENC_TYPE_TTL;
        // The index is checked before it reaches UnitList; one outside the list leaves the unit
        // empty, which the lines show as "?", an empty field or null.
        if (s.dim[a] >= 0 && s.dim[a] < device::UNIT_COUNT)
            layout.unit[a] = device::UnitList[s.dim[a]];
    }
    return layout;
}

// With the first and third axes shown, bits 0 and 2 are set and the mask is 5.
unsigned amplitudeMask(const MonitorLayout& layout) {
    unsigned mask = 0;
    for (int a = 0; a < AXIS_COUNT; ++a)
        if (layout.amplitudeShown[a])
            mask |= 1u << a;
    return mask;
}

// The columns must follow csvLine exactly. Two shown axes with amplitudes give 2 + 2 * 4 + 1 = 11
// columns, without amplitudes 9.
std::string monitorHeader(MonitorFormat format, const MonitorLayout& layout) {
    if (format != MonitorFormat::Csv)
        return {};
    std::string header = "tick,time_ms";
    for (int a = 0; a < AXIS_COUNT; ++a) {
        if (!layout.axisShown[a])
            continue;
        const std::string p(1, device::AXIS_LETTER[a]);
        header += "," + p + "_position," + p + "_unit," + p + "_ref";
        if (layout.amplitudes)
            header += "," + p + "_amplitude";
    }
    return header + ",error\n";
}

std::string monitorLine(MonitorFormat format, const MonitorLayout& layout, const MonitorTick& tick) {
    switch (format) {
        case MonitorFormat::Csv:
            return csvLine(layout, tick);
        case MonitorFormat::Json:
            return jsonLine(layout, tick);
        // Text leaves the switch and is formatted by the return below, which also gives every path
        // a result.
        case MonitorFormat::Text:
            break;
    }
    return textLine(layout, tick);
}

std::string monitorEvent(MonitorFormat format, const std::string& text, long elapsedMs) {
    switch (format) {
        case MonitorFormat::Text: {
            char seconds[32];
            // Tenths are cut, not rounded: 1999 ms gives 1 and 999 / 100 = 9, so "1.9".
            std::snprintf(seconds, sizeof seconds, "%ld.%ld", elapsedMs / 1000, elapsedMs % 1000 / 100);
            return "-- " + text + " at " + seconds + " s --\n";
        }
        case MonitorFormat::Json: {
            nlohmann::ordered_json doc;
            doc["event"] = text;
            doc["time_ms"] = elapsedMs;
            return doc.dump() + "\n";
        }
        case MonitorFormat::Csv:
            break;
    }
    return {};
}

}  // namespace cli
