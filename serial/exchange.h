#pragma once
// What every exchange with the device shares: bounded, locale-independent formatting of commands,
// reply parsing with the C scanning rules, and the write/wait/read patterns.
//
// Formatting and parsing always use the period as decimal separator, whatever the process locale
// (the window toolkit switches the process to the user's locale at start-up).
#include <cstddef>

namespace serial {

class SerialPort;

// printf-style formatting into buf[size] in the "C" numeric locale. Returns false, and leaves an empty
// string, when the text (with its NUL) would not fit: such a command is never written truncated.
bool formatCommand(char* buf, std::size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

// sscanf-like scanning of `count` numbers separated by white space ("%d %d %d", "%f ...", "%lf ...").
// Scanning stops at the first field that does not convert; that field and all after it keep the values
// they had. Returns the number of fields assigned. A comma ends a number ("1,5" reads as 1).
int scanInts(const char* text, int* out, int count);
int scanFloats(const char* text, float* out, int count);
int scanDoubles(const char* text, double* out, int count);

// Query: write the command, wait for a reply, read one line into reply (LINE_BUFFER_SIZE bytes).
// True when a reply line was read; false (reply left as it was) when none began in time, or when the
// command could not be written (port.lastWriteSkipped()). False too for a line that the line bound cut
// while it was still arriving (port.lastLineEnd() is LineEnd::Bound): reply holds what came of it, but
// its last number may be cut mid-digit, and its rest is dropped whenever it comes.
//
// The waits follow the link's ReplyTiming: the reply wait, extended up to REPLY_WAIT_MAX_MS while the
// device answered its previous query; the measured round trip and line duration update it. A query
// that went unanswered leaves the exchange unsettled: before the next command that expects a reply,
// the lines still waiting (a late reply) are dropped, and a line that has begun is read to its end and
// dropped, so that no late reply is taken for the next query's. A line cut by its bound, or left at its
// full length, has its rest dropped up to its CR whenever it comes: a line that began before a query
// was written is never that query's reply. When every reply comes in time none of this costs a system
// call.
bool query(SerialPort& port, const char* command, char* reply);

// Save: write the command (SAVE) and wait for the device's acknowledgement up to the save bound
// (ReplyTiming::saveAckWaitMs(): the store may take seconds); read it into reply. True when it came.
// Once the command is written, the wait is not ended by SerialPort::interruptWaits(); an interruption
// before it means the command is not written at all.
bool saveQuery(SerialPort& port, const char* command, char* reply);

// Setting: write the command and go on; nothing is awaited or read. True when the command was
// written (whole); false when it could not be (output stalled, line hung up) or is empty.
bool sendCommand(SerialPort& port, const char* command);

// Resynchronisation: write "\r", then drop every complete line already waiting (not only one), and
// when a line has begun, read it to its CR within the line bound and drop it too, so that a late reply
// never outlives the exchange in which it arrived, not even one still arriving.
void resynchronise(SerialPort& port);

}  // namespace serial
