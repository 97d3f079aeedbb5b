#include "device/open_text.h"

#include <string_view>

#include "serial/os_port.h"
#include "serial/ports.h"

namespace device {
namespace {

// The texts by cause, one column per language. In the texts, {where} is the port ("COM3 (/dev/ttyUSB0)"),
// {group} the group that owns the device, {error} the system's own words for the failure.
enum Text {
    NO_DEVICE_NUMBER,
    NO_DEVICE,
    NOT_SERIAL,
    DENIED_JOIN_GROUP,
    DENIED_ROOT_GROUP,
    BUSY,
    LINE_SETTINGS,
    FAILED_WITH_REASON,
    FAILED,
    STATE_BUSY,
    STATE_DENIED,
    STATE_FAILED,
    TEXT_COUNT,
};

constexpr const char* TEXTS[TEXT_COUNT][2] = {
    {"{where} is not present: no serial device has that number.",
     "{where} ist nicht vorhanden: kein serielles Gerät hat diese Nummer."},
    {"{where} is not present: the device does not exist.",
     "{where} ist nicht vorhanden: das Gerät existiert nicht."},
    {"{where} is not a serial device.", "{where} ist kein serielles Gerät."},
    {"Permission denied on {where}. Your user must be in the group '{group}' that owns the device (usually "
     "'dialout'): for example 'sudo usermod -aG {group} $USER', then log out and in again.",
     "Zugriff verweigert auf {where}. Ihr Benutzer muss in der Gruppe '{group}' sein, der das Gerät gehört "
     "(meist 'dialout'): zum Beispiel 'sudo usermod -aG {group} $USER', danach ab- und wieder anmelden."},
    {"Permission denied on {where}. The device belongs to the group 'root'; run as root, or have the "
     "administrator give it to a group such as 'dialout' and join that group.",
     "Zugriff verweigert auf {where}. Das Gerät gehört der Gruppe 'root'; als root starten, oder den "
     "Administrator bitten, es einer Gruppe wie 'dialout' zu geben, und dieser Gruppe beitreten."},
    {"{where} is held by another program (or another pelimorvant-cli or window). Close that program and "
     "try again.",
     "{where} ist von einem anderen Programm belegt (oder von einem anderen pelimorvant-cli oder Fenster). "
     "Dieses Programm beenden und erneut versuchen."},
    {"{where} refused the line settings (115200 baud, 8N1).",
     "{where} hat die Leitungseinstellungen abgelehnt (115200 Baud, 8N1)."},
    {"{where} could not be opened: {error}", "{where} konnte nicht geöffnet werden: {error}"},
    {"{where} could not be opened.", "{where} konnte nicht geöffnet werden."},
    {"held by another program", "von einem anderen Programm belegt"},
    {"permission denied", "Zugriff verweigert"},
    {"cannot be opened", "kann nicht geöffnet werden"},
};

// The group most serial devices belong to; named when the device's own group cannot be found.
constexpr char USUAL_GROUP[] = "dialout";

std::string fill(Text text, TextLanguage language, const std::string& where, const std::string& group,
                 const std::string& error) {
    return fillText(TEXTS[text][language == TextLanguage::German ? 1 : 0],
                    {{"{where}", where}, {"{group}", group}, {"{error}", error}});
}

Text textFor(const serial::OpenFailure& failure, const std::string& devicePath, const std::string& group) {
    switch (failure.cause) {
    case serial::OpenError::NoSuchPort:
        return devicePath.empty() ? NO_DEVICE_NUMBER : NO_DEVICE;
    case serial::OpenError::NotSerial:
        return NOT_SERIAL;
    case serial::OpenError::PermissionDenied:
        // Joining the group root is no advice to give: such a device needs its owner changed instead.
        return group == "root" ? DENIED_ROOT_GROUP : DENIED_JOIN_GROUP;
    case serial::OpenError::Busy:
        return BUSY;
    case serial::OpenError::LineSettings:
        return LINE_SETTINGS;
    case serial::OpenError::None:  // a failure without a recorded cause
    case serial::OpenError::System:
        break;
    }
    return failure.systemError != 0 ? FAILED_WITH_REASON : FAILED;
}

}  // namespace

std::string fillText(std::string text, std::initializer_list<TextField> fields) {
    for (const TextField& field : fields) {
        const std::string_view name = field.name;
        for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + field.value.size()))
            text.replace(at, name.size(), field.value);
    }
    return text;
}

std::string explainOpenFailure(const serial::OpenFailure& failure, const std::string& portName,
                               const std::string& devicePath, TextLanguage language) {
    const std::string where =
        devicePath.empty() || devicePath == portName ? portName : portName + " (" + devicePath + ")";
    std::string group;
    if (failure.cause == serial::OpenError::PermissionDenied) {
        group = devicePath.empty() ? std::string() : serial::os::accessGroupOf(devicePath);
        if (group.empty())
            group = USUAL_GROUP;
    }
    const std::string error = failure.systemError != 0 ? serial::os::systemErrorText(failure.systemError) : "";
    return fill(textFor(failure, devicePath, group), language, where, group, error);
}

std::string explainOpenFailure(const serial::OpenFailure& failure, int portNumber, TextLanguage language) {
    return explainOpenFailure(failure, serial::portName(portNumber), serial::devicePathForPort(portNumber),
                              language);
}

std::string portStateText(serial::OpenError probe, TextLanguage language) {
    switch (probe) {
    case serial::OpenError::None:
        return {};
    case serial::OpenError::Busy:
        return fill(STATE_BUSY, language, "", "", "");
    case serial::OpenError::PermissionDenied:
        return fill(STATE_DENIED, language, "", "", "");
    default:
        return fill(STATE_FAILED, language, "", "", "");
    }
}

}  // namespace device
