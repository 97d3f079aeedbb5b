#pragma once
// The lock files by which terminal and modem programs on Linux mark a serial port as taken: a file
// LCK..<device name> in /run/lock holding the owner's process id as ten characters, right-aligned, and
// a newline. The naming and the format are plain text rules, shared by the link (which honours and
// writes such locks) and the port doctor (which names their owners).
#include <string>
#include <string_view>

namespace serial::lockfile {

inline constexpr char DEFAULT_DIR[] = "/run/lock";
inline constexpr char PREFIX[] = "LCK..";
inline constexpr int PID_WIDTH = 10;

// The lock file's name for a device, from its real path (links already followed): its path below /dev
// with each '/' written as '_', "LCK..ttyUSB0" for /dev/ttyUSB0 and "LCK..pts_0" for /dev/pts/0.
std::string nameFor(std::string_view resolvedDevicePath);

// The file's text for `pid`: "      1234\n".
std::string textFor(int pid);

// The owner's process id written in a lock file's text, or 0 when the text holds none (an empty or
// garbled file). Leading blanks are skipped; the number must end at a newline, a blank or the end.
// Binary-format locks (a four-byte integer) are not read: they are as good as unparsable.
int ownerOf(std::string_view text);

}  // namespace serial::lockfile
