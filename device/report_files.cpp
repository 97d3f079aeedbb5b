/*
 * Makes device text fit for file names and writes a set of reports under one common base name. All
 * names of the set are reserved before any content is written, so the files share one suffix. If a
 * write fails, the files already finished stay and are listed in the result, although ok is false.
 */
#include "device/report_files.h"

#include <algorithm>
#include <cctype>

#include "serial/os_files.h"

namespace device {

namespace {

// Creates every final name exclusively. When any of them is taken, the others are released again.
serial::os::CreateOutcome reserveAll(const std::vector<std::string>& paths, std::string& failedPath,
                                     std::string& reason) {
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const serial::os::CreateOutcome outcome = serial::os::createNewFile(paths[i], reason);
        if (outcome != serial::os::CreateOutcome::Created) {
            // Only names created by this call are released, hence j < i: the file at i may belong
            // to someone else.
            for (std::size_t j = 0; j < i; ++j) serial::os::removeFile(paths[j]);
            failedPath = paths[i];
            return outcome;
        }
    }
    return serial::os::CreateOutcome::Created;
}

}  // namespace

std::string fileNamePart(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // The range check keeps the result to ASCII whatever the locale, and the unsigned byte is
        // needed because isalnum is undefined for negative values.
        const bool keep = byte < 0x80 && (std::isalnum(byte) != 0 || c == '.' || c == '-' || c == '_');
        if (keep) {
            if (out.empty() && (c == '.' || c == '-' || c == '_'))
                continue;
            out += c;
        } else if (!out.empty() && out.back() != '_') {
            // " A/B  7." becomes "A_B_7": the leading blank adds nothing, the double blank gives
            // one '_', and the last dot is trimmed at the end.
            out += '_';
        }
        if (out.size() >= MAX_FILE_NAME_PART)
            break;
    }
    out.resize(std::min(out.size(), MAX_FILE_NAME_PART));
    while (!out.empty() && (out.back() == '_' || out.back() == '.')) out.pop_back();
    return out.empty() ? "unit" : out;
}

ReportWriteResult writeReportFiles(const std::string& directory, const std::string& baseName,
                                   const std::vector<ReportFile>& files) {
    ReportWriteResult result;
    const std::string dir = directory.empty() ? std::string(".") : directory;
    std::vector<std::string> paths;
    // Starting with Exists lets the loop run its first try. Only a taken name leads to the next
    // suffix; another failure ends the loop at once, since a new name would not cure it.
    serial::os::CreateOutcome outcome = serial::os::CreateOutcome::Exists;
    std::string failedPath;
    std::string reason;
    for (int suffix = 1; suffix <= MAX_NAME_SUFFIX && outcome == serial::os::CreateOutcome::Exists; ++suffix) {
        const std::string base = dir + "/" + baseName + (suffix > 1 ? "-" + std::to_string(suffix) : "");
        paths.clear();
        for (const ReportFile& file : files) paths.push_back(base + file.extension);
        outcome = reserveAll(paths, failedPath, reason);
    }
    if (outcome != serial::os::CreateOutcome::Created) {
        result.error = outcome == serial::os::CreateOutcome::Exists
                           ? "every name for " + baseName + " is taken in " + dir
                           : "cannot create " + failedPath + ": " + reason;
        return result;
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Into a new file beside the reservation, flushed, then in its place in one step.
        if (!serial::os::replaceFileWhole(paths[i], files[i].content, reason)) {
            // Must be set before the clean-up, while `reason` still holds this failure.
            result.error = "cannot write " + paths[i] + ": " + reason;
            // The reservations not filled are empty files of ours: leave no empty report behind.
            for (std::size_t j = i; j < files.size(); ++j) serial::os::removeFile(paths[j]);
            return result;
        }
        result.paths.push_back(paths[i]);
    }
    result.ok = true;
    return result;
}

}  // namespace device
