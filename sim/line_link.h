#pragma once
// The COMn entry of a ports directory: a symbolic link to the simulator's tty, by which the tool finds
// the simulated device under a fixed port number.
#include <string>

namespace sim {

struct LineLink {
    std::string path;    // DIR/COMn; empty when none was made
    std::string target;  // the tty it points to
};

// Creates DIR/COMn -> target. A stale symbolic link of that name (left by a killed simulator) is
// replaced; any other kind of entry is left alone and the call fails.
bool makeLineLink(const std::string& dir, int comNumber, const std::string& target, LineLink& link);
// Removes the link if it still points to our tty (another simulator may have taken the name since).
void removeLineLink(LineLink& link);

}  // namespace sim
