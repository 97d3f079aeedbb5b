/*
 * Does the file-system work for saving and for finding folders: replacing a file in one step,
 * creating one only if it is new, deleting, checking a directory and building the per-user path.
 * Failures come back as return values, some with the system's text in the caller's reason string.
 * Helpers for local time and thread names sit beside these.
 */
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "serial/linux/user_folders.h"
#include "serial/os_files.h"

namespace serial::os {
namespace {

// write() may take only part of the data: when it takes 4 of 10 bytes, the next round offers the
// other 6. Empty content succeeds without a call.
bool writeAll(int fd, const std::string& content) {
    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// The temporary file lies beside the target because rename() cannot cross file systems. A reader
// opening the path finds the old content or the new, never a mixture, and fsync() comes first so
// that the name does not move to data not yet stored.
bool replaceFileWhole(const std::string& path, const std::string& content, std::string& reason) {
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    // mkstemp makes the file private (0600); a file the user saves is as readable as their others.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    bool ok = ::fchmod(fd, 0666 & ~mask) == 0 && writeAll(fd, content) && ::fsync(fd) == 0;
    // Kept at once, because close() and unlink() below may overwrite errno; the first failure is
    // the one reported.
    int failure = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        failure = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        reason = std::strerror(failure);
    }
    return ok;
}

// O_EXCL makes the check and the creation one step, so a file another program makes meanwhile
// gives Exists and stays untouched.
CreateOutcome createNewFile(const std::string& path, std::string& reason) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        reason = std::strerror(error);
        return error == EEXIST ? CreateOutcome::Exists : CreateOutcome::Failed;
    }
    ::close(fd);
    return CreateOutcome::Created;
}

bool removeFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

// Adding an entry to a directory takes search permission as well as write, hence both bits. The
// reason is filled in only for NotWritable.
DirectoryAccess checkDirectory(const std::string& directory, std::string& reason) {
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return DirectoryAccess::Missing;
    if (::access(directory.c_str(), W_OK | X_OK) != 0) {
        reason = std::strerror(errno);
        return DirectoryAccess::NotWritable;
    }
    return DirectoryAccess::Writable;
}

void prepareStandardStreams() {
    // Bytes go out as written, and the terminal's own locale decides how they show.
}

// Relative values are passed over. XDG_DATA_HOME=/data gives /data/pelimorvant; without it,
// HOME=/home/u gives /home/u/.local/share/pelimorvant. The result is empty when no absolute base
// is found, and the folder is not created here.
std::string userFolder(const char* xdgVariable, const char* belowHome) {
    const char* xdg = std::getenv(xdgVariable);
    if (xdg != nullptr && xdg[0] == '/')
        return std::string(xdg) + "/pelimorvant";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        const passwd* user = ::getpwuid(::getuid());
        home = user != nullptr ? user->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/')
        return {};
    return std::string(home) + "/" + belowHome + "/pelimorvant";
}

std::string userDataDirectory() {
    return userFolder("XDG_DATA_HOME", ".local/share");
}

std::tm localTime(std::time_t t) {
    std::tm result{};
    ::localtime_r(&t, &result);
    return result;
}

void nameThisThread(const char* name) {
    // snprintf cuts a longer name to 15 characters; pthread_setname_np would refuse it whole.
    char kept[16];  // the kernel's limit, with the terminating zero
    std::snprintf(kept, sizeof kept, "%s", name);
    pthread_setname_np(pthread_self(), kept);
}

}  // namespace serial::os
