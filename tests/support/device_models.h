#pragma once
// Devices the end-to-end tests share: a model, and the slow links it is tried behind.
#include <functional>
#include <string>
#include <vector>

#include "sim/simulator.h"

namespace testsupport {

// Settings unlike the simulator's defaults in every field (types 3, 2, 1; periods 0.04, 0.5, 0.125;
// reverse on X and Z; units um, inch, mm; X per reference mark with offset 2.5, Y per reference switch
// with -12.125, Z per instruction with 0.75; three decimals, three axes in use) and live values that
// tell the queries apart (positions -123.4567, 45.25, 1000; reference mark on X, switch on Z;
// amplitudes 57, 64, 33; error code 7).
void slowLinkModel(sim::DeviceModel& m);
// What a Send of those settings writes, command by command.
inline constexpr char SLOW_LINK_MODEL_SEND[] =
    "\r!encnumber 3\r"
    "\r!encperiod 0.0400000000 0.5000000000 0.1250000000\r"
    "\r!encdir 1 0 1\r"
    "\r!dim 0 4 1\r"
    "\r!originoffset 2.5000 -12.1250 0.7500\r"
    "\r!originsw x 0\r\r!originref x 1\r"
    "\r!originref y 0\r\r!originsw y 1\r"
    "\r!originsw z 0\r\r!originref z 0\r"
    "\r!resolution 3\r";

// A link that holds replies back: behind a Bluetooth module or a network serial server.
struct SlowLink {
    std::string name;
    std::function<void(sim::Faults&)> apply;
    double leastRoundTripMs;  // what the latency guarantees the measured round trip to be, at least
};
// 60 ms, 150 ms, and 30 to 120 ms jittering (seeded).
std::vector<SlowLink> slowLinks();

}  // namespace testsupport
