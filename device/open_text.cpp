/*
 * Turns the recorded cause of a failed open into one sentence for the user, in English or German.
 * explainOpenFailure works out the three varying parts (port, group and error words), textFor
 * chooses the table row by cause and details, fill chooses the column by language, and fillText
 * puts the parts in. The group has to be settled before textFor runs, because it decides between
 * the two denial texts. portStateText skips the choice of row by textFor and takes one of three
 * short phrases directly. The table is constant and nothing is kept between calls.
 */
#include "device/open_text.h"

#include <string_view>

#include "serial/net_address.h"
#include "serial/net_port.h"
#include "serial/os_port.h"
#include "serial/ports.h"

namespace device {
namespace {

// The texts by cause, one column per language. In the texts, {where} is the port ("COM3 (/dev/ttyUSB0)",
// "COM20 (rfc2217://host:4001)"), {group} the group that owns the device, {error} the system's own words
// for the failure (for a network port closed at once: the server's words).
enum Text {
    // These values index TEXTS, so their order is the order of its rows. An entry added here
    // without its row at the same place still compiles, but gives the causes after it a
    // neighbour's text.
    NO_DEVICE_NUMBER,
    NO_DEVICE,
    NOT_SERIAL,
    DENIED_JOIN_GROUP,
    DENIED_ROOT_GROUP,
    BUSY,
    LINE_SETTINGS,
    FAILED_WITH_REASON,
    FAILED,
    // In this text {error} follows "not found" without a space, so explainOpenFailure supplies the
    // blank and the parentheses with the value: the detail "unknown host" gives "was not found
    // (unknown host).", and an empty value leaves no gap.
    NET_NOT_RESOLVED,
    NET_REFUSED,
    NET_TIMED_OUT,
    NET_UNREACHABLE,
    NET_TURNED_AWAY,
    NET_TURNED_AWAY_SAYING,
    NET_LINE_SETTINGS,
    NET_LOOKUP_TIMED_OUT,
    NET_SERVER_PORT_FAILED,
    NET_COM_PORT_REFUSED,
    NET_NO_TELNET,
    NET_SILENT,
    // From here on the rows are bare phrases without placeholders, meant to stand beside a port in
    // a list; portStateText therefore passes empty values to fill.
    STATE_BUSY,
    STATE_DENIED,
    STATE_FAILED,
    // Not a text but the number of rows, so it has to stay last.
    TEXT_COUNT,
};

// Column 0 is English and column 1 German, as fill indexes them. A row too many does not compile,
// but a row too few leaves null pointers at the end, from which fill cannot build a string. A
// misspelt placeholder is not noticed either: it stays in the sentence as written.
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
    {"{where}: the server's name was not found{error}. Check the name, or give its IP address.",
     "{where}: der Name des Servers wurde nicht gefunden{error}. Den Namen prüfen oder die IP-Adresse "
     "angeben."},
    {"{where}: the server refused the connection: nothing accepts connections at that TCP port. Check the "
     "port number and that the serial device server (or ser2net) is running.",
     "{where}: der Server hat die Verbindung abgelehnt: an diesem TCP-Port nimmt niemand Verbindungen an. "
     "Die Portnummer prüfen und ob der serielle Geräteserver (oder ser2net) läuft."},
    {"{where}: the server did not answer within 3 s. Check that it is switched on and reachable on the "
     "network (address, cable, firewall).",
     "{where}: der Server hat nicht innerhalb von 3 s geantwortet. Prüfen, ob er eingeschaltet und im Netz "
     "erreichbar ist (Adresse, Kabel, Firewall)."},
    {"{where}: the server cannot be reached: {error}. Check the address and the network.",
     "{where}: der Server ist nicht erreichbar: {error}. Adresse und Netzwerk prüfen."},
    {"{where}: the server closed the connection at once, without a word: another client may have its serial "
     "port, or the server could not open it. Close the other connection, or check the server's serial "
     "device, and try again.",
     "{where}: der Server hat die Verbindung sofort und wortlos geschlossen: vielleicht hat ein anderer "
     "Client seinen seriellen Port, oder der Server konnte ihn nicht öffnen. Die andere Verbindung beenden "
     "oder das serielle Gerät des Servers prüfen und erneut versuchen."},
    {"{where}: the server turned the connection away (\"{error}\"): another client has its serial port. "
     "The server decides who may use it; close the other connection and try again.",
     "{where}: der Server hat die Verbindung abgewiesen (\"{error}\"): ein anderer Client hat seinen "
     "seriellen Port. Der Server entscheidet, wer ihn nutzen darf; die andere Verbindung beenden und erneut "
     "versuchen."},
    {"{where}: the server did not set up its serial port as asked (RFC 2217: 115200 baud, 8N1, no flow "
     "control): it answered a setting with another value, or not at all. Check the server's settings for "
     "that port.",
     "{where}: der Server hat seinen seriellen Port nicht wie verlangt eingestellt (RFC 2217: 115200 Baud, "
     "8N1, keine Flusssteuerung): er hat eine Einstellung mit einem anderen Wert oder gar nicht "
     "beantwortet. Die Einstellungen des Servers für diesen Port prüfen."},
    {"{where}: the server's name could not be looked up within 3 s: the name server did not answer. Check "
     "the network's name server (DNS), or give the server's IP address.",
     "{where}: der Name des Servers konnte nicht innerhalb von 3 s nachgeschlagen werden: der Nameserver "
     "hat nicht geantwortet. Den Nameserver (DNS) des Netzes prüfen oder die IP-Adresse des Servers "
     "angeben."},
    {"{where}: the server closed the connection at once, saying \"{error}\": it could not use its own "
     "serial port. Check the serial device the server is set up for (its adapter plugged in, its name in "
     "the server's configuration).",
     "{where}: der Server hat die Verbindung sofort geschlossen und dabei \"{error}\" gemeldet: er konnte "
     "seinen eigenen seriellen Port nicht verwenden. Das serielle Gerät prüfen, für das der Server "
     "eingerichtet ist (Adapter eingesteckt, sein Name in der Konfiguration des Servers)."},
    {"{where}: the server speaks Telnet without RFC 2217 (it refused the COM Port Control option). For "
     "rfc2217:// its accepter needs RFC 2217 (ser2net: telnet(rfc2217) instead of telnet); or give it a raw "
     "accepter (ser2net: tcp) and use tcp://.",
     "{where}: der Server spricht Telnet ohne RFC 2217 (er hat die Option COM Port Control abgelehnt). Für "
     "rfc2217:// braucht sein Accepter RFC 2217 (ser2net: telnet(rfc2217) statt telnet); oder ihm einen "
     "rohen Accepter geben (ser2net: tcp) und tcp:// verwenden."},
    {"{where}: the server answered without Telnet: it passes the bytes through as they are, so RFC 2217 "
     "cannot set up its serial port. Use tcp:// instead of rfc2217://.",
     "{where}: der Server hat ohne Telnet geantwortet: er reicht die Bytes unverändert durch, RFC 2217 kann "
     "seinen seriellen Port also nicht einstellen. tcp:// statt rfc2217:// verwenden."},
    {"{where}: the server took the connection but did not answer RFC 2217 within 3 s. If its port passes the "
     "bytes through as they are (a raw port), use tcp:// instead of rfc2217://; otherwise check that the "
     "server is not held up.",
     "{where}: der Server hat die Verbindung angenommen, aber nicht innerhalb von 3 s auf RFC 2217 "
     "geantwortet. Wenn sein Port die Bytes unverändert durchreicht (ein roher Port), tcp:// statt "
     "rfc2217:// verwenden; sonst prüfen, ob der Server hängt."},
    {"held by another program", "von einem anderen Programm belegt"},
    {"permission denied", "Zugriff verweigert"},
    {"cannot be opened", "kann nicht geöffnet werden"},
};

// The limit is written out as "3 s" in both languages of three texts (no answer, name lookup,
// silent server). Changing the constant stops the build here until those sentences are changed
// too.
static_assert(serial::os::net::NET_OPEN_MS == 3000, "the network texts say 3 s");

// The group most serial devices belong to; named when the device's own group cannot be found.
constexpr char USUAL_GROUP[] = "dialout";

// Passes all three values for every text; a value whose placeholder does not occur in the text has
// no effect. {error} is replaced last, so braces in the system's or server's own words are not
// searched by another pass.
std::string fill(Text text, TextLanguage language, const std::string& where, const std::string& group,
                 const std::string& error) {
    return fillText(TEXTS[text][language == TextLanguage::German ? 1 : 0],
                    {{"{where}", where}, {"{group}", group}, {"{error}", error}});
}

// The cause alone does not always settle the text: the path, the group and the recorded detail
// refine it. For PermissionDenied the caller must already have filled in `group`; for other causes
// it is not read.
Text textFor(const serial::OpenFailure& failure, const std::string& devicePath, const std::string& group) {
    switch (failure.cause) {
    case serial::OpenError::NoSuchPort:
        // An empty path means the number maps to no device, so the text speaks of the number; with
        // a path, the mapping exists but the device behind it does not.
        return devicePath.empty() ? NO_DEVICE_NUMBER : NO_DEVICE;
    case serial::OpenError::NotSerial:
        return NOT_SERIAL;
    case serial::OpenError::PermissionDenied:
        // Joining the group root is no advice to give: such a device needs its owner changed instead.
        return group == "root" ? DENIED_ROOT_GROUP : DENIED_JOIN_GROUP;
    case serial::OpenError::Busy:
        return BUSY;
    case serial::OpenError::LineSettings:
        // Local and network ports share this cause, and only the form of the path tells them
        // apart. The network text speaks of RFC 2217 and the server's settings, which would
        // mislead for a local device.
        return serial::isNetworkAddress(devicePath) ? NET_LINE_SETTINGS : LINE_SETTINGS;
    case serial::OpenError::NameNotResolved:
        return NET_NOT_RESOLVED;
    case serial::OpenError::Refused:
        return NET_REFUSED;
    case serial::OpenError::TimedOut:
        return NET_TIMED_OUT;
    case serial::OpenError::Unreachable:
        return NET_UNREACHABLE;
    case serial::OpenError::TurnedAway:
        // The second text quotes the server, so it is taken only when there are words to quote.
        return failure.detail.empty() ? NET_TURNED_AWAY : NET_TURNED_AWAY_SAYING;
    case serial::OpenError::NameLookupTimedOut:
        return NET_LOOKUP_TIMED_OUT;
    case serial::OpenError::ServerPortFailed:
        return NET_SERVER_PORT_FAILED;
    case serial::OpenError::ComPortRefused:
        return NET_COM_PORT_REFUSED;
    case serial::OpenError::NoTelnet:
        return NET_NO_TELNET;
    case serial::OpenError::SilentServer:
        return NET_SILENT;
    // The switch has no default label, so that a compiler which warns about unhandled enumerators
    // can point out a new cause. Until it gets a case, such a cause ends in the general texts
    // below.
    case serial::OpenError::None:  // a failure without a recorded cause
    case serial::OpenError::System:
        break;
    }
    // 0 means no system error was recorded. The shorter text is then used, as the other one would
    // end in a colon with nothing behind it.
    return failure.systemError != 0 ? FAILED_WITH_REASON : FAILED;
}

}  // namespace

// Works on its own copy of the text, one field after another in the order given. A later field
// also searches the values put in by earlier ones, so the order of the fields can matter. A name
// must not be empty, since an empty string is found at every position and the loop would not end.
std::string fillText(std::string text, std::initializer_list<TextField> fields) {
    for (const TextField& field : fields) {
        const std::string_view name = field.name;
        // The search goes on behind the inserted value, so a value that contains its own
        // placeholder is not expanded again. All occurrences are replaced: the group denial text
        // has {group} twice, and both become "dialout".
        for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + field.value.size()))
            text.replace(at, name.size(), field.value);
    }
    return text;
}

std::string explainOpenFailure(const serial::OpenFailure& failure, const std::string& portName,
                               const std::string& devicePath, TextLanguage language) {
    // "COM3" with "/dev/ttyUSB0" becomes "COM3 (/dev/ttyUSB0)". A path typed by the user arrives
    // as name and path alike and is shown once; without a device the name stands alone.
    const std::string where =
        devicePath.empty() || devicePath == portName ? portName : portName + " (" + devicePath + ")";
    std::string group;
    // Only the two denial texts contain {group}, so the device's group is looked up for this cause
    // alone.
    if (failure.cause == serial::OpenError::PermissionDenied) {
        // Without a path there is no device to ask. That case and a lookup without result both end
        // in the usual group, so the advice never names an empty group.
        group = devicePath.empty() ? std::string() : serial::os::accessGroupOf(devicePath);
        if (group.empty())
            group = USUAL_GROUP;
    }
    // The system's words are the starting value. For a connection closed by the server they are
    // replaced even by an empty detail, which matches textFor choosing the wordless text for
    // TurnedAway.
    std::string error = failure.systemError != 0 ? serial::os::systemErrorText(failure.systemError) : "";
    // The server's own words when it closed the connection at once, the resolver's for a name it did not
    // find.
    if (failure.cause == serial::OpenError::TurnedAway ||
        failure.cause == serial::OpenError::ServerPortFailed)
        error = failure.detail;
    else if (failure.cause == serial::OpenError::NameNotResolved && !failure.detail.empty())
        error = " (" + failure.detail + ")";
    return fill(textFor(failure, devicePath, group), language, where, group, error);
}

// Supplies the name and path for the number and leaves the rest to the overload above. An empty
// path from the numbering leads to the text that no device has that number.
std::string explainOpenFailure(const serial::OpenFailure& failure, int portNumber, TextLanguage language) {
    return explainOpenFailure(failure, serial::portName(portNumber), serial::devicePathForPort(portNumber),
                              language);
}

// Takes the result of a look at the port, not a full failure record, so it can name only the kind
// of obstacle, without group or system words.
std::string portStateText(serial::OpenError probe, TextLanguage language) {
    switch (probe) {
    case serial::OpenError::None:
        return {};
    case serial::OpenError::Busy:
        return fill(STATE_BUSY, language, "", "", "");
    case serial::OpenError::PermissionDenied:
        return fill(STATE_DENIED, language, "", "", "");
    // Covers ports that could not be examined and any other cause, so a port that is not free
    // never gets the empty text.
    default:
        return fill(STATE_FAILED, language, "", "", "");
    }
}

}  // namespace device
