#pragma once
// The serial link to the device: one open port, line settings fixed at 115200 8N1.
//
// Contract seen by every caller (the command exchange, the device operations, the window):
//  - Open/Close are idempotent; a failed Open leaves the link closed with no descriptor held.
//  - SendData writes a whole command; it returns `length` when the link is open and length > 0,
//    whatever became of the bytes, and 0 otherwise.
//  - ReadLine stores at most LINE_MAX_CHARS characters and a NUL into a caller buffer of at least
//    LINE_BUFFER_SIZE bytes. The CR that ends a line is consumed and not stored; every other byte
//    (line feed, NUL, 0xFF ...) is stored as received. A longer line is delivered in pieces. With
//    nothing waiting it returns 0 at once with an empty string. A line that has begun but stalls
//    ends after LINE_STALL_MS with what came so far.
//  - WaitForInput returns true as soon as a byte is waiting (buffered here or in the kernel), false
//    after REPLY_WAIT_MS with none. It sleeps in poll(); it never spins.
//  - No transfer is outstanding when an operation returns.
//  - Hang-up (USB adapter unplugged, the far end of a pseudo-terminal closed) is latched once:
//    hungUp() turns true, reads and waits then return at once with nothing, writes write nothing.
//    Bytes that had already reached the link's buffer are still delivered first.
#include <cstddef>
#include <string>

namespace serial {

enum class OpenError {
    None,
    NoSuchPort,        // no device behind the port number / path
    NotSerial,         // the path exists but is no serial device
    PermissionDenied,  // EACCES / EPERM: the user may not open the device
    Busy,              // another process (or this one) holds the port
    LineSettings,      // the driver refused the line settings
    System,            // any other failure; see lastErrno()
};

const char* describe(OpenError e);

class SerialPort {
public:
    static constexpr int LINE_BUFFER_SIZE = 64;
    static constexpr int LINE_MAX_CHARS = LINE_BUFFER_SIZE - 1;
    static constexpr int BAUD_RATE = 115200;

    // How long WaitForInput waits for the first byte of a reply. The device answers a query within
    // a few milliseconds; an FTDI adapter with its default latency timer holds short replies back
    // for up to 16 ms, and a reply of 40 bytes takes 3.5 ms on the wire. 50 ms covers both three
    // times over and keeps a tick against a silent device (five waits) at a quarter second.
    static constexpr int REPLY_WAIT_MS = 50;

    // How long ReadLine waits for the next byte once a line has begun. At 115200 baud bytes follow
    // each other every 87 us; a gap of this size means the device stopped mid-line.
    static constexpr int LINE_STALL_MS = 50;

    // Upper bound for writing one command when the output queue is full (flow stopped, device gone).
    static constexpr int WRITE_WAIT_MS = 1000;

    SerialPort();
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens COMn as mapped by ports.h. True when the link is open afterwards (also when it already was).
    bool Open(int portNumber);
    // Opens a device path directly (tests, the simulator, the CLI).
    bool OpenDevice(const std::string& path);
    void Close();

    int SendData(const char* data, int length);
    int ReadLine(char* buffer);
    bool WaitForInput();
    bool WaitForInput(int timeoutMs);

    // Drops every byte that is waiting now, buffered here or queued in the kernel.
    void DiscardInput();

    bool isOpen() const { return m_fd >= 0; }
    bool hungUp() const { return m_hungUp; }
    OpenError lastOpenError() const { return m_openError; }
    int lastErrno() const { return m_errno; }
    const std::string& devicePath() const { return m_path; }

    // Counters for tests and benchmarks.
    struct Stats {
        unsigned long readCalls = 0;
        unsigned long writeCalls = 0;
        unsigned long pollCalls = 0;
    };
    const Stats& stats() const { return m_stats; }

private:
    bool fillBuffer(int timeoutMs);
    void markHungUp();

    int m_fd = -1;
    bool m_hungUp = false;
    OpenError m_openError = OpenError::None;
    int m_errno = 0;
    std::string m_path;
    unsigned char m_buf[256];
    std::size_t m_head = 0;
    std::size_t m_tail = 0;
    Stats m_stats;
};

// The one link of the process; its destructor closes a port still open at process end.
SerialPort& link();

}  // namespace serial
