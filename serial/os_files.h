#pragma once
// The few file operations the programs need whose system calls differ between the platforms: files
// written whole or not at all, names reserved without replacing anyone's file, the user's data folder,
// and the local time.
// Each platform implements them in its own folder (serial/linux/, serial/win32/).
#include <ctime>
#include <string>

namespace serial::os {

// Writes `content` to a new file beside `path`, flushes it to the disk and puts it in place of `path`
// in one step (replacing a file that is there), so that a reader finds the old file or the whole new
// one, never a part. The new file gets the permissions any new file of the user gets. False, with the
// system's reason in `reason` and no temporary file left, when any step fails.
bool replaceFileWhole(const std::string& path, const std::string& content, std::string& reason);

enum class CreateOutcome { Created, Exists, Failed };

// Creates `path` as an empty file, only when nothing is there yet. `reason` on failure.
CreateOutcome createNewFile(const std::string& path, std::string& reason);

bool removeFile(const std::string& path);

enum class DirectoryAccess { Writable, Missing, NotWritable };

// Whether `directory` is a folder the user can make files in; `reason` when it is not writable.
DirectoryAccess checkDirectory(const std::string& directory, std::string& reason);

// Standard output and error pass the program's bytes as they are (no CR put before each LF), and a
// console shows them as UTF-8, the encoding of every text the programs print.
void prepareStandardStreams();

// The folder for this tool's own data in the user's data folder (Linux: "pelimorvant" in XDG_DATA_HOME,
// or in ~/.local/share; Windows: %LOCALAPPDATA%\pelimorvant); empty when there is none.
std::string userDataDirectory();

// The local time of `t` (thread-safe).
std::tm localTime(std::time_t t);

// Names the calling thread as ps, top and a debugger show it (Linux: at most 15 characters are kept;
// Windows: nothing is done), so that the CPU time of a program's threads can be told apart.
void nameThisThread(const char* name);

}  // namespace serial::os
