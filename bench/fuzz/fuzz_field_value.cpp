// The period/offset field text as typed by the user: device::parseFieldValue must convert exactly as
// the C library's "%lf" (true and the value when a number converts, false and the value untouched
// otherwise), and must never read past the text's NUL (AddressSanitizer). Overlong texts included.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include "bench/fuzz/fuzz_support.h"
#include "device/settings_io.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzz::asText(data, size);
    // An exact-size heap copy, so that reading beyond the NUL is caught.
    std::unique_ptr<char[]> buf(new char[text.size() + 1]);
    std::memcpy(buf.get(), text.c_str(), text.size() + 1);

    const double SENTINEL = -12345.678;
    double got = SENTINEL;
    const bool ok = device::parseFieldValue(buf.get(), got);
    if (!ok && std::memcmp(&got, &SENTINEL, sizeof got) != 0)
        fuzz::fail("value changed although nothing converted", text);
    if (!fuzz::plainNumberText(text, 30))
        return 0;

    double want = SENTINEL;
    errno = 0;
    const bool wantOk = std::sscanf(text.c_str(), "%lf", &want) == 1;
    if (errno == ERANGE || (wantOk && (!std::isfinite(want) || (want != 0 && !std::isnormal(want)))))
        return 0;
    if (ok != wantOk)
        fuzz::fail("converts where sscanf does not, or the reverse", text);
    if (ok && std::memcmp(&got, &want, sizeof got) != 0)
        fuzz::fail("value differs from sscanf", text);
    return 0;
}
