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

// Before a command that expects a reply: what is still waiting from earlier exchanges goes, when there is
// reason to think something is (an unanswered query, a line left open). Costs nothing otherwise.
void prepareForReply(SerialPort& port) {
    ReplyTiming& timing = port.timing();
    const LineEnd end = port.lastLineEnd();
    if (timing.unsettled() || end == LineEnd::Full || end == LineEnd::Bound || end == LineEnd::Stalled)
        port.DropWaitingLines();
    timing.settled();
}

// Reads the reply whose first byte has come and feeds the timing with what it shows.
void readReply(SerialPort& port, char* reply) {
    const int chars = port.ReadLine(reply);
    const LineEnd end = port.lastLineEnd();
    port.timing().lineRead(port.lastLineDuration(), chars,
                           end == LineEnd::Cr || end == LineEnd::Full || end == LineEnd::Bound);
}

}  // namespace

bool query(SerialPort& port, const char* command, char* reply) {
    using Clock = std::chrono::steady_clock;
    ReplyTiming& timing = port.timing();
    prepareForReply(port);
    if (!sendCommand(port, command))
        return false;
    const auto written = port.lastWriteAt();
    bool came = port.WaitForInput(timing.replyWaitMs());
    if (!came && !port.hungUp()) {
        // Nothing within the usual wait, from a device that answered its last query: a burst slower
        // than the estimate. Keep waiting rather than let the reply shift onto the next query.
        const auto until = written + std::chrono::milliseconds(timing.extendedWaitMs());
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left > 0)
            came = port.WaitForInput(static_cast<int>(left));
    }
    if (!came) {
        timing.missed();
        timing.firstQueryDone();
        return false;
    }
    timing.replied(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - written));
    readReply(port, reply);
    timing.firstQueryDone();
    // A line cut by its bound while still arriving is no reply: its last number may end mid-digit. Its
    // rest is dropped before the next query, whenever it comes.
    return port.lastLineEnd() != LineEnd::Bound;
}

bool saveQuery(SerialPort& port, const char* command, char* reply) {
    ReplyTiming& timing = port.timing();
    prepareForReply(port);
    // Once the device has been asked to store, nothing of ours may cut the store short: not even the
    // user's Disconnect or Exit. Asked before the command, so that an interruption either comes first
    // (and the store is not asked for) or finds the wait open.
    SerialPort::FinishingWait store(port);
    if (port.interrupted())
        return false;
    if (!sendCommand(port, command))
        return false;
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
    // the answer to the next query.
    port.DropWaitingLines();
    port.timing().settled();
}

}  // namespace serial
