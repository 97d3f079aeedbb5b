#pragma once
// The file that keeps the remembered COM numbers between runs (format in port_numbers.h). It is
// replaced whole (written under a temporary name, then renamed), so that a crash or a second program
// never finds it half written. A file that cannot be read or parsed is set aside under the name
// "<file>.bad" (replacing an older one) and the numbers are given anew; nothing of it is trusted.
#include <string>

#include "serial/port_numbers.h"

namespace serial {

enum class MemoryLoad {
    Read,      // `memory` holds the file's entries
    Missing,   // no file yet
    SetAside,  // unreadable or corrupt; renamed to "<file>.bad" where possible; `memory` is empty
};
MemoryLoad loadPortMemory(const std::string& file, PortMemory& memory);

// Creates the file's folder when needed. False when the file cannot be written (a read-only home):
// the numbers then hold for this run only.
bool savePortMemory(const std::string& file, const PortMemory& memory);

}  // namespace serial
