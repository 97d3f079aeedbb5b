/*
 * Matches devices to COM numbers by identity and turns the remembered numbers into text and back.
 * Assignment takes two passes: remembered devices claim their numbers first, then newcomers are
 * served, so that a newcomer cannot take over the number of a remembered device listed after it.
 * The caller's memory is changed in place and nothing is locked here, so threads sharing one must
 * take turns.
 */
#include "serial/port_numbers.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "serial/ports.h"

namespace serial {
namespace {

constexpr char FILE_HEADER[] = "# Pelimorvant COM numbers: COMn, a tab, the adapter's identity";

void sortByNumber(std::vector<PortMemory::Entry>& entries) {
    std::sort(entries.begin(), entries.end(),
              [](const PortMemory::Entry& a, const PortMemory::Entry& b) { return a.number < b.number; });
}

// The lowest number nobody remembers; else the lowest one whose device is not present (its entry is
// dropped); 0 when every number belongs to a present device.
int freeNumber(PortMemory& memory, const std::vector<bool>& present) {
    // Index n stands for COMn and index 0 stays unused, hence the extra element. Entry numbers
    // index it unchecked, so they must lie within 1 to MAX_PORT_NUMBER.
    std::vector<bool> remembered(MAX_PORT_NUMBER + 1, false);
    for (const PortMemory::Entry& e : memory.entries) remembered[static_cast<std::size_t>(e.number)] = true;
    for (int n = 1; n <= MAX_PORT_NUMBER; ++n)
        if (!remembered[static_cast<std::size_t>(n)])
            return n;
    for (int n = 1; n <= MAX_PORT_NUMBER; ++n) {
        if (!present[static_cast<std::size_t>(n)]) {
            // The old entry goes first, so that the caller can add the new one without two entries
            // sharing a number.
            memory.forget(n);
            return n;
        }
    }
    return 0;
}

}  // namespace

int PortMemory::numberOf(const std::string& identity) const {
    for (const Entry& e : entries)
        if (e.identity == identity)
            return e.number;
    return 0;
}

bool PortMemory::forget(int number) {
    const auto found =
        std::find_if(entries.begin(), entries.end(), [number](const Entry& e) { return e.number == number; });
    if (found == entries.end())
        return false;
    entries.erase(found);
    return true;
}

std::vector<NumberedPort> assignPortNumbers(const std::vector<PortDevice>& devices, PortMemory& memory) {
    std::vector<NumberedPort> ports;
    std::vector<bool> present(MAX_PORT_NUMBER + 1, false);
    std::vector<const PortDevice*> newcomers;
    for (const PortDevice& device : devices) {
        const int known = memory.numberOf(device.identity);
        // Two present devices of one identity (a fault of the system's naming) share no number: the
        // first in order keeps it, the other is treated as new.
        if (known > 0 && !present[static_cast<std::size_t>(known)]) {
            present[static_cast<std::size_t>(known)] = true;
            ports.push_back({known, device});
        } else {
            newcomers.push_back(&device);
        }
    }
    // With COM1 = A and COM3 = B remembered and devices C, B present, B has kept 3 by now and C
    // gets 2, the gap; A's number stays reserved though A is absent.
    for (const PortDevice* device : newcomers) {
        const int number = freeNumber(memory, present);
        // Nothing frees a number during this loop, so the remaining newcomers would find none
        // either.
        if (number == 0)
            break;
        present[static_cast<std::size_t>(number)] = true;
        // A second device of an identity already numbered is listed but not remembered.
        if (memory.numberOf(device->identity) == 0) {
            memory.entries.push_back({number, device->identity});
            sortByNumber(memory.entries);
        }
        ports.push_back({number, *device});
    }
    std::sort(ports.begin(), ports.end(),
              [](const NumberedPort& a, const NumberedPort& b) { return a.number < b.number; });
    return ports;
}

// Equal memories give equal text, which lets a caller compare two results to see whether anything
// changed. Identities are written unescaped, so they must hold no tab or line break.
std::string formatPortMemory(const PortMemory& memory) {
    std::string text = std::string(FILE_HEADER) + "\n";
    for (const PortMemory::Entry& e : memory.entries) text += portName(e.number) + "\t" + e.identity + "\n";
    return text;
}

bool parsePortMemory(const std::string& text, PortMemory& memory) {
    memory = PortMemory{};
    std::istringstream lines(text);
    std::string line;
    PortMemory read;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::size_t tab = line.find('\t');
        // The tab must leave room for a digit: in "COM7" it follows at index 4, while a bare "COM"
        // puts it at 3 and is refused.
        if (tab == std::string::npos || tab < 4 || line.compare(0, 3, "COM") != 0)
            return false;
        int number = 0;
        const char* first = line.data() + 3;
        const char* last = line.data() + tab;
        const auto [end, error] = std::from_chars(first, last, number);
        const std::string identity = line.substr(tab + 1);
        // For "COM7x" the conversion stops at the x, before the tab, and the line fails. "COM07"
        // fails on its leading zero, so each number has one spelling. A carriage return fails too,
        // which rules out CRLF files.
        if (error != std::errc() || end != last || *first == '0' || number < 1 || number > MAX_PORT_NUMBER ||
            identity.empty() || identity.find_first_of("\t\r") != std::string::npos)
            return false;
        for (const PortMemory::Entry& e : read.entries)
            if (e.number == number || e.identity == identity)
                return false;
        read.entries.push_back({number, identity});
    }
    // Lines may come in any order; sorting restores the order that entries are kept in.
    sortByNumber(read.entries);
    memory = std::move(read);
    return true;
}

}  // namespace serial
