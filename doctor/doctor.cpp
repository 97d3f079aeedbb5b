/*
 * Turns a port number or a device path into a list of findings, and findings into text. A number
 * becomes a path through the mapping in the options; a network address then goes to its own
 * examination, while a local path has its facts gathered once and handed to the checks, which
 * share them and one output vector. The findings of a local device are sorted worst first, and a
 * Healthy one is put in front when none is a warning or an error. What depends on the calling
 * process, such as its user, port mapping and lock folder, is taken when `Options` is made, so a
 * caller can replace it before examining.
 */
#include "doctor/doctor.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "doctor/checks.h"
#include "doctor/network.h"
#include "doctor/texts.h"
#include "serial/linux/lock_files.h"
#include "serial/net_address.h"
#include "serial/os_port.h"
#include "serial/ports.h"

#ifndef PELI_UDEV_EXAMPLE_PATH
#define PELI_UDEV_EXAMPLE_PATH "/usr/share/pelimorvant/60-pelimorvant-serial.rules"
#endif

namespace doctor {

using serial::MAX_PORT_NUMBER;
using serial::portName;
using serial::PORTS_DIR_ENV;

// A const at namespace scope is private to its source file by default. The extern declaration in
// checks.h, included above, is what lets checks.cpp link to this one.
const char* const UDEV_EXAMPLE_PATH = PELI_UDEV_EXAMPLE_PATH;

namespace {

// How far up from a port's device folder the USB device can lie (port -> interface -> device).
constexpr int USB_SEARCH_DEPTH = 6;

// Keeps the given path when the links cannot be followed, so the texts still have a path to name.
// `usb` stays unset for pseudo-terminals, for ports without a device folder and where no USB ids
// are found, and the checks take that as "no USB adapter".
PortFacts gatherFacts(const SystemView& sys, const std::string& device, int portNumber) {
    PortFacts f;
    f.portNumber = portNumber;
    f.device = device;
    const auto resolved = sys.resolve(device);
    f.resolved = resolved.value_or(device);
    f.linkLoop = !resolved;
    f.pseudoTerminal = f.resolved.starts_with("/dev/pts/");
    f.ttyName = f.pseudoTerminal ? "pts/" + baseName(f.resolved) : baseName(f.resolved);
    f.label = portNumber > 0 ? portName(portNumber) + " (" + device + ")" : device;

    // The entry in the class folder is a link. The walk below needs the real folder behind it,
    // because only there do the parent folders lead up to the adapter.
    const auto portDir = sys.resolve("/sys/class/tty/" + f.ttyName + "/device");
    if (f.pseudoTerminal || !portDir || !sys.exists(*portDir)) {
        return f;
    }
    std::string dir = *portDir;
    // Climbs until one folder has both ids. From .../1-2/1-2:1.0/ttyUSB0 it passes the interface
    // 1-2:1.0 and stops at the device 1-2. For a port that is not on USB, the depth and the
    // "/sys/" test end the walk.
    for (int up = 0; up < USB_SEARCH_DEPTH && dir.starts_with("/sys/"); ++up, dir = parentPath(dir)) {
        const auto vid = sys.readLine(dir + "/idVendor");
        const auto pid = sys.readLine(dir + "/idProduct");
        if (vid && pid) {
            // The driver is read from the port's own folder, not from `dir`: the USB device above
            // is bound to the general usb driver, which says nothing about the serial chip.
            const auto driver = sys.resolve(*portDir + "/driver");
            f.usb = UsbAdapter{dir,
                               *vid,
                               *pid,
                               sys.readLine(dir + "/bcdDevice").value_or(""),
                               driver && sys.exists(*driver) ? baseName(*driver) : "",
                               f.ttyName};
            break;
        }
    }
    return f;
}

// USB devices that brltty's rules keep from becoming serial ports.
void addClaimedAdapters(const SystemView& sys, int portNumber, std::vector<Finding>& out,
                        device::TextLanguage language) {
    // Adapters that have a tty are skipped, since the brltty check of their port covers them. The
    // rest are examined as having no port, which makes each finding an error with an empty device.
    for (const UsbAdapter& device : usbDevices(sys)) {
        if (usbDeviceHasTty(sys, device)) {
            continue;
        }
        if (auto f = brlttyFinding(sys, device, portNumber, "", false, language)) {
            out.push_back(std::move(*f));
        }
    }
}

// Relies on the order of the enumerators in `Severity`, from Ok up to Error, as `anyProblem` does.
// The stable sort keeps findings of equal severity in the order of the checks.
void sortWorstFirst(std::vector<Finding>& findings) {
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.severity > b.severity; });
}

bool anyProblem(const std::vector<Finding>& findings) {
    return std::any_of(findings.begin(), findings.end(),
                       [](const Finding& f) { return f.severity >= Severity::Warning; });
}

// A list given by the asker wins even when it is empty; the mapping is searched only when there is
// no list at all.
std::vector<int> mappedPorts(const Options& options) {
    if (options.listedPorts)
        return *options.listedPorts;
    std::vector<int> ports;
    for (int n = 1; n <= MAX_PORT_NUMBER; ++n) {
        if (!options.devicePathForPort(n).empty()) {
            ports.push_back(n);
        }
    }
    return ports;
}

}  // namespace

// Takes the effective ids, as they decide about file access. The first `getgroups` call only
// counts, the second fetches; if the number differs by then, the extra groups are left out. The
// effective group is added because the list need not contain it, and a duplicate does no harm in a
// list that is only searched. The name stays empty when the user has no entry.
Identity Identity::ofProcess() {
    Identity id;
    id.uid = ::geteuid();
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(count > 0 ? static_cast<std::size_t>(count) : 0);
    if (count > 0 && ::getgroups(count, groups.data()) == count) {
        id.gids.assign(groups.begin(), groups.end());
    }
    id.gids.push_back(::getegid());
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buf[4096];
    if (::getpwuid_r(id.uid, &pw, buf, sizeof buf, &found) == 0 && found) {
        id.name = found->pw_name;
    }
    return id;
}

Options::Options()
    : selfPid(static_cast<int>(::getpid())),
      lockDir(serial::os::lockDirectory()) {
    // The mapping as it is now, taken on the caller's thread: the doctor may then run on another one
    // without touching the link's process-wide mapping.
    std::vector<std::string> paths(MAX_PORT_NUMBER + 1);
    for (int n = 1; n <= MAX_PORT_NUMBER; ++n) paths[static_cast<std::size_t>(n)] = serial::devicePathForPort(n);
    // Slot 0 stays unused so that a port number is its own index. The function owns the table, so
    // a copy of the options takes the mapping along, and a number out of range gives the same
    // empty path as a port without a device.
    devicePathForPort = [paths = std::move(paths)](int n) {
        return n >= 1 && n <= MAX_PORT_NUMBER ? paths[static_cast<std::size_t>(n)] : std::string();
    };
    // The same test as the port mapping's: only a folder switches the ports over to its links.
    const char* dir = std::getenv(PORTS_DIR_ENV);
    if (dir != nullptr && *dir != '\0' && serial::os::isDirectory(dir)) {
        portsDir = dir;
    }
}

std::vector<Finding> examineDevice(const std::string& devicePath, int portNumber, const Options& options) {
    if (serial::isNetworkAddress(devicePath))
        return examineNetworkPort(devicePath, portNumber, options);
    const SystemView sys(options.root);
    const PortFacts facts = gatherFacts(sys, devicePath, portNumber);
    std::vector<Finding> out;
    // `checks` keeps references to `sys`, `options`, `facts` and `out`, so all four have to
    // outlive it.
    Checks checks(sys, options, facts, out);
    if (checks.node()) {
        checks.access();
        checks.holders();
        checks.modemManager();
        checks.brltty();
        checks.latency();
    } else if (!facts.pseudoTerminal) {
        // The node may be missing because brltty took the adapter away, so such adapters are named
        // next to the failure. A pseudo-terminal has no adapter to lose.
        addClaimedAdapters(sys, portNumber, out, options.language);
    }
    sortWorstFirst(out);
    if (!anyProblem(out)) {
        std::string what = say(HEALTHY, options.language, {{"{label}", facts.label}});
        if (facts.usb) {
            what += say(HEALTHY_USB, options.language,
                        {{"{driver}", facts.usb->driver.empty() ? std::string("USB") : facts.usb->driver},
                         {"{usb}", facts.usb->usbId()}});
        }
        // Inserted after the sort on purpose: Ok is the lowest severity, so sorting would move
        // this finding behind any Info.
        out.insert(out.begin(), {Severity::Ok, Cause::Healthy, portNumber, devicePath, what, ""});
    }
    return out;
}

// Two cases end here without a device to examine, a number out of range and a port with nothing
// behind it. For the second, the answer names the other ports, since the wrong one may have been
// chosen.
std::vector<Finding> examinePort(int portNumber, const Options& options) {
    if (portNumber < 1 || portNumber > MAX_PORT_NUMBER) {
        const std::string max = std::to_string(MAX_PORT_NUMBER);
        return {{Severity::Error, Cause::NoSuchPort, portNumber, "",
                 say(PORT_OUT_OF_RANGE, options.language, {{"{n}", std::to_string(portNumber)}, {"{max}", max}}),
                 say(FIX_PORT_OUT_OF_RANGE, options.language, {{"{max}", max}})}};
    }
    const std::string device = options.devicePathForPort(portNumber);
    if (!device.empty()) {
        return examineDevice(device, portNumber, options);
    }
    std::vector<int> others = mappedPorts(options);
    std::erase(others, portNumber);  // a list a moment behind may still show it
    std::string found;
    for (int n : others) {
        found += (found.empty() ? "" : ", ") + portName(n);
    }
    const device::TextLanguage language = options.language;
    const std::string port = portName(portNumber);
    Finding f{Severity::Error, Cause::NoSuchPort, portNumber, "", say(PORT_HAS_NO_DEVICE, language, {{"{port}", port}}),
              ""};
    f.explanation += others.empty() ? say(NO_PORT_AT_ALL, language) : say(PORTS_FOUND, language, {{"{found}", found}});
    if (!options.portsDir.empty()) {
        f.fix = say(FIX_PORTS_DIR_ENTRY, language, {{"{env}", PORTS_DIR_ENV}, {"{dir}", options.portsDir}, {"{port}", port}});
    } else {
        // With no other port `choose` is built but not used, and the advice is just to plug the
        // adapter in.
        const std::string choose = say(others.size() == 1 ? CHOOSE_PORT : CHOOSE_ONE_OF, language, {{"{found}", found}});
        f.fix = (others.empty() ? std::string() : choose + say(OR, language)) + say(FIX_PLUG_IN, language);
    }
    std::vector<Finding> out{f};
    // With a ports folder set, a missing port is a matter of its links, so USB adapters are not
    // searched. The added findings are errors like the first one, so the list needs no sorting.
    if (options.portsDir.empty()) {
        addClaimedAdapters(SystemView(options.root), portNumber, out, language);
    }
    return out;
}

// The findings stay grouped by port, and each group keeps the order that its own examination gave
// it; the whole list is not sorted again.
std::vector<Finding> examineAllPorts(const Options& options) {
    const std::vector<int> ports = mappedPorts(options);
    std::vector<Finding> out;
    if (ports.empty()) {
        out.push_back({Severity::Error, Cause::NoPorts, 0, "", "no serial port was found",
                       options.portsDir.empty()
                           ? "plug the adapter in; `sudo dmesg | tail` tells what the kernel made of it"
                           : std::string(PORTS_DIR_ENV) + " names " + options.portsDir +
                                 ": put links named COM1, COM2 ... to the devices there"});
    }
    for (int n : ports) {
        auto one = examineDevice(options.devicePathForPort(n), n, options);
        // Adapters without a port are listed once below, not under every port.
        std::erase_if(one, [](const Finding& f) { return f.cause == Cause::Brltty && f.device.empty(); });
        out.insert(out.end(), one.begin(), one.end());
    }
    if (options.portsDir.empty()) {
        // Port number 0, since these adapters belong to no COM port.
        addClaimedAdapters(SystemView(options.root), 0, out, options.language);
    }
    return out;
}

const char* severityName(Severity s) {
    switch (s) {
        case Severity::Ok:
            return "ok";
        case Severity::Info:
            return "info";
        case Severity::Warning:
            return "warning";
        case Severity::Error:
            return "error";
    }
    // Reached only by a value outside the enumeration. Leaving out a `default` lets the compiler
    // warn when a new severity has no name here.
    return "?";
}

std::string formatFinding(const Finding& f) {
    std::string text = std::string(severityName(f.severity)) + ": " + f.explanation;
    if (!f.fix.empty()) {
        text += "\n  fix: " + f.fix;
    }
    return text;
}

std::string formatReport(const std::vector<Finding>& findings) {
    std::string text;
    for (const Finding& f : findings) {
        text += formatFinding(f) + "\n";
    }
    return text;
}

std::string explainPortFailure(int portNumber, const Options& options, device::TextLanguage language) {
    // The words around the findings, by language.
    static constexpr const char* FIX[] = {"Fix: ", "Abhilfe: "};
    static constexpr const char* NO_CAUSE[] = {"The port check found no cause: ", "Die Portprüfung fand keine Ursache: "};
    const std::size_t row = language == device::TextLanguage::German ? 1 : 0;
    // The `language` argument overrides the one in the options, so a copy is changed; otherwise
    // the findings could come in another language than the words around them.
    Options asked = options;
    asked.language = language;
    const auto findings = examinePort(portNumber, asked);
    std::string text;
    for (const Finding& f : findings) {
        if (f.severity >= Severity::Warning) {
            text += (text.empty() ? "" : "\n") + f.explanation + "\n" + FIX[row] + f.fix;
        }
    }
    if (text.empty()) {
        // For a local device `front()` exists here: without a warning or an error, `examineDevice`
        // has put the Healthy finding first, and its sentence follows the introduction.
        text = NO_CAUSE[row] + findings.front().explanation;
    }
    return text;
}

}  // namespace doctor
