// POSIX file calls; another platform gets a file of its own behind the same header.
#include "device/report_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>

namespace device {

namespace {

std::string systemReason(const std::string& what, const std::string& path, int error) {
    return what + " " + path + ": " + std::strerror(error);
}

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

// Creates every final name exclusively. EEXIST for any of them releases the others and reports it.
int reserveAll(const std::vector<std::string>& paths, std::string& failedPath) {
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const int fd = ::open(paths[i].c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            const int error = errno;
            for (std::size_t j = 0; j < i; ++j) ::unlink(paths[j].c_str());
            failedPath = paths[i];
            return error;
        }
        ::close(fd);
    }
    return 0;
}

// Content into a temporary file beside `path`, flushed, renamed over `path`.
bool replaceReserved(const std::string& directory, const std::string& path, const std::string& content,
                     std::string& error) {
    std::string temp = directory + "/.signal-check-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = systemReason("cannot create a file in", directory, errno);
        return false;
    }
    bool ok = writeAll(fd, content) && ::fsync(fd) == 0;
    int failure = ok ? 0 : errno;
    ::fchmod(fd, 0644);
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
        error = systemReason("cannot write", path, failure);
    }
    return ok;
}

}  // namespace

ReportWriteResult writeReportFiles(const std::string& directory, const std::string& baseName,
                                   const std::vector<ReportFile>& files) {
    ReportWriteResult result;
    const std::string dir = directory.empty() ? std::string(".") : directory;
    std::vector<std::string> paths;
    int error = EEXIST;
    std::string failedPath;
    for (int suffix = 1; suffix <= MAX_NAME_SUFFIX && error == EEXIST; ++suffix) {
        const std::string base = dir + "/" + baseName + (suffix > 1 ? "-" + std::to_string(suffix) : "");
        paths.clear();
        for (const ReportFile& file : files) paths.push_back(base + file.extension);
        error = reserveAll(paths, failedPath);
    }
    if (error != 0) {
        result.error = error == EEXIST ? "every name for " + baseName + " is taken in " + dir
                                       : systemReason("cannot create", failedPath, error);
        return result;
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!replaceReserved(dir, paths[i], files[i].content, result.error)) {
            // The reservations not filled are empty files of ours: leave no empty report behind.
            for (std::size_t j = i; j < files.size(); ++j) ::unlink(paths[j].c_str());
            return result;
        }
        result.paths.push_back(paths[i]);
    }
    result.ok = true;
    return result;
}

}  // namespace device
