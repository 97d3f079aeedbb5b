/*
 * Reads udev's rule files through a SystemView and judges them against one USB adapter; it also
 * lists USB devices and their ttys from sysfs. activeRuleFiles settles which file wins for each
 * name, forEachRuleLine joins continued lines and hands each parsed line to a callback, and
 * lineFits compares its match terms with what adapterValue knows of the adapter. The ModemManager
 * and brltty questions both run along this path and differ in the terms they look for and in the
 * event they assume. Nothing is kept between calls, so each question reads the files afresh.
 */
#include "doctor/udev_rules.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

namespace doctor {

namespace {

// Where udev looks for rules, the overriding folders first.
const char* const RULE_DIRS[] = {"/etc/udev/rules.d", "/run/udev/rules.d", "/lib/udev/rules.d",
                                 "/usr/lib/udev/rules.d"};

// Matches and assignments share this shape and only the operator tells them apart: ENV{X}=="1"
// tests a value, ENV{X}="1" sets it.
struct Term {
    std::string key;  // "ATTRS{idVendor}", "ENV{ID_MM_DEVICE_IGNORE}" ...
    std::string op;   // "==", "!=", "=", "+=", "-=", ":="
    std::string value;
    bool isMatch() const { return op == "==" || op == "!="; }
};

// key op "value", separated by commas; stops quietly at anything it does not understand.
std::vector<Term> parseRuleLine(const std::string& line) {
    // For example, ATTRS{idVendor}=="0403", ENV{X}="1" gives two terms: (ATTRS{idVendor}, ==,
    // 0403) and (ENV{X}, =, 1). The comma is skipped as a blank before the next key.
    std::vector<Term> terms;
    std::size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == ',')) {
            ++i;
        }
    };
    while (true) {
        skipBlanks();
        if (i >= line.size() || line[i] == '#') {
            break;
        }
        Term t;
        while (i < line.size() && std::string("=!+-:").find(line[i]) == std::string::npos && line[i] != ' ') {
            t.key += line[i++];
        }
        while (i < line.size() && line[i] == ' ') {
            ++i;
        }
        while (i < line.size() && std::string("=!+-:").find(line[i]) != std::string::npos) {
            t.op += line[i++];
        }
        while (i < line.size() && line[i] == ' ') {
            ++i;
        }
        // Terms read before the break are kept, so a line that goes wrong halfway is judged by its
        // first part alone.
        if (t.key.empty() || t.op.empty() || i >= line.size() || line[i] != '"') {
            break;
        }
        ++i;
        while (i < line.size() && line[i] != '"') {
            // The backslash is dropped and the character after it taken as it is, so an escaped
            // quote does not end the value.
            if (line[i] == '\\' && i + 1 < line.size()) {
                ++i;
            }
            t.value += line[i++];
        }
        // The closing quote never came: the half-read term is not added.
        if (i >= line.size()) {
            break;
        }
        ++i;
        terms.push_back(std::move(t));
    }
    return terms;
}

// udev's own matching: shell patterns, alternatives separated by '|'.
bool globMatches(const std::string& patterns, const std::string& value) {
    std::istringstream in(patterns);
    std::string one;
    while (std::getline(in, one, '|')) {
        if (::fnmatch(one.c_str(), value.c_str(), 0) == 0) {
            return true;
        }
    }
    return false;
}

// "0403" becomes "403" and "0000" becomes "0"; text that does not start as a hex number comes back
// unchanged. With ids 0403 and 6001 and release 0600, the PRODUCT value built from this is
// "403/6001/600".
std::string withoutLeadingZeros(const std::string& hex) {
    unsigned value = 0;
    if (std::sscanf(hex.c_str(), "%x", &value) != 1) {
        return hex;
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", value);
    return buf;
}

// The value of an understood match key for the adapter; nullopt for keys we cannot judge.
std::optional<std::string> adapterValue(const std::string& key, const UsbAdapter& a, bool portEvent) {
    if (key == "ATTRS{idVendor}" || key == "ATTR{idVendor}" || key == "ENV{ID_VENDOR_ID}") {
        return a.vendorId;
    }
    if (key == "ATTRS{idProduct}" || key == "ATTR{idProduct}" || key == "ENV{ID_MODEL_ID}") {
        return a.productId;
    }
    if (key == "ENV{PRODUCT}") {
        // The USB device's uevent: vendor/product/release in hex without leading zeros.
        return withoutLeadingZeros(a.vendorId) + "/" + withoutLeadingZeros(a.productId) + "/" +
               withoutLeadingZeros(a.bcdDevice.empty() ? "0" : a.bcdDevice);
    }
    // Port name and driver are compared only for the port's own event. For the USB device's event
    // they yield nullopt, which lineFits takes as fitting; comparing with the empty names of a
    // device without a port would rule the line out instead.
    if (portEvent && (key == "KERNEL" || key == "KERNELS")) {
        return a.kernelName;
    }
    if (portEvent && (key == "DRIVERS" || key == "DRIVER" || key == "ENV{ID_USB_DRIVER}")) {
        return a.driver;
    }
    return std::nullopt;
}

// True when every understood match term fits; `identifying` is set when a term names the USB id.
bool lineFits(const std::vector<Term>& terms, const UsbAdapter& a, bool portEvent, bool* identifying) {
    // Handed out only when the whole line fits. On a false return the caller's flag is left as it
    // was, so the caller has to initialise it.
    bool ids = false;
    for (const Term& t : terms) {
        if (!t.isMatch()) {
            continue;
        }
        const auto value = adapterValue(t.key, a, portEvent);
        if (!value) {
            continue;
        }
        if (t.key.find("idVendor") != std::string::npos || t.key == "ENV{PRODUCT}" ||
            t.key == "ENV{ID_VENDOR_ID}") {
            ids = true;
        }
        // One comparison serves both operators: a "==" term fails when the pattern does not match,
        // a "!=" term when it does. With vendor 0403, ATTRS{idVendor}!="0403" gives true != false,
        // and the line is out.
        if (globMatches(t.value, *value) != (t.op == "==")) {
            return false;
        }
    }
    if (identifying) {
        *identifying = ids;
    }
    return true;
}

// Calls fn once per logical line, in file order, leaving out blank lines and comments. A file that
// cannot be read counts as empty, so fn is then not called at all.
template <typename Fn>
void forEachRuleLine(const SystemView& sys, const RuleFile& file, Fn fn) {
    std::istringstream in(sys.readText(file.path).value_or(""));
    std::string line, joined;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\\') {  // continued on the next line
            joined += line.substr(0, line.size() - 1);
            continue;
        }
        joined += line;
        const auto start = joined.find_first_not_of(" \t");
        if (start != std::string::npos && joined[start] != '#') {
            fn(parseRuleLine(joined));
        }
        joined.clear();
    }
}

}  // namespace

std::vector<RuleFile> activeRuleFiles(const SystemView& sys) {
    std::map<std::string, std::string> byName;  // name -> winning path; ordered by name like udev
    for (const char* dir : RULE_DIRS) {
        for (const std::string& name : sys.list(dir)) {
            // The folders are walked in order of precedence, so the first path stored for a name
            // wins and later ones are passed over. The length test asks for at least one character
            // before ".rules".
            if (name.size() > 6 && name.ends_with(".rules") && !byName.count(name)) {
                byName[name] = std::string(dir) + "/" + name;
            }
        }
    }
    std::vector<RuleFile> files;
    for (const auto& [name, path] : byName) {
        const auto resolved = sys.resolve(path);
        // Masking is judged after the winner is chosen. An empty x.rules in /etc therefore hides
        // the x.rules in /lib too, which it would not if empty files were skipped while
        // collecting. A winner that cannot be read drops out the same way.
        if (resolved == "/dev/null" || sys.readText(path).value_or("").empty()) {
            continue;  // masked
        }
        files.push_back({path, name});
    }
    return files;
}

bool modemManagerIgnores(const SystemView& sys, const UsbAdapter& adapter) {
    bool ignored = false;
    for (const RuleFile& file : activeRuleFiles(sys)) {
        forEachRuleLine(sys, file, [&](const std::vector<Term>& terms) {
            const bool sets = std::any_of(terms.begin(), terms.end(), [](const Term& t) {
                return t.key == "ENV{ID_MM_DEVICE_IGNORE}" && (t.op == "=" || t.op == ":=") && t.value == "1";
            });
            // The rule has to act on the tty, so the line is judged as a port event, with port
            // name and driver compared as well.
            if (sets && lineFits(terms, adapter, true, nullptr)) {
                ignored = true;
            }
        });
        // The callback cannot stop the walk through a file, so the search ends between files.
        if (ignored) {
            break;
        }
    }
    return ignored;
}

std::string brlttyRuleClaiming(const SystemView& sys, const UsbAdapter& adapter) {
    for (const RuleFile& file : activeRuleFiles(sys)) {
        if (file.name.find("brltty") == std::string::npos) {
            continue;
        }
        bool claims = false;
        forEachRuleLine(sys, file, [&](const std::vector<Term>& terms) {
            bool identifying = false;
            // A line made up only of keys that cannot be judged fits any adapter. Requiring a term
            // on the vendor id or PRODUCT keeps such general lines from counting as a claim.
            if (lineFits(terms, adapter, false, &identifying) && identifying) {
                claims = true;
            }
        });
        if (claims) {
            return file.name;
        }
    }
    return "";
}

std::vector<UsbAdapter> usbDevices(const SystemView& sys) {
    std::vector<UsbAdapter> devices;
    const std::string bus = "/sys/bus/usb/devices";
    for (const std::string& name : sys.list(bus)) {
        if (name.find(':') != std::string::npos) {
            continue;  // an interface, not a device
        }
        // The entries on the bus are links; the resolved folder is stored so that usbDir is the
        // device's real place in /sys. When resolving fails, the bus path serves as well for
        // reading.
        const std::string dir = sys.resolve(bus + "/" + name).value_or(bus + "/" + name);
        const auto vid = sys.readLine(dir + "/idVendor");
        const auto pid = sys.readLine(dir + "/idProduct");
        if (!vid || !pid || name.starts_with("usb")) {
            continue;  // root hubs are no adapters
        }
        devices.push_back({dir, *vid, *pid, sys.readLine(dir + "/bcdDevice").value_or(""), "", ""});
    }
    return devices;
}

bool usbDeviceHasTty(const SystemView& sys, const UsbAdapter& device) {
    for (const std::string& intf : sys.list(device.usbDir)) {
        if (intf.find(':') == std::string::npos) {
            continue;
        }
        for (const std::string& entry : sys.list(device.usbDir + "/" + intf)) {
            // Drivers differ in layout: usb-serial puts ttyUSB0 straight into the interface's
            // folder, while cdc_acm has a "tty" folder there with ttyACM0 inside.
            if (entry == "tty" || entry.starts_with("tty")) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace doctor
