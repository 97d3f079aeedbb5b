#pragma once
// The device's end of a pseudo-terminal. The tool opens the tty side (/dev/pts/N) as it would open a
// serial adapter; the simulator reads and writes the master.
#include <string>

namespace sim {

struct PtyPair {
    int master = -1;    // non-blocking, close-on-exec
    int keptTty = -1;   // a descriptor of the tty side held by the simulator itself
    std::string ttyPath;
};

// Opens a pty with the tty side already raw, echo off and at 115200 baud, so that nothing the tool
// writes before it sets its own line settings is echoed back or altered. The kept tty descriptor
// stops the master from seeing a hang-up every time the tool closes its side. False (and nothing
// left open) on failure; errno tells why.
bool openPty(PtyPair& pty);
// Closes both descriptors: the tool's side sees a hang-up and the /dev/pts node goes away.
void closePty(PtyPair& pty);

}  // namespace sim
