/*
 * Runs fixed command sequences over a LiteralLink and parses the reply lines into plain records.
 * Reading starts with a resynchronisation, then each query sends a command, waits and overwrites
 * one shared buffer, which has to be parsed before the next query. Replies are paired with
 * commands by order alone. Sending formats the settings into such a buffer and waits for no
 * answer, except after a save.
 */
#include "bench/reference/literal_ops.h"

#include <cstdio>
#include <cstring>

#include "serial/commands.h"

namespace bench {
namespace {

namespace cmd = serial::cmd;

void send(LiteralLink& link, const char* text) {
    link.SendData(text, static_cast<int>(std::strlen(text)));
}

// Write, wait with the queue-check budget, read one line. True when a reply was read.
bool query(LiteralLink& link, const char* command, char* reply) {
    send(link, command);
    if (!link.WaitForInput())
        return false;
    link.ReadLine(reply);
    return true;
}

// ReadLine does not wait for a first byte, so with nothing queued yet this returns at once with an
// empty buf.
void resynchronise(LiteralLink& link, char* buf) {
    send(link, cmd::RESYNC);
    link.ReadLine(buf);  // one waiting line, no more
}

}  // namespace

void literalTick(LiteralLink& link, bool amplitudes, LiteralSample& out) {
    // Cleared first, so a query without an answer leaves zeros in its fields.
    out = {};
    char buf[LiteralLink::LINE_BUFFER_SIZE] = {};
    resynchronise(link, buf);
    if (query(link, cmd::POS, buf)) {
        ++out.replies;
        std::sscanf(buf, "%f %f %f", &out.position[0], &out.position[1], &out.position[2]);
    }
    if (query(link, cmd::ENC_REF_STATUS, buf)) {
        ++out.replies;
        std::sscanf(buf, "%d %d %d", &out.encRefStatus[0], &out.encRefStatus[1], &out.encRefStatus[2]);
    }
    if (query(link, cmd::SW_REF_STATUS, buf)) {
        ++out.replies;
        std::sscanf(buf, "%d %d %d", &out.swRefStatus[0], &out.swRefStatus[1], &out.swRefStatus[2]);
    }
    // The flag is tested first, so without amplitudes the command is not even sent and a full tick
    // counts 4 replies instead of 5.
    if (amplitudes && query(link, cmd::ENC_AMP, buf)) {
        ++out.replies;
        std::sscanf(buf, "%d %d %d", &out.amplitude[0], &out.amplitude[1], &out.amplitude[2]);
    }
    if (query(link, cmd::ERR, buf)) {
        ++out.replies;
        std::sscanf(buf, "%d", &out.errorCode);
    }
}

void literalReadSettings(LiteralLink& link, LiteralSettings& out) {
    char buf[LiteralLink::LINE_BUFFER_SIZE] = {};
    // Only the counter is reset: a setting whose query gets no answer keeps the value the caller
    // passed in.
    out.replies = 0;
    resynchronise(link, buf);
    if (query(link, cmd::VERSION, buf)) {
        ++out.replies;
        // Both arrays are 64 bytes, so the whole line is copied with its NUL.
        std::memcpy(out.version, buf, sizeof out.version);
    }
    auto ints = [&](const char* command, int* v) {
        if (!query(link, command, buf))
            return;
        ++out.replies;
        // Parsing stops at the first field that does not match: "1 2" sets v[0] and v[1], leaves
        // v[2] alone, and still counts as a reply.
        std::sscanf(buf, "%d %d %d", &v[0], &v[1], &v[2]);
    };
    auto doubles = [&](const char* command, double* v) {
        if (!query(link, command, buf))
            return;
        ++out.replies;
        std::sscanf(buf, "%lf %lf %lf", &v[0], &v[1], &v[2]);
    };
    ints(cmd::ENC_TYPE_Q, out.encType);
    doubles(cmd::ENC_PERIOD_Q, out.encPeriod);
    ints(cmd::ENC_DIR_Q, out.encDir);
    ints(cmd::DIM_Q, out.dim);
    doubles(cmd::ORIGIN_OFFSET_Q, out.originOffset);
    ints(cmd::ORIGIN_SW_Q, out.originSw);
    ints(cmd::ORIGIN_REF_Q, out.originRef);
    if (query(link, cmd::RESOLUTION_Q, buf)) {
        ++out.replies;
        std::sscanf(buf, "%d", &out.resolution);
    }
    if (query(link, cmd::ENC_NUMBER_Q, buf)) {
        ++out.replies;
        std::sscanf(buf, "%d", &out.encNumber);
    }
}

void literalSend(LiteralLink& link, const LiteralSettings& s, bool save) {
    char buf[LiteralLink::LINE_BUFFER_SIZE] = {};
    // A count outside 1 to 3 is sent as 1: 0 and 4 both become 1, while 2 stays 2.
    const int count = s.encNumber >= 1 && s.encNumber <= 3 ? s.encNumber : 1;
    std::snprintf(buf, sizeof buf, cmd::ENC_NUMBER, count);
    send(link, buf);
    std::snprintf(buf, sizeof buf, cmd::ENC_PERIOD, s.encPeriod[0], s.encPeriod[1], s.encPeriod[2]);
    send(link, buf);
    std::snprintf(buf, sizeof buf, cmd::ENC_DIR, s.encDir[0], s.encDir[1], s.encDir[2]);
    send(link, buf);
    std::snprintf(buf, sizeof buf, cmd::DIM, s.dim[0], s.dim[1], s.dim[2]);
    send(link, buf);
    std::snprintf(buf, sizeof buf, cmd::ORIGIN_OFFSET, s.originOffset[0], s.originOffset[1],
                  s.originOffset[2]);
    send(link, buf);
    const char axes[3] = {'x', 'y', 'z'};
    // Six commands in all; the zeros go out whatever s.originSw and s.originRef hold.
    for (char axis : axes) {
        // Mode "not used" / "per instruction": both commands write 0, switch first.
        std::snprintf(buf, sizeof buf, cmd::ORIGIN_SW, axis, 0);
        send(link, buf);
        std::snprintf(buf, sizeof buf, cmd::ORIGIN_REF, axis, 0);
        send(link, buf);
    }
    std::snprintf(buf, sizeof buf, cmd::RESOLUTION, s.resolution);
    send(link, buf);
    if (save)
        query(link, cmd::SAVE, buf);  // its one reply line is dropped
}

}  // namespace bench
