#pragma once
// The poll tick, the settings read and the Send of the original design, on the literal link: each
// exchange written inline with SendData / WaitForInput / ReadLine and parsed with sscanf, the
// resynchronisation dropping a single waiting line. Only what the benchmarks need to compare cost:
// the values land in plain records, no window is involved.
#include "bench/reference/literal_link.h"

namespace bench {

struct LiteralSample {
    float position[3];
    int encRefStatus[3];
    int swRefStatus[3];
    int amplitude[3];
    int errorCode;
    int replies;  // replies that arrived in this tick
};

struct LiteralSettings {
    char version[LiteralLink::LINE_BUFFER_SIZE];
    int encType[3];
    double encPeriod[3];
    int encDir[3];
    int dim[3];
    double originOffset[3];
    int originSw[3];
    int originRef[3];
    int resolution;
    int encNumber;
    int replies;
};

void literalTick(LiteralLink& link, bool amplitudes, LiteralSample& out);
void literalReadSettings(LiteralLink& link, LiteralSettings& out);
// The twelve commands of a Send without a changed encoder type; with `save`, "!save" and its reply.
void literalSend(LiteralLink& link, const LiteralSettings& settings, bool save);

}  // namespace bench
