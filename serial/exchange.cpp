#include "serial/exchange.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "serial/c_locale.h"
#include "serial/commands.h"
#include "serial/serial_port.h"

namespace serial {
namespace {

// Numbers are read the way sscanf reads "%d %d ..." or "%f %f ...": white space before a number is
// skipped, each number is the longest prefix that converts, scanning stops at the first field that
// does not convert, and that field and all after it are left untouched.
template <typename T, typename Convert>
int scanNumbers(const char* text, T* out, int count, Convert convert) {
    if (text == nullptr || out == nullptr)
        return 0;
    const char* p = text;
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        const T value = convert(p, &end);
        if (end == p)
            return i;
        out[i] = value;
        p = end;
    }
    return count < 0 ? 0 : count;
}

}  // namespace

bool formatCommand(char* buf, std::size_t size, const char* fmt, ...) {
    if (buf == nullptr || size == 0)
        return false;
    buf[0] = '\0';
    if (fmt == nullptr)
        return false;

    va_list args;
    va_start(args, fmt);
    const int n = os::formatInCLocale(buf, size, fmt, args);
    va_end(args);

    // A command cut short would still be a valid-looking command with another value: never send it.
    if (n < 0 || static_cast<std::size_t>(n) >= size) {
        buf[0] = '\0';
        return false;
    }
    return true;
}

int scanInts(const char* text, int* out, int count) {
    // sscanf leaves an int that overflows undefined; here it saturates at INT_MIN / INT_MAX, so a
    // wild reply gives a value at the edge of the range rather than a wrapped one of the other sign.
    return scanNumbers(text, out, count, [](const char* p, char** end) {
        const long v = os::parseLong(p, end);
        return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
    });
}

int scanFloats(const char* text, float* out, int count) {
    // Straight to float, as "%f" does: a detour through double could round twice.
    return scanNumbers(text, out, count, [](const char* p, char** end) { return os::parseFloat(p, end); });
}

int scanDoubles(const char* text, double* out, int count) {
    return scanNumbers(text, out, count, [](const char* p, char** end) { return os::parseDouble(p, end); });
}

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

int msUntil(Clock::time_point t) {
    const auto left = std::chrono::ceil<milliseconds>(t - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool abandoned(const SerialPort& port) {
    return !port.isOpen() || port.hungUp() || port.interrupted();
}

// Before a command that expects a reply, in step: what is still waiting from earlier exchanges goes,
// when there is reason to think something is (a line left open). Costs nothing otherwise.
void prepareForReply(SerialPort& port) {
    const LineEnd end = port.lastLineEnd();
    if (end == LineEnd::Full || end == LineEnd::Bound || end == LineEnd::Stalled)
        port.DropWaitingLines();
}

// Out of step: drops whatever comes, and with `wait` waits, until the next question is due (no reply owed
// any more, and the line quiet for the quiet time). True when a question may go now; without `wait`,
// false at once when it may not yet (the caller's question is skipped: asking anyway would only give a
// stalled device more to answer before it is in step). False when the link hung up or its waits were
// interrupted.
bool catchUp(SerialPort& port, bool wait) {
    ReplyTiming& timing = port.timing();
    for (;;) {
        port.DropWaitingLines();
        timing.heard(port.lastInputAt());
        if (abandoned(port))
            return false;
        const auto dueAt = timing.nextQuestionAt(port.lastInputAt());
        if (Clock::now() >= dueAt)
            return true;
        if (!wait)
            return false;
        // Whatever comes meanwhile is dropped on the next round.
        port.WaitForInput(msUntil(dueAt));
        if (abandoned(port))
            return false;
    }
}

// The answer to a question asked out of step is its own only when nothing follows it within the quiet
// time: a late reply to an earlier query would be followed by the later ones. True then, and the line
// is in step again.
bool confirmInStep(SerialPort& port) {
    ReplyTiming& timing = port.timing();
    // The rest of a line that reached its full length belongs to it, whenever it comes.
    if (port.lastLineEnd() == LineEnd::Full)
        port.DropWaitingLines();
    const bool more = port.WaitForInput(timing.quietMs());
    if (abandoned(port))
        return false;
    if (more) {
        timing.heard(port.lastInputAt());
        return false;
    }
    timing.inStep();
    return true;
}

// Reads the reply whose first byte has come and feeds the timing with what it shows.
void readReply(SerialPort& port, char* reply) {
    const int chars = port.ReadLine(reply);
    const LineEnd end = port.lastLineEnd();
    port.timing().lineRead(port.lastLineDuration(), chars,
                           end == LineEnd::Cr || end == LineEnd::Full || end == LineEnd::Bound);
}

enum class Asked { Replied, Skipped, NotWritten, Unanswered, Cut, Unconfirmed };

// One query. `waitForTurn`: out of step, wait until a question is due rather than skip this one.
Asked ask(SerialPort& port, const char* command, char* reply, bool waitForTurn) {
    ReplyTiming& timing = port.timing();
    const bool probing = timing.outOfStep();
    if (probing) {
        if (!catchUp(port, waitForTurn))
            return Asked::Skipped;
    } else {
        prepareForReply(port);
    }
    if (!sendCommand(port, command))
        return Asked::NotWritten;
    const auto written = port.lastWriteAt();
    timing.asked(written);
    bool came = port.WaitForInput(timing.replyWaitMs());
    if (!came && !port.hungUp()) {
        // Nothing within the usual wait, from a device that answered its last query: a burst slower
        // than the estimate. Keep waiting rather than let the reply shift onto the next query.
        const int left = msUntil(written + milliseconds(timing.extendedWaitMs()));
        if (left > 0)
            came = port.WaitForInput(left);
    }
    if (!came) {
        timing.missed();
        timing.firstQueryDone();
        return Asked::Unanswered;
    }
    const auto roundTrip = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - written);
    // Out of step, the line that came may be an earlier query's: it tells the link's speed only once it
    // has proved to be this one's.
    if (!probing)
        timing.replied(roundTrip);
    readReply(port, reply);
    timing.firstQueryDone();
    // A line cut by its bound while still arriving is no reply: its last number may end mid-digit. Its
    // rest is dropped before the next query, whenever it comes.
    if (port.lastLineEnd() == LineEnd::Bound) {
        timing.answered();
        timing.lostStep();
        return Asked::Cut;
    }
    if (probing) {
        if (!confirmInStep(port))
            return Asked::Unconfirmed;
        timing.replied(roundTrip);
    }
    return Asked::Replied;
}

}  // namespace

bool query(SerialPort& port, const char* command, char* reply) {
    return ask(port, command, reply, false) == Asked::Replied;
}

bool queryWithRetries(SerialPort& port, const char* command, char* reply) {
    // A device that answers waits for its turn; one that answers nothing is not kept waiting for it.
    for (int attempt = 0;; ++attempt) {
        port.timing().heard(port.lastInputAt());
        const Asked asked = ask(port, command, reply, port.timing().answering());
        if (asked == Asked::Replied)
            return true;
        if (attempt == QUERY_RETRIES || abandoned(port) || port.lastWriteSkipped())
            return false;
        // A question left unanswered, or not asked yet, is asked again only once something from the
        // device shows that it answers: a silent device must not cost a read more than one wait per
        // query.
        if (asked == Asked::Unanswered || asked == Asked::Skipped) {
            port.DropWaitingLines();
            port.timing().heard(port.lastInputAt());
            if (!port.timing().answering())
                return false;
        }
    }
}

bool saveQuery(SerialPort& port, const char* command, char* reply) {
    ReplyTiming& timing = port.timing();
    // Out of step, the acknowledgement must not be a late reply of an earlier query: the line is let
    // fall quiet first (whenever the save's turn is due: the store must go out).
    if (timing.outOfStep()) {
        if (!catchUp(port, true))
            return false;
    } else {
        prepareForReply(port);
    }
    // Once the device has been asked to store, nothing of ours may cut the store short: not even the
    // user's Disconnect or Exit. Asked before the command, so that an interruption either comes first
    // (and the store is not asked for) or finds the wait open.
    SerialPort::FinishingWait store(port);
    if (port.interrupted())
        return false;
    if (!sendCommand(port, command))
        return false;
    timing.asked(port.lastWriteAt());
    // One wait, from the end of the write: the acknowledgement comes once the store is done, and is over
    // as soon as its line has arrived.
    if (!port.WaitForInput(timing.saveAckWaitMs())) {
        timing.missed();
        return false;
    }
    timing.answered();
    readReply(port, reply);
    return true;
}

bool sendCommand(SerialPort& port, const char* command) {
    if (command == nullptr)
        return false;
    const std::size_t length = std::strlen(command);
    if (length == 0 || length > static_cast<std::size_t>(INT_MAX))
        return false;
    port.SendData(command, static_cast<int>(length));
    return port.isOpen() && !port.hungUp() && !port.lastWriteSkipped();
}

void resynchronise(SerialPort& port) {
    sendCommand(port, cmd::RESYNC);
    // Everything that waits now is stale, whether one line or several (a reply that came after its
    // wait ran out, a line sent unasked), and so is a line still arriving: none of it may be taken as
    // the answer to the next query. (A line out of step stays so: more late replies may follow.)
    port.DropWaitingLines();
}

}  // namespace serial
