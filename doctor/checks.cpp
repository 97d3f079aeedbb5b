/*
 * Judges one port from the facts gathered about it and turns each trouble into a finding with an
 * explanation and a fix. The checks read the system through `m_sys` and append to the caller's
 * vector by reference, so findings stand in the order of the calls until the caller sorts them.
 * `node()` has to come first: when it returns false there is nothing for the others to look at.
 * `holders()` has to run before `modemManager()`, because it fills `m_holders`, and without that
 * ModemManager would be reported twice, as holder and as risk. The brltty finding comes from a
 * free function, since USB devices that never became a port need it too.
 */
#include "doctor/checks.h"

#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <sstream>

#include "serial/lock_file.h"

namespace doctor {

namespace lockfile = serial::lockfile;

namespace {

// The serial core's port flag for low latency (ASYNC_LOW_LATENCY), as /sys/class/tty/*/flags shows it.
constexpr unsigned long LOW_LATENCY_FLAG = 1UL << 13;

// Where a rule of the user's own goes; apart from the example's name so that copying the example
// later does not overwrite it.
constexpr const char* LOCAL_RULES_FILE = "/etc/udev/rules.d/61-pelimorvant-local.rules";

// Shifting 0400 right by i walks the nine permission bits from owner-read to others-execute: i = 0
// tests 0400, i = 4 tests 0020, the group's write bit. A character device with mode 0660 gives
// "crw-rw----", as `ls -l` prints it.
std::string modeText(const struct stat& st) {
    std::string s = S_ISCHR(st.st_mode) ? "c" : "-";
    const char* rwx = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i) {
        s += (st.st_mode & (0400u >> i)) ? rwx[i] : '-';
    }
    return s;
}

bool contains(const std::vector<unsigned>& v, unsigned x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}

// Accepts a text only when the whole of it is a number: "16" gives 16, but "16 ms" gives nothing,
// because `used` is 2 and the size is 5. `std::stol` throws on text without a number and on
// overflow, and both end as nullopt, like a missing or empty text.
std::optional<long> toNumber(const std::optional<std::string>& text, int base) {
    if (!text || text->empty()) {
        return std::nullopt;
    }
    try {
        std::size_t used = 0;
        const long value = std::stol(*text, &used, base);
        return used == text->size() ? std::optional<long>(value) : std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

// In a udev rule `==` compares and a single `=` assigns. ATTRS also looks at the parents of the
// tty, which is needed because the ids belong to the USB device above it.
std::string modemManagerIgnoreRule(const UsbAdapter& adapter) {
    return "SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"" + adapter.vendorId + "\", ATTRS{idProduct}==\"" +
           adapter.productId + "\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"";
}

// Leaves `device` empty. `brltty()` fills it in for a real port, and `examineAllPorts` tells
// adapters without a port by its being empty. With `hasPort` the claim is only a warning, as the
// port is there for now; without it the adapter cannot be used, hence an error.
std::optional<Finding> brlttyFinding(const SystemView& sys, const UsbAdapter& adapter, int portNumber,
                                     const std::string& label, bool hasPort, device::TextLanguage language) {
    const std::string file = brlttyRuleClaiming(sys, adapter);
    if (file.empty()) {
        return std::nullopt;
    }
    Finding f;
    f.portNumber = portNumber;
    f.cause = Cause::Brltty;
    if (hasPort) {
        f.severity = Severity::Warning;
        f.explanation = say(BRLTTY_PORT, language, {{"{file}", file}, {"{usb}", adapter.usbId()}, {"{label}", label}});
    } else {
        f.severity = Severity::Error;
        f.explanation = say(BRLTTY_NO_PORT, language, {{"{usb}", adapter.usbId()}, {"{file}", file}});
    }
    f.fix = say(FIX_BRLTTY, language, {{"{file}", file}});
    return f;
}

// Fills the text in two passes: the caller's fields first, then the facts of the port. A value
// passed in by the caller may therefore itself contain {device} or {label} and still be completed.
std::string Checks::text(DoctorText id, std::initializer_list<device::TextField> fields) const {
    std::string out = say(id, m_options.language, fields);
    // The facts of the port every text may name.
    return device::fillText(std::move(out), {{"{label}", m_facts.label},
                                             {"{device}", m_facts.device},
                                             {"{resolved}", m_facts.resolved}});
}

// The values follow the order of the fields in `Finding`, so a field inserted there has to be
// inserted here as well.
void Checks::add(Severity severity, Cause cause, std::string explanation, std::string fix) {
    m_out.push_back(
        {severity, cause, m_facts.portNumber, m_facts.device, std::move(explanation), std::move(fix)});
}

// Goes from the path towards the hardware and stops at the first failure, since each question
// takes the answer before it for granted: a path whose links never end has no node to look for,
// and a missing node has no hardware to ask about.
bool Checks::node() {
    const PortFacts& f = m_facts;
    if (f.linkLoop) {
        add(Severity::Error, Cause::NodeMissing, text(LINK_LOOP), text(FIX_LINK_LOOP));
        return false;
    }
    if (!m_sys.exists(f.resolved)) {
        // A resolved path that differs from the given one means that links were followed, so the
        // link is there and its target is gone. When both are the same, the node itself is
        // missing.
        if (f.resolved != f.device) {
            add(Severity::Error, Cause::NodeMissing, text(LINK_DANGLING), text(FIX_LINK_DANGLING));
        } else {
            add(Severity::Error, Cause::NodeMissing, text(NODE_MISSING), text(FIX_PLUG_IN_AGAIN));
        }
        return false;
    }
    if (f.pseudoTerminal) {
        return true;  // the simulator's line: a terminal without hardware, fine for the tool
    }
    const std::string classDir = "/sys/class/tty/" + f.ttyName;
    // The class folder also lists terminals without hardware, such as the virtual console tty1;
    // they have no `device` link. Pseudo-terminals have to be let through before this test, or
    // they would fail it.
    if (!m_sys.exists(classDir + "/device")) {
        add(Severity::Error, Cause::NotSerial, text(NOT_SERIAL), text(FIX_NOT_SERIAL));
        return false;
    }
    // Type 0 is the serial core's mark for a port where no UART was found, although its node
    // exists. A driver that offers no `type` file passes, because a missing line does not equal
    // "0".
    if (m_sys.readLine(classDir + "/type") == "0") {
        add(Severity::Error, Cause::NoUart, text(NO_UART), text(FIX_NO_UART));
        return false;
    }
    return true;
}

// Judges by the mode bits alone, without opening the node. User id 0 is passed over because these
// bits do not stop root, and a node that cannot be examined yields no finding here.
void Checks::access() {
    const auto st = m_sys.statOf(m_facts.resolved);
    const Identity& user = m_options.user;
    if (!st || user.uid == 0) {
        return;
    }
    // The kernel's order: the owner's bits for the owner, else the group's for a member, else the rest.
    const bool inGroup = contains(user.gids, st->st_gid);
    // Just one of the three sets of bits counts, and a refusal does not fall through to the next:
    // with mode 0060 the owner is refused even as a member of the group.
    mode_t need = S_IROTH | S_IWOTH;
    if (st->st_uid == user.uid) {
        need = S_IRUSR | S_IWUSR;
    } else if (inGroup) {
        need = S_IRGRP | S_IWGRP;
    }
    if ((st->st_mode & need) == need) {
        return;
    }
    const auto groups = m_sys.groups();
    const auto group = std::find_if(groups.begin(), groups.end(),
                                    [&](const SystemView::Group& g) { return g.gid == st->st_gid; });
    const std::string groupName = group != groups.end() ? group->name : "gid " + std::to_string(st->st_gid);
    const std::string who = user.name.empty() ? "uid " + std::to_string(user.uid) : user.name;
    const std::string node = text(NODE_WITH_GROUP, {{"{mode}", modeText(*st)}, {"{group}", groupName}});
    // Both bits are needed. With mode 0640 the group may only read, so joining it would not open
    // the port for writing.
    const bool groupMay = (st->st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    // Joining root's group is no fix, and for the owner the group bits do not count.
    if (groupMay && !inGroup && st->st_gid != 0 && st->st_uid != user.uid) {
        // `inGroup` speaks for the running session, the group and user database for the account.
        // An account that has the group as its primary one need not be in the member list, so both
        // are asked. A match means that the membership is there but the session does not have it
        // yet.
        const bool listed = group != groups.end() && std::find(group->members.begin(), group->members.end(),
                                                               who) != group->members.end();
        if (listed || m_sys.primaryGid(who) == st->st_gid) {
            add(Severity::Error, Cause::GroupNotActive, text(GROUP_NOT_ACTIVE, {{"{who}", who}, {"{group}", groupName}}),
                text(FIX_GROUP_NOT_ACTIVE, {{"{group}", groupName}}));
        } else {
            add(Severity::Error, Cause::NotInGroup, text(NOT_IN_GROUP, {{"{who}", who}, {"{node}", node}}),
                text(FIX_NOT_IN_GROUP, {{"{group}", groupName}, {"{who}", who}}));
        }
        return;
    }
    // Reached when joining the group would not help: it lacks read or write, it is root's, or the
    // user owns the node. The cure is then a change of the node's rights, and who sets those
    // depends on the kind of port.
    std::string fix;
    if (m_facts.usb) {
        fix = text(FIX_INSTALL_UDEV_RULES, {{"{rules}", UDEV_EXAMPLE_PATH}});
    } else if (m_facts.pseudoTerminal) {
        fix = text(FIX_PTY_OWNER, {{"{who}", who}});
    } else {
        fix = text(FIX_GIVE_TO_DIALOUT, {{"{who}", who}});
    }
    add(Severity::Error, Cause::NoPermission, text(NO_PERMISSION, {{"{who}", who}, {"{node}", node}}), fix);
}

// Gathers traces from three sources in one map by process id: open descriptors under /proc, the
// kernel's lock table and the lock file. A process that shows up in several of them still gets a
// single finding.
void Checks::holders() {
    struct How {
        bool open = false;
        bool locks = false;
        std::string lockFile;  // its lock file in the lock folder, when it left one
    };
    std::map<int, How> found;
    bool someDenied = false;
    for (const std::string& entry : m_sys.list("/proc")) {
        // Process folders are the entries of /proc named by digits alone. The limit of nine digits
        // keeps `std::stoi` below within an int: 999999999 fits, ten digits may not.
        if (entry.empty() || entry.size() > 9 ||
            !std::all_of(entry.begin(), entry.end(), [](unsigned char c) { return std::isdigit(c); })) {
            continue;
        }
        const std::string fdDir = "/proc/" + entry + "/fd";
        bool denied = false;
        bool opened = false;
        bool providesPty = false;
        for (const std::string& fd : m_sys.list(fdDir, &denied)) {
            const auto target = m_sys.readLink(fdDir + "/" + fd);
            opened = opened || target == m_facts.resolved;
            // The controlling ends of different pseudo-terminals all show the same link target, so
            // the target does not tell which one is meant. For /dev/pts/3 the index in the
            // descriptor's fdinfo has to be 3.
            providesPty = providesPty ||
                          (m_facts.pseudoTerminal && (target == "/dev/ptmx" || target == "/dev/pts/ptmx") &&
                           ptyIndexOf(entry, fd) == baseName(m_facts.resolved));
        }
        someDenied = someDenied || denied;
        // The program at the other end of a pseudo-terminal (the simulator) keeps this end open too, so
        // that it sees no hang-up between two users; that is no competitor.
        if (opened && !providesPty) {
            found[std::stoi(entry)].open = true;
        }
    }
    // flock() and fcntl() locks of every user show in /proc/locks as major:minor:inode of the node.
    if (const auto st = m_sys.statOf(m_facts.resolved)) {
        std::istringstream locks(m_sys.readText("/proc/locks").value_or(""));
        std::string line;
        while (std::getline(locks, line)) {
            std::istringstream words(line);
            // In a line such as "1: FLOCK ADVISORY WRITE 1234 00:06:512 0 EOF", w[4] is the
            // process id and w[5] the file. Major and minor are hexadecimal and the inode is
            // decimal, hence the mixed format in `sscanf`.
            std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
            if (w.size() < 6 || w[1] == "->") {
                continue;  // "->" marks a process waiting for the lock, not holding it
            }
            unsigned maj = 0, min = 0;
            unsigned long ino = 0;
            const auto pid = toNumber(w[4], 10);
            // The table names the file system that holds the node, so `st_dev` is compared and not
            // `st_rdev`, the number of the device that the node stands for.
            if (pid && std::sscanf(w[5].c_str(), "%x:%x:%lu", &maj, &min, &ino) == 3 &&
                maj == major(st->st_dev) && min == minor(st->st_dev) && ino == st->st_ino) {
                found[static_cast<int>(*pid)].locks = true;
            }
        }
    }
    // A process known only by its lock file gets its entry here, with `open` and `locks` both
    // false, and is worded by BY_LOCK_FILE below.
    lockFile([&](int pid, const std::string& path) { found[pid].lockFile = path; });
    for (const auto& [pid, how] : found) {
        const bool self = pid == m_options.selfPid;
        const std::string name = self ? text(THIS_PROGRAM) : m_sys.processName(pid);
        const std::string pidText = std::to_string(pid);
        std::string held = text(HELD_BY, {{"{name}", name}, {"{pid}", pidText}});
        if (how.open || how.locks) {
            held += text(how.locks ? (how.open ? HOW_OPEN_AND_LOCKED : HOW_LOCKED) : HOW_OPEN);
            if (!how.lockFile.empty())
                held += text(WITH_LOCK_FILE, {{"{path}", how.lockFile}});
        } else {
            held += text(BY_LOCK_FILE, {{"{path}", how.lockFile}});
        }
        // Quitting the holder is the general advice. This program is told to disconnect instead,
        // and ModemManager on a USB adapter gets a rule that makes it leave the adapter alone.
        std::string fix = text(FIX_QUIT_HOLDER, {{"{name}", name}, {"{pid}", pidText}});
        if (self) {
            fix = text(FIX_DISCONNECT_HERE);
        } else if (name == "ModemManager" && m_facts.usb) {
            fix = text(FIX_MODEM_MANAGER_RULE,
                       {{"{rule}", modemManagerIgnoreRule(*m_facts.usb)}, {"{file}", LOCAL_RULES_FILE}});
        }
        if (!self)
            m_holders.push_back(name);
        add(Severity::Error, Cause::HeldByProcess, held, fix);
    }
    // Denied folders matter only when no holder was found, since otherwise a cause is already
    // named.
    if (found.empty() && someDenied && m_options.user.uid != 0) {
        // The leading space belongs to the value, so a command that ends in {port} reads well with
        // " COM3" and also with nothing.
        const std::string port = m_facts.portNumber > 0 ? " COM" + std::to_string(m_facts.portNumber) : "";
        add(Severity::Info, Cause::HoldersUnknown, text(HOLDERS_UNKNOWN), text(FIX_HOLDERS_UNKNOWN, {{"{port}", port}}));
    }
}

// The lock file that terminal programs leave in the lock folder: a live owner is handed to `held`; the
// lock of a process that no longer runs is reported here, as the stale leftover it is.
void Checks::lockFile(const std::function<void(int, const std::string&)>& held) {
    const std::string path = m_options.lockDir + "/" + lockfile::nameFor(m_facts.resolved);
    const auto content = m_sys.readText(path);
    if (!content) {
        return;
    }
    const int pid = lockfile::ownerOf(*content);
    // A process id of 0 or less counts as no owner, so such a file is reported as stale, in words
    // that name no process.
    if (pid > 0 && m_sys.processExists(pid)) {
        held(pid, path);
        return;
    }
    const std::string owner =
        pid > 0 ? text(STALE_LOCK_PROCESS, {{"{pid}", std::to_string(pid)}}) : text(STALE_LOCK_NO_PROCESS);
    add(Severity::Info, Cause::StaleLockFile, text(STALE_LOCK, {{"{path}", path}, {"{owner}", owner}}),
        "sudo rm " + path);
}

// "tty-index:" is 10 characters long, so the search for the value starts right behind the colon:
// "tty-index:\t3" gives "3".
std::string Checks::ptyIndexOf(const std::string& pid, const std::string& fd) const {
    std::istringstream info(m_sys.readText("/proc/" + pid + "/fdinfo/" + fd).value_or(""));
    std::string line;
    while (std::getline(info, line)) {
        if (line.starts_with("tty-index:")) {
            const auto digits = line.find_first_not_of(" \t", 10);
            return digits == std::string::npos ? "" : line.substr(digits);
        }
    }
    return "";
}

bool Checks::heldBy(const std::string& processName) const {
    return std::find(m_holders.begin(), m_holders.end(), processName) != m_holders.end();
}

// Warns of a program that may take the port later. The first test also guards the uses of
// `m_facts.usb` below it.
void Checks::modemManager() {
    if (!m_facts.usb || heldBy("ModemManager") || m_sys.processesNamed("ModemManager").empty() ||
        modemManagerIgnores(m_sys, *m_facts.usb)) {
        return;
    }
    add(Severity::Warning, Cause::ModemManager, text(MODEM_MANAGER, {{"{usb}", m_facts.usb->usbId()}}),
        text(FIX_MODEM_MANAGER_RULE, {{"{rule}", modemManagerIgnoreRule(*m_facts.usb)}, {"{file}", LOCAL_RULES_FILE}}));
}

void Checks::brltty() {
    if (!m_facts.usb) {
        return;
    }
    if (auto f = brlttyFinding(m_sys, *m_facts.usb, m_facts.portNumber, m_facts.label, true, m_options.language)) {
        // The device marks the finding as one about a port; with an empty one `examineAllPorts`
        // would drop it.
        f->device = m_facts.device;
        m_out.push_back(std::move(*f));
    }
}

// Two separate signs of slow replies: the timer of a USB adapter and the flag of a serial core
// port. A file that is missing or holds no number leaves its check silent.
void Checks::latency() {
    const std::string& name = m_facts.ttyName;
    std::optional<long> timerMs;
    for (const std::string& path : {"/sys/class/tty/" + name + "/device/latency_timer",
                                    "/sys/bus/usb-serial/devices/" + name + "/latency_timer"}) {
        timerMs = toNumber(m_sys.readLine(path), 10);
        if (timerMs) {
            break;
        }
    }
    // The timer counts milliseconds: 16 gives the warning, 1 passes.
    if (timerMs && *timerMs > 1) {
        add(Severity::Warning, Cause::LatencyTimer, text(LATENCY_TIMER, {{"{ms}", std::to_string(*timerMs)}}),
            text(FIX_LATENCY_TIMER, {{"{name}", name}}));
    }
    // Ports of the serial core (on-board UARTs, some PCI cards) show their flags in sysfs.
    const auto flags = toNumber(m_sys.readLine("/sys/class/tty/" + name + "/flags"), 16);
    // The flag is 0x2000. Flags of 0x10002040 contain it and pass, 0x10000040 is reported. Base 16
    // accepts the "0x" in front.
    if (flags && (static_cast<unsigned long>(*flags) & LOW_LATENCY_FLAG) == 0) {
        add(Severity::Info, Cause::LowLatencyOff, text(LOW_LATENCY_OFF), text(FIX_LOW_LATENCY_OFF));
    }
}

}  // namespace doctor
