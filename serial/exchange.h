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
// device answered its previous query; the measured round trip and line duration update it. A line cut
// by its bound, or left at its full length, has its rest dropped up to its CR whenever it comes: a line
// that began before a query was written is never that query's reply. When every reply comes in time none
// of this costs a system call.
//
// A query that went unanswered, or whose reply was cut, leaves the line out of step (reply_timing.h):
// until a question has been answered by one line and the line has stayed quiet after it, no line is taken
// for a reply. Out of step, a query first drops whatever has come; when the next question is not due yet
// (an unanswered question's reply still owed, or the line not yet quiet for the quiet time) it is
// skipped: nothing is written and false is returned at once. Its answer is taken only when nothing
// follows it within the quiet time; a line that does follow makes it false.
bool query(SerialPort& port, const char* command, char* reply);

// A query whose answer matters beyond the moment (the settings): as query(), and when it fails while the
// device is answering (its reply cut by the line bound, another line following it out of step, or a late
// reply of its own heard after its wait), asked again up to QUERY_RETRIES times, each once the line is in
// step: what comes meanwhile is dropped, and the question waits for its turn instead of being skipped
// (while the device answers: one that answers nothing is not waited for). A device that answers nothing
// is asked once.
inline constexpr int QUERY_RETRIES = 2;
bool queryWithRetries(SerialPort& port, const char* command, char* reply);

// Save: write the command (SAVE) and wait for the device's acknowledgement up to the save bound
// (ReplyTiming::saveAckWaitMs(): the store may take seconds); read it into reply. True when it came.
// Out of step, the line is let fall quiet first, so that a late reply is not taken for the
// acknowledgement.
// Once the command is written, the wait is not ended by SerialPort::interruptWaits(); an interruption
// before it means the command is not written at all.
bool saveQuery(SerialPort& port, const char* command, char* reply);

// Setting: write the command and go on; nothing is awaited or read. True when the command was
// written (whole); false when it could not be (output stalled, line hung up) or is empty.
bool sendCommand(SerialPort& port, const char* command);

// Resynchronisation: write "\r", then drop every complete line already waiting (not only one), and
// when a line has begun, read it to its CR within the line bound and drop it too, so that a late reply
// never outlives the exchange in which it arrived, not even one still arriving. A line out of step stays
// out of step: more late replies may be on their way.
void resynchronise(SerialPort& port);

}  // namespace serial
