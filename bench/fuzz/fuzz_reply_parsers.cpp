// The reply parsers of every format ("%d", "%f", "%lf" in runs of 1 to 3, and longer runs to check the
// bounds of the output array). The first byte picks the parser and the field count, the rest is the
// reply text. Checks: the count returned is 0..count, fields from the count on keep their values, no
// byte outside the array is touched (AddressSanitizer), and on plain number texts the values equal
// what sscanf assigns in the "C" locale.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/fuzz/fuzz_support.h"
#include "serial/exchange.h"

namespace {

constexpr int MAX_FIELDS = 6;

template <typename T>
bool sameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// sscanf with "%d %d ..." (or %f / %lf) for `count` fields.
template <typename T>
int referenceScan(const char* text, T* out, int count) {
    const char* conv = std::is_same_v<T, int> ? "%d" : std::is_same_v<T, float> ? "%f" : "%lf";
    std::string format;
    for (int i = 0; i < count; ++i) format += (i ? " " : "") + std::string(conv);
    T v[MAX_FIELDS];
    std::memcpy(v, out, sizeof(T) * count);
    errno = 0;
    const int n = std::sscanf(text, format.c_str(), &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    std::memcpy(out, v, sizeof(T) * count);
    return n == EOF ? 0 : n;
}

template <typename T>
bool outOfRange(const T* v, int n) {
    if constexpr (std::is_floating_point_v<T>) {
        for (int i = 0; i < n; ++i) {
            if (!std::isfinite(v[i]) || (v[i] != 0 && !std::isnormal(v[i])))
                return true;
        }
    }
    return errno == ERANGE;
}

template <typename T>
void check(int (*scan)(const char*, T*, int), const std::string& text, int count, std::size_t maxDigits) {
    // Exactly `count` elements on the heap, so that a write past them is caught.
    std::vector<T> got(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) got[i] = static_cast<T>(-7000 - i);
    const std::vector<T> before = got;
    const int n = scan(text.c_str(), got.data(), count);
    if (n < 0 || n > count)
        fuzz::fail("field count outside 0..count", text);
    for (int i = n; i < count; ++i) {
        if (!sameBits(got[i], before[i]))
            fuzz::fail("a field after the last converted one was changed", text);
    }
    if (!fuzz::plainNumberText(text, maxDigits))
        return;
    T want[MAX_FIELDS];
    std::memcpy(want, before.data(), sizeof(T) * count);
    const int wantN = referenceScan(text.c_str(), want, count);
    if (outOfRange(want, wantN))
        return;  // overflow and underflow are the C library's own business
    if (n != wantN)
        fuzz::fail("field count differs from sscanf", text);
    for (int i = 0; i < n; ++i) {
        if (!sameBits(got[i], want[i]))
            fuzz::fail("value differs from sscanf", text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const int kind = data[0] % 3;
    const int count = 1 + (data[0] / 3) % MAX_FIELDS;
    const std::string text = fuzz::asText(data + 1, size - 1);
    switch (kind) {
        case 0:
            check<int>(serial::scanInts, text, count, 9);
            break;
        case 1:
            check<float>(serial::scanFloats, text, count, 30);
            break;
        default:
            check<double>(serial::scanDoubles, text, count, 30);
            break;
    }
    return 0;
}
