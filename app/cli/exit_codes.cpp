/*
 * Lists the exit codes for the help text and turns the cause of a failed open into its code, both
 * by walking the header's tables.
 */
#include "app/cli/exit_codes.h"

namespace cli {

std::string exitCodeHelp() {
    std::string text = "Exit codes:\n";
    for (const ExitCodeInfo& info : EXIT_CODE_TABLE) {
        const std::string number = std::to_string(toInt(info.code));
        // One-digit numbers get an extra space, so 3 lines up with 12.
        text += "  " + std::string(number.size() < 2 ? " " : "") + number + "  " + info.meaning + "\n";
    }
    return text;
}

ExitCode exitCodeForOpenError(serial::OpenError error) {
    for (const auto& [cause, code] : OPEN_ERROR_EXIT_CODES) {
        if (cause == error)
            return code;
    }
    return ExitCode::OPEN_FAILED;
}

}  // namespace cli
