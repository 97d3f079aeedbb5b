/*
 * Reads files, links and folders of a system that lies below a root folder, and parses its group,
 * user and process data. Paths are taken apart into components, links are resolved by hand in
 * resolve(), and hostPath() then puts the root in front for the actual system call. Resolving by
 * hand is what keeps absolute links inside the root; left to the kernel, they would lead into the
 * running system. The group, user and process queries build on readText(), readLine() and list(),
 * so they work on a fixture tree too. The root is the sole state and is fixed at construction.
 */
#include "doctor/system_view.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace doctor {

namespace {

// Linux gives up after 40 links in one lookup; a fixture with a loop must not hang us either.
constexpr int MAX_LINK_HOPS = 40;

// Empty components are dropped, so "//dev/ttyS0/" gives "dev" and "ttyS0", and a relative path
// gives the same parts as an absolute one.
std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(path);
    while (std::getline(in, part, '/')) {
        if (!part.empty()) {
            parts.push_back(part);
        }
    }
    return parts;
}

std::string joinPath(const std::vector<std::string>& parts) {
    if (parts.empty()) {
        return "/";
    }
    std::string out;
    for (const std::string& p : parts) {
        out += '/';
        out += p;
    }
    return out;
}

std::string trim(const std::string& s) {
    const auto begin = s.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) {
        return "";
    }
    const auto end = s.find_last_not_of(" \t\r\n");
    return s.substr(begin, end - begin + 1);
}

// std::getline reports no empty field after a final separator, so it is added here: "a:b:" gives
// three fields, the last empty. An empty line gives none.
std::vector<std::string> splitFields(const std::string& line, char sep) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, sep)) {
        fields.push_back(field);
    }
    if (!line.empty() && line.back() == sep) {
        fields.emplace_back();
    }
    return fields;
}

// Nine digits at most keep the value at or below 999999999, so std::stoul cannot throw and the
// cast loses nothing. Signs and blanks are refused as non-digits.
std::optional<unsigned> toUnsigned(const std::string& s) {
    if (s.empty() || s.size() > 9 ||
        !std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
        return std::nullopt;
    }
    return static_cast<unsigned>(std::stoul(s));
}

}  // namespace

std::string parentPath(const std::string& path) {
    auto parts = splitPath(path);
    if (!parts.empty()) {
        parts.pop_back();
    }
    return joinPath(parts);
}

std::string baseName(const std::string& path) {
    const auto parts = splitPath(path);
    return parts.empty() ? std::string() : parts.back();
}

// A root of "/" becomes empty, so that hostPath() gives "/dev/ttyS0" and not "//dev/ttyS0".
SystemView::SystemView(std::string root) : m_root(std::move(root)) {
    while (!m_root.empty() && m_root.back() == '/') {
        m_root.pop_back();
    }
}

// Purely textual: links and ".." are left as they are, which is why the readers here pass their
// paths through resolve() first.
std::string SystemView::hostPath(const std::string& path) const {
    return m_root + joinPath(splitPath(path));
}

std::optional<std::string> SystemView::resolve(const std::string& path) const {
    auto parts = splitPath(path);
    // A stack with the next component at the back, hence the reversed order. For "/dev/a" with a
    // link a -> "../x", done goes from dev, a to dev, then ".." empties it and the result is "/x".
    std::vector<std::string> pending(parts.rbegin(), parts.rend());
    std::vector<std::string> done;
    int hops = 0;
    bool missing = false;
    while (!pending.empty()) {
        const std::string part = pending.back();
        pending.pop_back();
        if (part == ".") {
            continue;
        }
        if (part == "..") {
            // At the top ".." stays at the top, as in a real root folder, so a path cannot climb
            // out of m_root.
            if (!done.empty()) {
                done.pop_back();
            }
            continue;
        }
        done.push_back(part);
        if (missing) {
            continue;
        }
        struct stat st {};
        if (::lstat(hostPath(joinPath(done)).c_str(), &st) != 0) {
            missing = true;
            continue;
        }
        if (!S_ISLNK(st.st_mode)) {
            continue;
        }
        // The 40th link is still followed, the 41st ends the lookup.
        if (++hops > MAX_LINK_HOPS) {
            return std::nullopt;
        }
        std::error_code ec;
        const std::string target = std::filesystem::read_symlink(hostPath(joinPath(done)), ec).string();
        if (ec) {
            return std::nullopt;
        }
        // The target replaces the link's own name: a relative one continues in the link's folder,
        // an absolute one starts again from the top.
        done.pop_back();
        if (!target.empty() && target.front() == '/') {
            done.clear();
        }
        const auto targetParts = splitPath(target);
        pending.insert(pending.end(), targetParts.rbegin(), targetParts.rend());
    }
    return joinPath(done);
}

bool SystemView::exists(const std::string& path) const {
    return statOf(path).has_value();
}

// resolve() also succeeds for a path that does not exist, so it is stat() that decides about
// existence.
std::optional<struct stat> SystemView::statOf(const std::string& path) const {
    const auto resolved = resolve(path);
    struct stat st {};
    if (!resolved || ::stat(hostPath(*resolved).c_str(), &st) != 0) {
        return std::nullopt;
    }
    return st;
}

std::optional<std::string> SystemView::readText(const std::string& path) const {
    const auto resolved = resolve(path);
    struct stat st {};
    // Regular files only: a FIFO or a device where a rules file or attribute is expected would block.
    if (!resolved || ::stat(hostPath(*resolved).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    std::ifstream in(hostPath(*resolved), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    // An empty file sets the failbit of text, not the badbit of in, and so yields an empty string
    // instead of nullopt.
    text << in.rdbuf();
    if (in.bad()) {
        return std::nullopt;
    }
    return text.str();
}

std::optional<std::string> SystemView::readLine(const std::string& path) const {
    auto text = readText(path);
    if (!text) {
        return std::nullopt;
    }
    return trim(text->substr(0, text->find('\n')));
}

// Just the parent folder is resolved, because resolving the whole path would follow the very link
// that is asked for. The target comes back as stored, possibly relative.
std::optional<std::string> SystemView::readLink(const std::string& path) const {
    const auto dir = resolve(parentPath(path));
    if (!dir) {
        return std::nullopt;
    }
    std::error_code ec;
    const auto target = std::filesystem::read_symlink(hostPath(*dir + "/" + baseName(path)), ec);
    if (ec) {
        return std::nullopt;
    }
    return target.string();
}

std::vector<std::string> SystemView::list(const std::string& dir, bool* denied) const {
    std::vector<std::string> names;
    if (denied) {
        *denied = false;
    }
    const auto resolved = resolve(dir);
    if (!resolved) {
        return names;
    }
    std::error_code ec;
    std::filesystem::directory_iterator it(hostPath(*resolved), ec);
    if (ec) {
        if (denied && ec == std::errc::permission_denied) {
            *denied = true;
        }
        return names;
    }
    // An error midway ends the loop and keeps the names collected so far.
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) {
            break;
        }
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// "dialout:x:20:ann,bob" gives gid 20 with two members. Lines with fewer than three fields or an
// unusable gid are skipped. Users who have the group as their primary one need not be listed here;
// primaryGid() finds that one.
std::vector<SystemView::Group> SystemView::groups() const {
    std::vector<Group> result;
    std::istringstream in(readText("/etc/group").value_or(""));
    std::string line;
    while (std::getline(in, line)) {
        const auto fields = splitFields(line, ':');
        if (fields.size() < 3 || fields[0].empty() || fields[0][0] == '#') {
            continue;
        }
        const auto gid = toUnsigned(fields[2]);
        if (!gid) {
            continue;
        }
        Group g{fields[0], *gid, {}};
        if (fields.size() >= 4) {
            for (const std::string& m : splitFields(fields[3], ',')) {
                if (!trim(m).empty()) {
                    g.members.push_back(trim(m));
                }
            }
        }
        result.push_back(std::move(g));
    }
    return result;
}

std::optional<unsigned> SystemView::primaryGid(const std::string& user) const {
    std::istringstream in(readText("/etc/passwd").value_or(""));
    std::string line;
    while (std::getline(in, line)) {
        const auto fields = splitFields(line, ':');
        if (fields.size() >= 4 && fields[0] == user) {
            // The first line for the user decides, even when its gid cannot be parsed.
            return toUnsigned(fields[3]);
        }
    }
    return std::nullopt;
}

std::vector<int> SystemView::processesNamed(const std::string& name) const {
    std::vector<int> pids;
    for (const std::string& entry : list("/proc")) {
        const auto pid = toUnsigned(entry);
        // toUnsigned() drops entries such as "self". A process that ended since the listing gives
        // nullopt, which equals no name.
        if (pid && readLine("/proc/" + entry + "/comm") == name) {
            pids.push_back(static_cast<int>(*pid));
        }
    }
    return pids;
}

std::string SystemView::processName(int pid) const {
    const auto name = readLine("/proc/" + std::to_string(pid) + "/comm");
    return name && !name->empty() ? *name : "pid " + std::to_string(pid);
}

bool SystemView::processExists(int pid) const {
    return exists("/proc/" + std::to_string(pid));
}

}  // namespace doctor
