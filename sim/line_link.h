#pragma once
// The COMn entry of a ports directory: a symbolic link to the simulator's tty, by which the tool finds
// the simulated device under a fixed port number.
//
// DIR/COMn may be the user's own link to a real adapter, so the simulator takes the name only when it is
// free or is a simulator's own stale link, and never deletes an entry it did not make. A dangling link is
// no proof of that (a link to an unplugged adapter dangles too): beside its link the simulator leaves a
// marker, DIR/.COMn.pelimorvant-sim, naming its process (id and start time) and the link's target. A link
// is a stale simulator link when its marker names a process that no longer runs and the link still points
// where the marker says. Simulators take and release names under a lock on the directory, so two of them
// never both take one name.
#include <string>

namespace sim {

struct LineLink {
    std::string path;    // DIR/COMn; empty when none was made
    std::string target;  // the tty it points to
    std::string marker;  // DIR/.COMn.pelimorvant-sim
};

// Why DIR/COMn cannot be taken (a sentence for the user), or empty when it is free or a stale simulator
// link that may be replaced.
std::string lineLinkConflict(const std::string& dir, int comNumber);

// Creates DIR/COMn -> target with its marker. False with errno EEXIST when the name is taken
// (lineLinkConflict() tells by what), or with the errno of the failing call.
bool makeLineLink(const std::string& dir, int comNumber, const std::string& target, LineLink& link);
// Removes the link and its marker if they are still ours (another simulator may have taken the name since).
void removeLineLink(LineLink& link);

}  // namespace sim
