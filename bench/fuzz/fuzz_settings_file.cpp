// A settings file as `write` reads and checks it. Any bytes give either a record or messages, never a
// crash, an exception or a stack overflow (AddressSanitizer); every message names its key, is short and
// holds nothing a terminal would act on. An accepted file passes the device check against a device that
// reports its very values (a value the device reports is never refused), and written out again as `read`
// writes it, it reads back to the same record, bit for bit.
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/fuzz/fuzz_support.h"
#include "device/settings_file.h"

namespace {

// Longer than any message of a file fault: a key path of MAX_SETTINGS_DEPTH quoted keys and a quoted
// value, or a parser's message with its quoted input cut short.
constexpr std::size_t MAX_MESSAGE_BYTES = 600;

void checkMessage(const std::string& message, const std::string& input) {
    if (message.empty() || message.size() > MAX_MESSAGE_BYTES)
        fuzz::fail("message empty or too long", input + "\n--- message: " + message);
    if (message.find(": ") == std::string::npos)
        fuzz::fail("message names no key", input + "\n--- message: " + message);
    for (std::size_t i = 0; i < message.size(); ++i) {
        const auto byte = static_cast<unsigned char>(message[i]);
        const auto next = i + 1 < message.size() ? static_cast<unsigned char>(message[i + 1]) : 0;
        if (byte < 0x20 || byte == 0x7F || (byte == 0xC2 && next >= 0x80 && next <= 0x9F))
            fuzz::fail("terminal control in a message", input + "\n--- message: " + message);
    }
    try {
        (void)device::Json(message).dump();  // refuses text that is no UTF-8
    } catch (const device::Json::type_error&) {
        fuzz::fail("message is no UTF-8", input + "\n--- message: " + message);
    }
}

bool sameRecord(const device::DeviceSettings& a, const device::DeviceSettings& b) {
    for (int i = 0; i < device::AXIS_COUNT; ++i) {
        if (a.active[i] != b.active[i] || a.encType[i] != b.encType[i] || a.encDir[i] != b.encDir[i] ||
            a.dim[i] != b.dim[i] || a.originMode[i] != b.originMode[i] ||
            std::memcmp(&a.encPeriod[i], &b.encPeriod[i], sizeof(double)) != 0 ||
            std::memcmp(&a.originOffset[i], &b.originOffset[i], sizeof(double)) != 0)
            return false;
    }
    return a.resolution == b.resolution;
}

device::DeviceSettings typicalDevice() {
    device::DeviceSettings s{};
    for (int a = 0; a < device::AXIS_COUNT; ++a) {
        s.active[a] = 1;
        s.encType[a] = s.deviceEncType[a] = 3;
        s.dim[a] = 1;
        s.encPeriod[a] = 0.02;
    }
    s.resolution = 3;
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    device::SettingsFile file;
    std::vector<std::string> errors;
    const bool accepted = device::parseSettingsFile(text, file, errors);
    if (accepted != errors.empty())
        fuzz::fail("result and messages disagree", text);
    if (!accepted) {
        for (const std::string& message : errors) checkMessage(message, text);
        return 0;
    }

    if (!device::checkAgainstDevice(file, typicalDevice(), errors))
        for (const std::string& message : errors) checkMessage(message, text);
    errors.clear();
    device::DeviceSettings reported = file.settings;
    if (!device::checkAgainstDevice(file, reported, errors))
        fuzz::fail("a value the device reports is refused", text + "\n--- " + errors.front());

    device::SettingsFile again;
    if (!device::parseSettingsFile(device::settingsToText(file.settings, ""), again, errors))
        fuzz::fail("the file written out again is refused", text + "\n--- " + errors.front());
    if (!sameRecord(file.settings, again.settings))
        fuzz::fail("the file written out again reads back otherwise", text);
    return 0;
}
