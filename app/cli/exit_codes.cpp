#include "app/cli/exit_codes.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace cli {

std::string exitCodeHelp() {
    std::string text = "Exit codes:\n";
    for (const ExitCodeInfo& info : EXIT_CODE_TABLE) {
        const std::string number = std::to_string(toInt(info.code));
        text += "  " + std::string(number.size() < 2 ? " " : "") + number + "  " + info.meaning + "\n";
    }
    return text;
}

ExitCode exitCodeForOpenError(serial::OpenError error) {
    switch (error) {
        case serial::OpenError::NoSuchPort:
        case serial::OpenError::NotSerial:
            return ExitCode::PORT_ABSENT;
        case serial::OpenError::PermissionDenied:
            return ExitCode::PERMISSION_DENIED;
        case serial::OpenError::Busy:
            return ExitCode::PORT_BUSY;
        case serial::OpenError::None:  // an open that failed without a recorded cause
        case serial::OpenError::LineSettings:
        case serial::OpenError::System:
            break;
    }
    return ExitCode::OPEN_FAILED;
}

std::string owningGroupName(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return {};
    long size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 4096);
    struct group entry {};
    struct group* found = nullptr;
    // The buffer grows while the entry (a group with many members) does not fit.
    while (::getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    if (found == nullptr)
        return std::to_string(info.st_gid);
    return found->gr_name;
}

std::string describeOpenFailure(serial::OpenError error, const std::string& portName,
                                const std::string& devicePath, int err) {
    const std::string where =
        devicePath.empty() || devicePath == portName ? portName : portName + " (" + devicePath + ")";
    switch (error) {
        case serial::OpenError::NoSuchPort:
            if (devicePath.empty())
                return portName +
                       " is not present: no serial device has that number. "
                       "'pelimorvant-cli ports' lists the ports present.";
            return where + " is not present: the device does not exist.";
        case serial::OpenError::NotSerial:
            return where + " is not a serial device.";
        case serial::OpenError::PermissionDenied: {
            std::string group = owningGroupName(devicePath);
            if (group.empty())
                group = "dialout";
            // Joining the group root is no advice to give: such a device needs its owner changed instead.
            if (group == "root")
                return "Permission denied on " + where +
                       ". The device belongs to the group 'root'; run as "
                       "root, or have the administrator give it to a group such as 'dialout' and join that "
                       "group.";
            return "Permission denied on " + where + ". Your user must be in the group '" + group +
                   "' that owns the device (usually 'dialout'): for example 'sudo usermod -aG " + group +
                   " $USER', then log out and in again.";
        }
        case serial::OpenError::Busy:
            return where +
                   " is held by another program (or another pelimorvant-cli or window). "
                   "Close that program and try again.";
        case serial::OpenError::LineSettings:
            return where + " refused the line settings (115200 baud, 8N1).";
        case serial::OpenError::None:
        case serial::OpenError::System:
            break;
    }
    return where + " could not be opened" + (err != 0 ? std::string(": ") + std::strerror(err) : ".");
}

}  // namespace cli
