// The simulator's command parser over arbitrary lines. The input is split at CR into lines that are
// applied in turn to one model, so that settings and the queries that report them meet (a period set
// to 1e300 and then queried, a resolution of 2^40, ...). Checks: no crash, no undefined behaviour, no
// exception, and a reply never holds a CR (it would frame as two lines on the wire).
#include <string>

#include "bench/fuzz/fuzz_support.h"
#include "sim/simulator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    sim::DeviceModel model;
    std::size_t begin = 0;
    while (begin <= input.size()) {
        std::size_t end = input.find('\r', begin);
        if (end == std::string::npos)
            end = input.size();
        const std::string line = input.substr(begin, end - begin);
        std::string reply;
        bool save = false;
        const bool answered = sim::handleCommand(model, line, reply, save);
        if (answered && reply.find('\r') != std::string::npos)
            fuzz::fail("reply holds a CR", line);
        begin = end + 1;
    }
    return 0;
}
