#pragma once
// Read-only access to a system below a root folder. Paths given to and returned by these functions are
// the examined system's own ("/dev/ttyUSB0"); only the files touched lie below the root. Symbolic links
// are followed the way that system would follow them: an absolute target starts again at the root.
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

namespace doctor {

class SystemView {
  public:
    explicit SystemView(std::string root);

    // The file below the root that stands for `path`.
    std::string hostPath(const std::string& path) const;

    // `path` with every symbolic link and "."/".." resolved; nullopt when a link cannot be read or
    // links loop. Components after the first one that does not exist are kept as they are.
    std::optional<std::string> resolve(const std::string& path) const;

    bool exists(const std::string& path) const;                        // after following links
    std::optional<struct stat> statOf(const std::string& path) const;  // after following links

    // Whole file, or nullopt when it cannot be read.
    std::optional<std::string> readText(const std::string& path) const;
    // First line without its line end and surrounding blanks.
    std::optional<std::string> readLine(const std::string& path) const;
    std::optional<std::string> readLink(const std::string& path) const;

    // Names in a folder, sorted; empty when it cannot be read. `denied` (when given) is set when the
    // folder exists but may not be read.
    std::vector<std::string> list(const std::string& dir, bool* denied = nullptr) const;

    // Group database of /etc/group.
    struct Group {
        std::string name;
        unsigned gid = 0;
        std::vector<std::string> members;
    };
    std::vector<Group> groups() const;
    // Primary group of `user` from /etc/passwd.
    std::optional<unsigned> primaryGid(const std::string& user) const;

    // Running processes whose /proc/<pid>/comm equals `name`.
    std::vector<int> processesNamed(const std::string& name) const;
    // /proc/<pid>/comm, or "pid <n>" when it cannot be read.
    std::string processName(int pid) const;
    bool processExists(int pid) const;

  private:
    std::string m_root;  // without a trailing slash; empty for "/"
};

// Parent folder of a system path ("/a/b" -> "/a", "/a" -> "/").
std::string parentPath(const std::string& path);
// Last component of a system path.
std::string baseName(const std::string& path);

}  // namespace doctor
