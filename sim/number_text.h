#pragma once
// Numbers as the device writes and reads them: ASCII, a period as decimal separator, whatever the
// locale of the process (the window toolkit switches it to the user's). Built on <charconv>, which
// never consults the locale.
#include <string>
#include <string_view>

namespace sim {

// The whole of `text` must be one decimal integer ("-12"); no sign "+", no blanks, no trailing bytes.
bool parseInt(std::string_view text, int& value);
// The whole of `text` must be one finite decimal number ("0.02", "-5", "1e-3"); "inf" and "nan" fail.
bool parseReal(std::string_view text, double& value);

std::string formatInt(int value);
// Fixed notation with exactly `decimals` decimals ("%.6f" in the "C" locale). -0.0 is written as 0.
std::string formatFixed(double value, int decimals);
// The shortest text that reads back as exactly `value` (state file).
std::string formatExact(double value);

}  // namespace sim
