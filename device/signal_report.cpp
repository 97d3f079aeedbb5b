/*
 * Builds the texts of a signal check's report by appending to strings and hands them to the file
 * writer. signalCsv and travelText read the recorder directly, while signalJson and
 * signalSummaryText work from a finished SignalSummary; saveSignalReport takes that summary
 * itself, so one recorder feeds both the table and the document. The JSON is assembled by hand:
 * each helper returns one complete value, and its caller places the commas and the line breaks
 * around it. Axes that were not part of the check are left out of every text, and no state is kept
 * between calls.
 */
#include "device/signal_report.h"

#include "device/device_text.h"
#include "serial/os_files.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace device {

namespace {

// Shortest text that reads back as the same value; integers without a fraction.
template <typename T>
std::string number(T value) {
    // 64 characters hold the shortest form of any float, double or 64-bit integer (a double needs
    // at most 24), so the error code is not looked at.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Positions are single precision as the device's replies are held: written as such, not with the
// digits of a double that only look precise.
std::string position(double value) {
    // Without the cast, a reply of 12.3 held as a float would print as 12.300000190734863; with it
    // the text is 12.3.
    return number(static_cast<float>(value));
}

std::string fixed(double value, int decimals) {
    char buffer[64];
    // The clamp keeps a caller's odd decimal count within the 0 to 6 that SignalReportInfo
    // documents. With six decimals even the largest float takes 47 characters at most, so
    // positions fit the buffer.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, std::clamp(decimals, 0, 6));
    // Only a far larger double fails to fit: 1e300 needs 301 digits before the period. The
    // buffer's content is then unspecified, so the shortest form (1e+300) is returned instead.
    if (result.ec != std::errc{})
        return number(value);
    return std::string(buffer, result.ptr);
}

std::string isoTime(const std::tm& t) {
    char buffer[96];  // room for any int the fields may hold
    // std::tm counts years from 1900 and months from 0, hence the two additions. No UTC offset is
    // written, so the reader has to take the time as local.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return buffer;
}

// A JSON string of the device's Windows-1252 bytes; control characters (C0, DEL, C1) as \u escapes, so
// that the document is safe to show on a terminal.
std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // The tests below run on the decoded code point, not on the byte: 0x80 becomes U+20AC and
        // is written as UTF-8, while 0x81, which the code page leaves free, stays U+0081 and is
        // escaped.
        const std::uint32_t code = windows1252CodePoint(static_cast<unsigned char>(c));
        if (code == '"' || code == '\\') {
            out += '\\';
            out += c;
        } else if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
            // Backslash, "u", four digits and the terminator take 7 of the 8 bytes; the code is at
            // most 0x9F in this branch, so four digits always suffice.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(code));
            out += escape;
        } else {
            appendUtf8(out, code);
        }
    }
    return out + "\"";
}

std::string jsonRanges(const std::vector<PositionRange>& ranges) {
    std::string out = "[";
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        // The separator goes in front of each pair but the first: ranges 0 to 1.5 and 3 to 4 give
        // [[0, 1.5], [3, 4]], and an empty list gives [].
        out += (i > 0 ? ", [" : "[") + position(ranges[i].low) + ", " + position(ranges[i].high) + "]";
    }
    return out + "]";
}

// The indentation is fixed for the one place signalJson inserts this object: six spaces for
// members, four for the closing brace. No newline follows the brace, because the caller must first
// decide whether a comma is due.
std::string jsonAxis(const AxisSummary& s, const std::string& unit) {
    std::string out = "{\n";
    out += "      \"unit\": " + jsonString(unit) + ",\n";
    out += "      \"samples\": " + number(s.samples) + ",\n";
    out += "      \"travel\": {\"low\": " + position(s.travelLow) + ", \"high\": " + position(s.travelHigh) +
           ", \"length\": " + position(s.travelHigh - s.travelLow) + "},\n";
    out += std::string("      \"moved\": ") + (s.moved ? "true" : "false") + ",\n";
    out += "      \"amplitude\": {\"lowest\": " + number(s.amplitudeLowest) +
           ", \"mean\": " + fixed(s.amplitudeMean, 2) + ", \"highest\": " + number(s.amplitudeHighest) + "},\n";
    out += "      \"bands\": {";
    for (int band = 0; band < AMPLITUDE_BAND_COUNT; ++band) {
        // The band's number serves both as the enum value and as the index into the two arrays, so
        // these must keep the same order. The name goes in without escaping and must therefore
        // contain no quote or backslash.
        out += std::string(band > 0 ? ", " : "") + "\"" + bandName(static_cast<AmplitudeBand>(band)) +
               "\": {\"samples\": " + number(s.bandSamples[band]) + ", \"ranges\": " + jsonRanges(s.bandRanges[band]) +
               "}";
    }
    out += "},\n";
    out += "      \"reference_marks\": [";
    for (std::size_t i = 0; i < s.marks.size(); ++i) {
        const ReferenceMark& m = s.marks[i];
        out += std::string(i > 0 ? ", " : "") + "{\"position\": " + position(m.position) +
               ", \"lowest\": " + position(m.lowest) + ", \"highest\": " + position(m.highest) +
               ", \"passes\": " + number(m.passes) + "}";
    }
    out += "],\n";
    out += std::string("      \"verdict\": \"") + verdictName(s.verdict) + "\"\n";
    return out + "    }";
}

void appendRanges(std::string& out, const std::vector<PositionRange>& ranges, int decimals, const char* none) {
    if (ranges.empty()) {
        out += none;
        return;
    }
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        out += (i > 0 ? ", " : "") + fixed(ranges[i].low, decimals) + " .. " + fixed(ranges[i].high, decimals);
    }
}

// "label" padded so that the values of an axis line up.
std::string field(const char* label) {
    std::string text = std::string("  ") + label;
    // Width in characters, not bytes: UTF-8 continuation bytes take no column.
    const auto columns = std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; });
    // The 20 columns include the two leading spaces: "travel" takes 8 and gets 12 spaces. A label
    // of 18 characters or more still gets one space, so it cannot run into its value, though that
    // line no longer lines up.
    if (columns < 20)
        text.append(static_cast<std::size_t>(20 - columns), ' ');
    else
        text += ' ';
    return text;
}

}  // namespace

std::string signalCsv(const SignalRecorder& recorder) {
    std::string out = "time_s";
    for (int axis = 0; axis < AXIS_COUNT; ++axis) {
        // The header and the rows below skip axes by the same test in the same order; change one
        // without the other and the columns no longer match their names.
        if (!recorder.checked(static_cast<AxisIndex>(axis)))
            continue;
        const char letter = AXIS_LETTER[axis];
        for (const char* column : {"_position", "_amplitude", "_lamp"}) out += std::string(",") + letter + column;
    }
    out += "\n";
    // 40 bytes per row is an estimate that saves repeated reallocation, not a limit. A full
    // recording of 360,000 samples reserves about 14.4 MB here.
    out.reserve(out.size() + recorder.samples().size() * 40);
    for (const SignalSample& sample : recorder.samples()) {
        // Three decimals keep the millisecond exactly: 12345 ms is written as 12.345.
        out += fixed(sample.timeMs / 1000.0, 3);
        for (int axis = 0; axis < AXIS_COUNT; ++axis) {
            if (!recorder.checked(static_cast<AxisIndex>(axis)))
                continue;
            // The position is passed on as a float, so the shortest form is chosen for single
            // precision.
            out += ',' + number(sample.position[axis]) + ',' + number(static_cast<int>(sample.amplitude[axis])) +
                   ',' + ((sample.lamps & (1u << axis)) != 0 ? '1' : '0');
        }
        out += '\n';
    }
    return out;
}

std::string signalJson(const SignalSummary& summary, const SignalReportInfo& info) {
    std::string out = "{\n";
    out += "  \"firmware\": " + jsonString(info.firmware) + ",\n";
    out += "  \"started\": \"" + isoTime(info.started) + "\",\n";
    out += "  \"duration_s\": " + fixed(summary.durationMs / 1000.0, 3) + ",\n";
    out += "  \"ticks\": " + number(summary.ticks) + ",\n";
    out += "  \"samples\": " + number(summary.samples) + ",\n";
    out += "  \"skipped_ticks\": " + number(summary.skippedTicks) + ",\n";
    out += std::string("  \"verdict\": \"") + verdictName(summary.verdict) + "\",\n";
    out += "  \"axes\": {";
    // The axis index cannot decide about the comma, since the first axes may be unchecked: with
    // only the second axis checked, a test for index > 0 would put a comma before the first entry.
    bool first = true;
    for (int axis = 0; axis < AXIS_COUNT; ++axis) {
        if (!summary.axis[axis].checked)
            continue;
        out += std::string(first ? "\n" : ",\n") + "    \"" + AXIS_LETTER[axis] + "\": " +
               jsonAxis(summary.axis[axis], info.unit[axis]);
        first = false;
    }
    // With no checked axis the object closes on its own line as {}; otherwise the last entry still
    // needs its newline.
    out += first ? "}\n" : "\n  }\n";
    return out + "}\n";
}

std::string signalSummaryText(const SignalSummary& summary, const SignalReportInfo& info,
                              const SummaryLabels& labels) {
    const int d = info.decimals;
    std::string out = std::string(labels.title) + ": " + number(summary.samples) + " " + labels.samples + ", " +
                      fixed(summary.durationMs / 1000.0, 1) + " s";
    if (summary.skippedTicks > 0)
        out += " (" + number(summary.skippedTicks) + " " + labels.skipped + ")";
    out += "\n";
    for (int index = 0; index < AXIS_COUNT; ++index) {
        const AxisSummary& s = summary.axis[index];
        if (!s.checked)
            continue;
        out += std::string(labels.axis) + " " + AXIS_NAME[index];
        if (!info.unit[index].empty())
            out += " (" + info.unit[index] + ")";
        // The verdict's enum value indexes the label array, so translated labels must keep the
        // order good, check, bad.
        out += ": " + std::string(labels.verdict[static_cast<int>(s.verdict)]);
        if (!s.moved)
            out += std::string(" (") + labels.didNotMove + ")";
        out += "\n" + field(labels.travel);
        // Without samples there are no measured values to print, so the axis ends after its travel
        // line.
        if (s.samples == 0) {
            out += std::string(labels.none) + "\n";
            continue;
        }
        // The length is subtracted before rounding, so it may differ from the printed ends: 0.0004
        // to 1.0006 with three decimals shows 0.000 .. 1.001 (1.000).
        out += fixed(s.travelLow, d) + " .. " + fixed(s.travelHigh, d) + " (" + fixed(s.travelHigh - s.travelLow, d) +
               ")\n";
        out += field(labels.amplitude) + labels.lowest + " " + number(s.amplitudeLowest) + " %, " + labels.mean + " " +
               fixed(s.amplitudeMean, 1) + " %, " + labels.highest + " " + number(s.amplitudeHighest) + " %\n";
        for (int band = 0; band < AMPLITUDE_BAND_COUNT; ++band) {
            out += field(labels.band[band]);
            appendRanges(out, s.bandRanges[band], d, labels.none);
            out += "\n";
        }
        out += field(labels.marks);
        if (s.marks.empty())
            out += labels.none;
        for (std::size_t i = 0; i < s.marks.size(); ++i) {
            out += (i > 0 ? ", " : "") + fixed(s.marks[i].position, d) + " (" + number(s.marks[i].passes) + " " +
                   labels.passes + ")";
        }
        out += "\n";
    }
    out += std::string(labels.verdictLabel) + ": " + labels.verdict[static_cast<int>(summary.verdict)] + "\n";
    return out;
}

std::string travelText(const SignalRecorder& recorder, int decimals) {
    std::string out;
    for (int index = 0; index < AXIS_COUNT; ++index) {
        const auto axis = static_cast<AxisIndex>(index);
        if (!recorder.checked(axis))
            continue;
        // Testing the text so far, not the index, avoids a leading comma when the first axis is
        // unchecked.
        out += std::string(out.empty() ? "" : ", ") + AXIS_NAME[index] + " ";
        // One test serves all axes because each sample holds all of them. Before the first one the
        // recorder reports a travel of 0 to 0, which would look like a measurement.
        out += recorder.samples().empty() ? "-"
                                          : fixed(recorder.travelLow(axis), decimals) + " .. " +
                                                fixed(recorder.travelHigh(axis), decimals);
    }
    return out;
}

std::string reportBaseName(std::string_view firmware, const std::tm& t) {
    char stamp[96];
    // Unlike isoTime this stamp has no colons, which Windows does not allow in file names. It
    // resolves to one second, so two checks of the same firmware started within a second share a
    // base name.
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return fileNamePart(firmware) + "_signal-check_" + stamp;
}

ReportWriteResult saveSignalReport(const std::string& directory, const SignalRecorder& recorder,
                                   const SignalReportInfo& info, std::string png) {
    std::vector<ReportFile> files;
    // An empty plot adds no entry, so no empty image is written. The samples and the summary are
    // always included.
    if (!png.empty())
        files.push_back({".png", std::move(png)});
    files.push_back({".csv", signalCsv(recorder)});
    // The summary is taken here, after the table was built, so no tick may be added to the
    // recorder during this call if the two are to agree.
    files.push_back({".json", signalJson(recorder.summary(), info)});
    return writeReportFiles(directory, reportBaseName(info.firmware, info.started), files);
}

std::tm reportLocalTime(std::time_t t) {
    return serial::os::localTime(t);
}

}  // namespace device
