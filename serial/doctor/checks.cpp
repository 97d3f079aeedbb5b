/*
 * Diagnoses one serial port and turns each problem into a Finding with a severity, a cause, an
 * explanation and a command that helps. The checks take what is known of the port from m_facts,
 * look up the rest through m_sys and append to m_out in the order they are called. node() settles
 * first whether there is a serial device at all; the others look at permissions, competing
 * programs, udev rules and delays. modemManager() searches m_out for what holders() reported, so
 * holders() has to run before it, or the same program is reported twice.
 */
#include "serial/doctor/checks.h"

#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <sstream>

#include "serial/lock_file.h"

namespace serial::doctor {

namespace {

// The serial core's port flag for low latency (ASYNC_LOW_LATENCY), as /sys/class/tty/*/flags shows it.
constexpr unsigned long LOW_LATENCY_FLAG = 1UL << 13;

// Where a rule of the user's own goes; apart from the example's name so that copying the example
// later does not overwrite it.
constexpr const char* LOCAL_RULES_FILE = "/etc/udev/rules.d/61-pelimorvant-local.rules";

// Written the way ls -l shows it: a character device with mode 0660 gives "crw-rw----". The mask
// starts at the owner's read bit, 0400, and moves one bit right per letter, down to 0001 for the
// others' execute bit.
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

// The whole text has to be a number: "16" converts, "16 ms" does not, because stol stops after two
// characters. stol throws when there are no digits or the value does not fit a long; both end up
// as nullopt, the same as a file that could not be read.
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

// The callers put this text between single quotes in an echo command, so it must not contain one
// itself. It uses the very assignment modemManagerIgnores() looks for, so once the rule is in
// place the warning goes away.
std::string modemManagerIgnoreRule(const UsbAdapter& adapter) {
    return "SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"" + adapter.vendorId + "\", ATTRS{idProduct}==\"" +
           adapter.productId + "\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"";
}

std::optional<Finding> brlttyFinding(const SystemView& sys, const UsbAdapter& adapter, int portNumber,
                                     const std::string& label, bool hasPort) {
    const std::string file = brlttyRuleClaiming(sys, adapter);
    if (file.empty()) {
        return std::nullopt;
    }
    // The device field is not filled in here; Checks::brltty() sets it for a port, and without a
    // port there is no node to name.
    Finding f;
    f.portNumber = portNumber;
    f.cause = Cause::Brltty;
    if (hasPort) {
        f.severity = Severity::Warning;
        f.explanation = "brltty's udev rules (" + file + ") claim the USB id " + adapter.usbId() + " of " +
                        label + ": brltty may take the adapter over and the port vanish";
    } else {
        f.severity = Severity::Error;
        f.explanation = "the USB device " + adapter.usbId() + " has no serial port: brltty's udev rules (" +
                        file + ") claim it for a braille display";
    }
    // Masking works through the name: a link to /dev/null in /etc wins over the packaged file of
    // the same name, and activeRuleFiles() then drops it, so this finding disappears as well.
    f.fix =
        "without a braille display: sudo apt-get remove brltty (or mask its rules: sudo ln -s /dev/null "
        "/etc/udev/rules.d/" +
        file + "), then plug the adapter in again";
    return f;
}

// Stamps the finding with the port being checked, so the checks themselves pass only what differs.
void Checks::add(Severity severity, Cause cause, std::string explanation, std::string fix) {
    m_out.push_back(
        {severity, cause, m_facts.portNumber, m_facts.device, std::move(explanation), std::move(fix)});
}

// Returns true when the port is worth checking further. The order matters: a circle of links has
// no target to test for existence, and a pseudo-terminal has to be accepted before the sysfs
// tests, which it would fail for want of hardware.
bool Checks::node() {
    const PortFacts& f = m_facts;
    if (f.linkLoop) {
        add(Severity::Error, Cause::NodeMissing,
            f.label + ": its links lead round in a circle and reach no device",
            "point " + f.device + " at the device: ls -l " + f.device + " shows where it leads");
        return false;
    }
    if (!m_sys.exists(f.resolved)) {
        // A differing path means the user's name is a link whose target is gone, so the advice is
        // about the link; otherwise the node itself is gone and the advice is about the adapter.
        if (f.resolved != f.device) {
            add(Severity::Error, Cause::NodeMissing,
                f.label + ": the link leads to " + f.resolved + ", which does not exist",
                "start the program that provides " + f.resolved + " again, or point " + f.device +
                    " at an existing device");
        } else {
            add(Severity::Error, Cause::NodeMissing,
                f.label + ": " + f.device + " does not exist (unplugged, or taken over by another driver)",
                "plug the adapter in again; `sudo dmesg | tail` tells what the kernel made of it");
        }
        return false;
    }
    if (f.pseudoTerminal) {
        return true;  // the simulator's line: a terminal without hardware, fine for the tool
    }
    const std::string classDir = "/sys/class/tty/" + f.ttyName;
    // Terminals without hardware, such as the virtual consoles, are listed in /sys/class/tty too,
    // but have no "device" entry.
    if (!m_sys.exists(classDir + "/device")) {
        add(Severity::Error, Cause::NotSerial, f.label + " is no serial device",
            "choose the port of the adapter; `ls /sys/class/tty/*/device` lists the serial devices");
        return false;
    }
    // Only a type that reads exactly "0" is refused. Drivers that offer no type file give no value
    // here, which does not equal "0", and the port passes.
    if (m_sys.readLine(classDir + "/type") == "0") {
        add(Severity::Error, Cause::NoUart,
            f.label + " has no UART behind it: the driver keeps the name, but the hardware is missing",
            "choose another port; `sudo dmesg | grep -i tty` lists the serial ports the kernel found");
        return false;
    }
    return true;
}

// Works out from the mode bits whether the user may open the node, without opening it. At most one
// finding results, chosen by what would help: a new login, joining the group, or changing the node
// itself.
void Checks::access() {
    const auto st = m_sys.statOf(m_facts.resolved);
    const Identity& user = m_options.user;
    // Root is not held back by the mode bits, and without a stat there is nothing to judge.
    if (!st || user.uid == 0) {
        return;
    }
    // The kernel's order: the owner's bits for the owner, else the group's for a member, else the rest.
    const bool inGroup = contains(user.gids, st->st_gid);
    // Exactly one set of bits counts, even when another would allow more: an owner facing mode
    // 0060 is refused although the group may read and write. With root:dialout and 0660, a member
    // of dialout needs the group bits, has them, and no finding is made.
    mode_t need = S_IROTH | S_IWOTH;
    if (st->st_uid == user.uid) {
        need = S_IRUSR | S_IWUSR;
    } else if (inGroup) {
        need = S_IRGRP | S_IWGRP;
    }
    // Both bits are needed, as the port is read and written; read permission alone is still
    // refused.
    if ((st->st_mode & need) == need) {
        return;
    }
    const auto groups = m_sys.groups();
    const auto group = std::find_if(groups.begin(), groups.end(),
                                    [&](const SystemView::Group& g) { return g.gid == st->st_gid; });
    const std::string groupName = group != groups.end() ? group->name : "gid " + std::to_string(st->st_gid);
    const std::string who = user.name.empty() ? "uid " + std::to_string(user.uid) : user.name;
    const std::string node = m_facts.label + " (" + modeText(*st) + ", group " + groupName + ")";
    const bool groupMay = (st->st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    // Joining root's group is no fix, and for the owner the group bits do not count.
    if (groupMay && !inGroup && st->st_gid != 0 && st->st_uid != user.uid) {
        // user.gids holds what the session has, while the group database holds what the next login
        // will get. Being in the second but not in the first means the membership exists and only
        // a new login is needed. The primary group is asked for separately, since a group's member
        // list usually leaves out the users who have it as their primary one.
        const bool listed = group != groups.end() && std::find(group->members.begin(), group->members.end(),
                                                               who) != group->members.end();
        if (listed || m_sys.primaryGid(who) == st->st_gid) {
            add(Severity::Error, Cause::GroupNotActive,
                who + " is in group " + groupName + ", which may open " + m_facts.label +
                    ", but this login session started before that and does not have the group yet",
                "log out and back in (or start the tool with: sg " + groupName + " -c pelimorvant-config)");
        } else {
            add(Severity::Error, Cause::NotInGroup,
                who + " may not open " + node + ": the group may, and " + who + " is not a member",
                "sudo usermod -aG " + groupName + " " + who + ", then log out and back in");
        }
        return;
    }
    // Reached when joining the node's group would not help: the group lacks the bits, is root's,
    // or the user is already its member or owns the node. So the node itself has to change, and
    // how depends on who creates it: udev, the program behind the pseudo-terminal, or the system
    // at boot.
    std::string fix;
    if (m_facts.usb) {
        fix = std::string("install the udev rules example: sudo cp ") + UDEV_EXAMPLE_PATH +
              " /etc/udev/rules.d/ && sudo udevadm control --reload, then plug the adapter in again";
    } else if (m_facts.pseudoTerminal) {
        fix = "run the program that created " + m_facts.resolved + " as " + who;
    } else {
        fix = "sudo chgrp dialout " + m_facts.resolved + " && sudo chmod 660 " + m_facts.resolved +
              " (until the next boot), and sudo usermod -aG dialout " + who;
    }
    add(Severity::Error, Cause::NoPermission,
        who + " may not open " + node + ", and no group of " + who + " may", fix);
}

// Gathers holders from three places, the open files in /proc, the kernel's lock table and the lock
// file, and merges them by pid. A program that opened, locked and marked the port thus gives one
// finding that names all three, not three findings.
void Checks::holders() {
    struct How {
        bool open = false;
        bool locks = false;
        std::string lockFile;  // its lock file in the lock folder, when it left one
    };
    std::map<int, How> found;
    bool someDenied = false;
    for (const std::string& entry : m_sys.list("/proc")) {
        // Only the folders named by a pid count. Nine digits at most keep std::stoi below in
        // range: 999999999 still fits a 32-bit int, while ten digits might not.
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
            // A process holding the master side of this very pseudo-terminal is recognised by its
            // index: for /dev/pts/3, a ptmx descriptor whose fdinfo says 3. Holding some other
            // terminal's master does not excuse a process.
            providesPty = providesPty ||
                          (m_facts.pseudoTerminal && (target == "/dev/ptmx" || target == "/dev/pts/ptmx") &&
                           ptyIndexOf(entry, fd) == baseName(m_facts.resolved));
        }
        someDenied = someDenied || denied;
        // The program at the other end of a pseudo-terminal (the simulator) keeps this end open too, so
        // that it sees no hang-up between two users; that is no competitor.
        if (opened && !providesPty) {
            // Entries are made only on a hit, so found.empty() further down really means that
            // nobody was seen holding the port.
            found[std::stoi(entry)].open = true;
        }
    }
    // flock() and fcntl() locks of every user show in /proc/locks as major:minor:inode of the node.
    if (const auto st = m_sys.statOf(m_facts.resolved)) {
        std::istringstream locks(m_sys.readText("/proc/locks").value_or(""));
        std::string line;
        while (std::getline(locks, line)) {
            std::istringstream words(line);
            // Split at white space, "1: FLOCK ADVISORY WRITE 1234 00:05:89 0 EOF" has the pid in
            // w[4] and the node in w[5]. Device major and minor are hexadecimal, the inode
            // decimal. They are compared with st_dev, the file system the node lies on, not with
            // st_rdev, the device it stands for.
            std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
            if (w.size() < 6 || w[1] == "->") {
                continue;  // "->" marks a process waiting for the lock, not holding it
            }
            unsigned maj = 0, min = 0;
            unsigned long ino = 0;
            const auto pid = toNumber(w[4], 10);
            if (pid && std::sscanf(w[5].c_str(), "%x:%x:%lu", &maj, &min, &ino) == 3 &&
                maj == major(st->st_dev) && min == minor(st->st_dev) && ino == st->st_ino) {
                found[static_cast<int>(*pid)].locks = true;
            }
        }
    }
    // Joins a live owner to what was found above. A stale lock file is reported from inside this
    // call, so that finding comes ahead of those of the holders.
    lockFile([&](int pid, const std::string& path) { found[pid].lockFile = path; });
    for (const auto& [pid, how] : found) {
        const bool self = pid == m_options.selfPid;
        const std::string name = self ? "this program" : m_sys.processName(pid);
        // heldBy() searches the explanation for " held by ", the name and a space; change this
        // wording only together with it.
        std::string text = m_facts.label + " is held by " + name + " (pid " + std::to_string(pid) + ")";
        if (how.open || how.locks) {
            text += how.locks ? (how.open ? ", which has it open and locked" : ", which locks it")
                              : ", which has it open";
            if (!how.lockFile.empty())
                text += " (lock file " + how.lockFile + ")";
        } else {
            // An entry exists only because one of the three sources set it, so with neither open
            // nor locks the lock file path is known to be there.
            text += ", which marks it as taken with the lock file " + how.lockFile;
        }
        std::string fix = "quit " + name + ", or end it with: kill " + std::to_string(pid);
        if (self) {
            // Tested first, so that the tool never advises the user to kill it.
            fix = "disconnect in this program first";
        } else if (name == "ModemManager" && m_facts.usb) {
            // The rule needs the USB ids, so for a port that is not on USB the general advice to
            // quit the program stays.
            fix = "echo '" + modemManagerIgnoreRule(*m_facts.usb) + "' | sudo tee -a " + LOCAL_RULES_FILE +
                  ", then plug the adapter in again";
        }
        add(Severity::Error, Cause::HeldByProcess, text, fix);
    }
    // Said only when nothing was found: once a holder is known, the user has something to act on.
    // Root is left out because the advice, running the check with sudo, would change nothing.
    if (found.empty() && someDenied && m_options.user.uid != 0) {
        const std::string port = m_facts.portNumber > 0 ? " COM" + std::to_string(m_facts.portNumber) : "";
        add(Severity::Info, Cause::HoldersUnknown,
            "the open files of other users' programs could not be read, so a program holding " +
                m_facts.label + " may be missing here",
            "sudo pelimorvant-cli doctor" + port + " shows them");
    }
}

// The lock file that terminal programs leave in the lock folder: a live owner is handed to `held`; the
// lock of a process that no longer runs is reported here, as the stale leftover it is.
void Checks::lockFile(const std::function<void(int, const std::string&)>& held) {
    const std::string path = m_options.lockDir + "/" + lockfile::nameFor(m_facts.resolved);
    const auto text = m_sys.readText(path);
    if (!text) {
        return;
    }
    const int pid = lockfile::ownerOf(*text);
    // The pid is tested for being positive before it is looked up; zero or less stands for a lock
    // file that names no process, and the message below then says so.
    if (pid > 0 && m_sys.processExists(pid)) {
        held(pid, path);
        return;
    }
    add(Severity::Info, Cause::StaleLockFile,
        "the lock file " + path + " names " +
            (pid > 0 ? "process " + std::to_string(pid) + ", which no longer runs" : "no process") +
            ": a leftover; this tool replaces it, some terminal programs refuse " + m_facts.label +
            " while it lies there",
        "sudo rm " + path);
}

// Reads the number of the pseudo-terminal that a ptmx descriptor belongs to, given in fdinfo as
// "tty-index:" and a number. The search for digits starts at 10, just past the colon. Unreadable
// or lacking that line, it returns an empty text, which equals no terminal's number, so the
// process is then not excused as the provider.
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

// The spaces on both sides make the name match whole: looking for "ModemManager" does not hit a
// program whose name merely begins that way.
bool Checks::heldBy(const std::string& processName) const {
    return std::any_of(m_out.begin(), m_out.end(), [&](const Finding& f) {
        return f.cause == Cause::HeldByProcess &&
               f.explanation.find(" held by " + processName + " ") != std::string::npos;
    });
}

void Checks::modemManager() {
    // The tests run from left to right and the first one guards the later use of *m_facts.usb. If
    // ModemManager already holds the port, holders() has given the same advice as an error and a
    // warning would only repeat it. The rule files are read last, when nothing simpler has settled
    // the matter.
    if (!m_facts.usb || heldBy("ModemManager") || m_sys.processesNamed("ModemManager").empty() ||
        modemManagerIgnores(m_sys, *m_facts.usb)) {
        return;
    }
    add(Severity::Warning, Cause::ModemManager,
        "ModemManager is running and no udev rule tells it to leave " + m_facts.label + " (USB id " +
            m_facts.usb->usbId() + ") alone: it may open the port to look for a modem",
        "echo '" + modemManagerIgnoreRule(*m_facts.usb) + "' | sudo tee -a " + LOCAL_RULES_FILE +
            ", then plug the adapter in again");
}

void Checks::brltty() {
    if (!m_facts.usb) {
        return;
    }
    // The port exists at this point, so a claim is only a warning here; brlttyFinding() makes it
    // an error for a device left without a port.
    if (auto f = brlttyFinding(m_sys, *m_facts.usb, m_facts.portNumber, m_facts.label, true)) {
        f->device = m_facts.device;
        m_out.push_back(std::move(*f));
    }
}

void Checks::latency() {
    const std::string& name = m_facts.ttyName;
    std::optional<long> timerMs;
    // Two paths to the same setting; the first that reads as a number is taken. If neither does,
    // the adapter offers no such timer and nothing is reported.
    for (const std::string& path : {"/sys/class/tty/" + name + "/device/latency_timer",
                                    "/sys/bus/usb-serial/devices/" + name + "/latency_timer"}) {
        timerMs = toNumber(m_sys.readLine(path), 10);
        if (timerMs) {
            break;
        }
    }
    // At 16 ms, five short replies can wait 5 × 16 = 80 ms in the adapter, which is most of a 100
    // ms poll. A value of 1 is what the advice sets, so it must not be reported again.
    if (timerMs && *timerMs > 1) {
        add(Severity::Warning, Cause::LatencyTimer,
            "the adapter of " + m_facts.label + " holds short replies back for its latency timer of " +
                std::to_string(*timerMs) + " ms; a status poll of five replies then needs most of its 100 ms",
            "echo 1 | sudo tee /sys/bus/usb-serial/devices/" + name +
                "/latency_timer (until unplugged; the udev rules example sets it for good)");
    }
    // Ports of the serial core (on-board UARTs, some PCI cards) show their flags in sysfs.
    const auto flags = toNumber(m_sys.readLine("/sys/class/tty/" + name + "/flags"), 16);
    // The flag is bit 13, 0x2000. Flags of "0x10000040" lack it and are reported, "0x10002040" has
    // it. Base 16 accepts the 0x prefix, and a port without a flags file gives no value and no
    // finding.
    if (flags && (static_cast<unsigned long>(*flags) & LOW_LATENCY_FLAG) == 0) {
        add(Severity::Info, Cause::LowLatencyOff,
            "the low-latency flag of " + m_facts.label +
                " is off: received bytes may reach the tool a little later",
            "sudo setserial " + m_facts.resolved + " low_latency (package setserial)");
    }
}

}  // namespace serial::doctor
