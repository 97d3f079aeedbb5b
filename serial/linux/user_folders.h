#pragma once
// The user's folders of the XDG base directory rules, for this tool's own files.
#include <string>

namespace serial::os {

// "pelimorvant" in the folder that the environment variable `xdgVariable` names when it is an absolute
// path, else in `belowHome` of the home folder ($HOME, or the user database's when HOME is not an absolute
// path); empty when there is no home folder either.
std::string userFolder(const char* xdgVariable, const char* belowHome);

}  // namespace serial::os
