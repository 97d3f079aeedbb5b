// The period/offset field text as typed by the user: device::parseFieldValue takes a number only when the
// whole text, white space around it aside, is one number, and then reads it exactly as the C library's
// "%lf" does (true and that value; false and the value untouched otherwise). With the decimal comma, a
// comma reads as a period and nothing else changes; without it, a text with a comma is never a number.
// It must never read past the text's NUL (AddressSanitizer). Overlong texts included.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include "bench/fuzz/fuzz_support.h"
#include "device/settings_io.h"

namespace {

const double SENTINEL = -12345.678;

bool isSentinel(double value) {
    return std::memcmp(&value, &SENTINEL, sizeof value) == 0;
}

// The C library's reading of `text` as one number: "%lf" converts and nothing but white space follows.
bool scanfTakesWhole(const std::string& text, double& value) {
    int used = 0;
    errno = 0;
    if (std::sscanf(text.c_str(), "%lf%n", &value, &used) != 1)
        return false;
    for (std::size_t i = static_cast<std::size_t>(used); i < text.size(); ++i) {
        if (!std::isspace(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

void check(const std::string& text, bool decimalComma) {
    // An exact-size heap copy, so that reading beyond the NUL is caught.
    std::unique_ptr<char[]> buf(new char[text.size() + 1]);
    std::memcpy(buf.get(), text.c_str(), text.size() + 1);

    double got = SENTINEL;
    const bool ok = device::parseFieldValue(buf.get(), got, decimalComma);
    if (!ok && !isSentinel(got))
        fuzz::fail("value changed although the text was refused", text);
    if (ok && !decimalComma && text.find(',') != std::string::npos)
        fuzz::fail("a comma taken without the decimal comma", text);
    if (!fuzz::plainNumberText(text, 30))
        return;

    std::string asScanfReads = text;
    if (decimalComma) {
        // More than one comma, or a comma beside a period, is never one number: reading the commas
        // as periods shows that to sscanf too.
        for (char& c : asScanfReads) {
            if (c == ',')
                c = '.';
        }
    } else if (text.find(',') != std::string::npos) {
        return;  // checked above
    }
    double want = SENTINEL;
    const bool wantOk = scanfTakesWhole(asScanfReads, want);
    if (errno == ERANGE || (wantOk && (!std::isfinite(want) || (want != 0 && !std::isnormal(want)))))
        return;
    if (ok != wantOk)
        fuzz::fail("takes a text sscanf does not read whole as one number, or the reverse", text);
    if (ok && std::memcmp(&got, &want, sizeof got) != 0)
        fuzz::fail("value differs from sscanf", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzz::asText(data, size);
    check(text, false);
    check(text, true);
    return 0;
}
