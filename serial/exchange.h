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
// True when a reply line was read; false (reply left as it was) when none began in time.
bool query(SerialPort& port, const char* command, char* reply);

// Setting: write the command and go on; nothing is awaited or read.
void sendCommand(SerialPort& port, const char* command);

// Resynchronisation: write "\r", then drop everything already waiting (not only one line), so that a
// late reply never outlives the exchange in which it arrived.
void resynchronise(SerialPort& port);

}  // namespace serial
