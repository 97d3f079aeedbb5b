/*
 * Fills a simulated device with fixed test values and pairs named link delays with the least round
 * trip each one gives.
 */
#include "tests/support/device_models.h"

namespace testsupport {

// Entry a of each table belongs to axis a; fields not assigned here keep what m held. The settings
// must agree with SLOW_LINK_MODEL_SEND in the header, where dir {1, 0, 1} appears as "!encdir 1 0
// 1".
void slowLinkModel(sim::DeviceModel& m) {
    const int type[] = {3, 2, 1};
    const double period[] = {0.04, 0.5, 0.125};
    const int dir[] = {1, 0, 1};
    const int dim[] = {0, 4, 1};
    // No axis has both sw and ref set: the first has ref, the second sw, the third neither.
    const int sw[] = {0, 1, 0};
    const int ref[] = {1, 0, 0};
    const double offset[] = {2.5, -12.125, 0.75};
    const double position[] = {-123.4567, 45.25, 1000.0};
    const int encRef[] = {1, 0, 0};
    const int swRef[] = {0, 0, 1};
    const int amplitude[] = {57, 64, 33};
    for (int a = 0; a < 3; ++a) {
        sim::AxisModel& x = m.axis[a];
        x.encType = type[a];
        x.encPeriod = period[a];
        x.encDir = dir[a];
        x.dim = dim[a];
        x.originSw = sw[a];
        x.originRef = ref[a];
        x.originOffset = offset[a];
        x.position = position[a];
        x.encRefStatus = encRef[a];
        x.swRefStatus = swRef[a];
        x.amplitude = amplitude[a];
    }
    m.encNumber = 3;
    m.resolution = 3;
    m.errorCode = 7;
}

std::vector<SlowLink> slowLinks() {
    return {
        {"Latency60", [](sim::Faults& f) { f.latencyMs = 60; }, 60},
        {"Latency150", [](sim::Faults& f) { f.latencyMs = 150; }, 150},
        {"Jitter30To120",
         [](sim::Faults& f) {
             // The least round trip given below is the lower jitter bound, so the two must change
             // together.
             f.jitterMinMs = 30;
             f.jitterMaxMs = 120;
             f.jitterSeed = 11;
         },
         30},
    };
}

}  // namespace testsupport
