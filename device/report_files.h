#pragma once
// Writing a set of report files (the same base name, one extension each) into a directory the user
// chose: never over an existing file, and never a half-written one under the final name.
//
// The base name gets a suffix "-2", "-3", ... when any file of the set already exists; each final name
// is first reserved (created exclusively, empty), then the content goes to a temporary file in
// the same directory, is flushed to disk and renamed over the reservation. A reader therefore sees an
// empty file or the whole one, and a file that someone else made in the meantime is never replaced.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace device {

// The device's text made fit for a file name: letters, digits, '.', '-' and '_' are kept, runs of
// anything else become one '_'; no leading '.', '-' or '_'; at most MAX_FILE_NAME_PART characters;
// "unit" when nothing is left.
inline constexpr std::size_t MAX_FILE_NAME_PART = 40;
std::string fileNamePart(std::string_view text);

struct ReportFile {
    std::string extension;  // ".csv"
    std::string content;
};

struct ReportWriteResult {
    bool ok = false;
    std::vector<std::string> paths;  // the files written, in the order given
    std::string error;               // what failed, with the system's reason
};

// Suffixes tried before giving up.
inline constexpr int MAX_NAME_SUFFIX = 99;

ReportWriteResult writeReportFiles(const std::string& directory, const std::string& baseName,
                                   const std::vector<ReportFile>& files);

}  // namespace device
