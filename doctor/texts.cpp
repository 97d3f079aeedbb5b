/*
 * Holds the wording of the doctor's messages in two languages and hands out one of them with its
 * fields filled in. A DoctorText value is the row, the language picks the column, and
 * device::fillText puts the caller's values in place of the "{...}" fields. Some rows are whole
 * sentences, others are pieces to be joined: those that begin with a comma, a semicolon or a blank
 * continue a text before them and bring their own punctuation. Nothing is stored between calls, so
 * they can come in any order.
 */
#include "doctor/texts.h"

namespace doctor {
namespace {

// Rows must stand in the order of DoctorText. The array size catches a surplus row when compiling,
// but two swapped rows go unnoticed, and a forgotten one shifts those after it and leaves null
// pointers at the end. Both columns of a row use the same field names, so one set of values serves
// either language. In "doctor{port}" no blank precedes the field, so its value has to bring one: "
// COM3" gives "doctor COM3". The {owner} of the stale lock text fits the two rows after it, whose
// German is in the accusative for that reason. With a latency timer of 16 ms, five replies can
// wait 5 x 16 = 80 of the 100 ms.
constexpr const char* TEXTS[DOCTOR_TEXT_COUNT][2] = {
    {"{label}: its links lead round in a circle and reach no device",
     "{label}: seine Links führen im Kreis und erreichen kein Gerät"},
    {"point {device} at the device: ls -l {device} shows where it leads",
     "{device} auf das Gerät zeigen lassen: ls -l {device} zeigt, wohin er führt"},
    {"{label}: the link leads to {resolved}, which does not exist",
     "{label}: der Link führt zu {resolved}, das es nicht gibt"},
    {"start the program that provides {resolved} again, or point {device} at an existing device",
     "das Programm, das {resolved} bereitstellt, wieder starten oder {device} auf ein vorhandenes Gerät "
     "zeigen lassen"},
    {"{label}: {device} does not exist (unplugged, or taken over by another driver)",
     "{label}: {device} existiert nicht (ausgesteckt oder von einem anderen Treiber übernommen)"},
    {"plug the adapter in again; `sudo dmesg | tail` tells what the kernel made of it",
     "den Adapter wieder einstecken; `sudo dmesg | tail` zeigt, was der Kernel daraus gemacht hat"},
    {"{label} is no serial device", "{label} ist kein serielles Gerät"},
    {"choose the port of the adapter; `ls /sys/class/tty/*/device` lists the serial devices",
     "den Port des Adapters wählen; `ls /sys/class/tty/*/device` listet die seriellen Geräte"},
    {"{label} has no UART behind it: the driver keeps the name, but the hardware is missing",
     "{label} hat keinen UART dahinter: der Treiber behält den Namen, aber die Hardware fehlt"},
    {"choose another port; `sudo dmesg | grep -i tty` lists the serial ports the kernel found",
     "einen anderen Port wählen; `sudo dmesg | grep -i tty` listet die seriellen Ports, die der Kernel "
     "gefunden hat"},

    {"{label} ({mode}, group {group})", "{label} ({mode}, Gruppe {group})"},
    {"{who} is in group {group}, which may open {label}, but this login session started before that and "
     "does not have the group yet",
     "{who} ist in der Gruppe {group}, die {label} öffnen darf, aber diese Anmeldung begann davor und hat "
     "die Gruppe noch nicht"},
    {"log out and back in (or start the tool with: sg {group} -c pelimorvant-config)",
     "ab- und wieder anmelden (oder das Programm so starten: sg {group} -c pelimorvant-config)"},
    {"{who} may not open {node}: the group may, and {who} is not a member",
     "{who} darf {node} nicht öffnen: die Gruppe darf es, und {who} ist kein Mitglied"},
    {"sudo usermod -aG {group} {who}, then log out and back in",
     "sudo usermod -aG {group} {who}, danach ab- und wieder anmelden"},
    {"{who} may not open {node}, and no group of {who} may",
     "{who} darf {node} nicht öffnen, und keine Gruppe von {who} darf es"},
    {"install the udev rules example: sudo cp {rules} /etc/udev/rules.d/ && sudo udevadm control --reload, "
     "then plug the adapter in again",
     "die Beispielregeln für udev einrichten: sudo cp {rules} /etc/udev/rules.d/ && sudo udevadm control "
     "--reload, danach den Adapter neu einstecken"},
    {"run the program that created {resolved} as {who}",
     "das Programm, das {resolved} angelegt hat, als {who} starten"},
    {"sudo chgrp dialout {resolved} && sudo chmod 660 {resolved} (until the next boot), and sudo usermod "
     "-aG dialout {who}",
     "sudo chgrp dialout {resolved} && sudo chmod 660 {resolved} (bis zum nächsten Systemstart), und sudo "
     "usermod -aG dialout {who}"},

    {"this program", "dieses Programm"},
    {"{label} is held by {name} (pid {pid})", "{label} ist belegt von {name} (PID {pid})"},
    {", which has it open and locked", ", das ihn geöffnet und gesperrt hat"},
    {", which locks it", ", das ihn sperrt"},
    {", which has it open", ", das ihn geöffnet hat"},
    {" (lock file {path})", " (Sperrdatei {path})"},
    {", which marks it as taken with the lock file {path}", ", das ihn mit der Sperrdatei {path} als belegt markiert"},
    {"quit {name}, or end it with: kill {pid}", "{name} schließen oder so beenden: kill {pid}"},
    {"disconnect in this program first", "zuerst in diesem Programm trennen"},
    {"echo '{rule}' | sudo tee -a {file}, then plug the adapter in again",
     "echo '{rule}' | sudo tee -a {file}, danach den Adapter neu einstecken"},
    {"the open files of other users' programs could not be read, so a program holding {label} may be "
     "missing here",
     "die offenen Dateien der Programme anderer Benutzer waren nicht lesbar; ein Programm, das {label} "
     "belegt, kann hier fehlen"},
    {"sudo pelimorvant-cli doctor{port} shows them", "sudo pelimorvant-cli doctor{port} zeigt sie"},
    {"the lock file {path} names {owner}: a leftover; this tool replaces it, some terminal programs refuse "
     "{label} while it lies there",
     "die Sperrdatei {path} nennt {owner}: ein Überbleibsel; dieses Programm ersetzt sie, manche "
     "Terminalprogramme verweigern {label}, solange sie dort liegt"},
    {"process {pid}, which no longer runs", "den Prozess {pid}, der nicht mehr läuft"},
    {"no process", "keinen Prozess"},
    {"ModemManager is running and no udev rule tells it to leave {label} (USB id {usb}) alone: it may open "
     "the port to look for a modem",
     "ModemManager läuft, und keine udev-Regel sagt ihm, {label} (USB-ID {usb}) in Ruhe zu lassen: es kann "
     "den Port öffnen, um nach einem Modem zu suchen"},
    {"brltty's udev rules ({file}) claim the USB id {usb} of {label}: brltty may take the adapter over and "
     "the port vanish",
     "die udev-Regeln von brltty ({file}) beanspruchen die USB-ID {usb} von {label}: brltty kann den "
     "Adapter übernehmen, und der Port verschwindet"},
    {"the USB device {usb} has no serial port: brltty's udev rules ({file}) claim it for a braille display",
     "das USB-Gerät {usb} hat keinen seriellen Port: die udev-Regeln von brltty ({file}) beanspruchen es "
     "für eine Braillezeile"},
    {"without a braille display: sudo apt-get remove brltty (or mask its rules: sudo ln -s /dev/null "
     "/etc/udev/rules.d/{file}), then plug the adapter in again",
     "ohne Braillezeile: sudo apt-get remove brltty (oder seine Regeln ausblenden: sudo ln -s /dev/null "
     "/etc/udev/rules.d/{file}), danach den Adapter neu einstecken"},

    {"the adapter of {label} holds short replies back for its latency timer of {ms} ms; a status poll of "
     "five replies then needs most of its 100 ms",
     "der Adapter von {label} hält kurze Antworten für seinen Latenz-Timer von {ms} ms zurück; eine "
     "Statusabfrage mit fünf Antworten braucht dann den größten Teil ihrer 100 ms"},
    {"echo 1 | sudo tee /sys/bus/usb-serial/devices/{name}/latency_timer (until unplugged; the udev rules "
     "example sets it for good)",
     "echo 1 | sudo tee /sys/bus/usb-serial/devices/{name}/latency_timer (bis zum Ausstecken; die "
     "Beispielregeln für udev setzen ihn dauerhaft)"},
    {"the low-latency flag of {label} is off: received bytes may reach the tool a little later",
     "das Low-Latency-Flag von {label} ist aus: empfangene Bytes erreichen das Programm womöglich etwas "
     "später"},
    {"sudo setserial {resolved} low_latency (package setserial)",
     "sudo setserial {resolved} low_latency (Paket setserial)"},

    {"there is no port {n}: ports are COM1 to COM{max}", "es gibt keinen Port {n}: die Ports sind COM1 bis COM{max}"},
    {"name a port from COM1 to COM{max}", "einen Port von COM1 bis COM{max} angeben"},
    {"{port} has no device", "{port} hat kein Gerät"},
    {"; no serial port was found at all", "; es wurde überhaupt kein serieller Port gefunden"},
    {"; the ports found are {found}", "; gefunden wurden {found}"},
    {"{env} names {dir}, which has no entry {port}: add the link there, or unset the variable",
     "{env} nennt {dir}, wo es keinen Eintrag {port} gibt: den Link dort anlegen oder die Variable "
     "entfernen"},
    {"choose {found}", "{found} wählen"},
    {"choose one of {found}", "einen von {found} wählen"},
    {", or ", " oder "},
    {"plug the adapter in; `sudo dmesg | tail` tells what the kernel made of it",
     "den Adapter einstecken; `sudo dmesg | tail` zeigt, was der Kernel daraus gemacht hat"},
    {"{label}: present, you may open it, and no other program holds it",
     "{label}: vorhanden, Sie dürfen ihn öffnen, und kein anderes Programm belegt ihn"},
    {" ({driver}, USB id {usb})", " ({driver}, USB-ID {usb})"},
};

}  // namespace

// The keys in `fields` include their braces, as in {"{port}", "COM7"}, which turns
// PORT_HAS_NO_DEVICE into "COM7 has no device" or "COM7 hat kein Gerät". Texts without fields,
// such as STALE_LOCK_NO_PROCESS, can leave the list out. A result can itself be the value of a
// field in another call; both calls then need the same language, or the sentence comes out mixed.
// The string returned is the caller's own and does not point into the table.
std::string say(DoctorText text, device::TextLanguage language, std::initializer_list<device::TextField> fields) {
    // A language other than German falls to column 0, English. The row index is not checked:
    // `text` has to be a real text, and DOCTOR_TEXT_COUNT, which merely gives the number of rows,
    // would read past the end of the table. The values in `fields` live at least until the
    // caller's full expression ends, so handing the list on to fillText here is fine, whereas
    // keeping it for later would leave it dangling.
    return device::fillText(TEXTS[text][language == device::TextLanguage::German ? 1 : 0], fields);
}

}  // namespace doctor
