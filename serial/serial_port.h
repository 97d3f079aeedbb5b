#pragma once
// The serial link to the device: one open port, line settings fixed at 115200 8N1.
//
// Contract seen by every caller (the command exchange, the device operations, the window):
//  - Open/Close are idempotent; a failed Open leaves the link closed with no descriptor held.
//  - SendData writes a command whole or not at all, and never takes back what the driver has taken:
//    when the driver takes none of it within WRITE_WAIT_MS (output stalled), none of it reaches the line
//    and lastWriteSkipped() says so. A command the driver has begun to take is finished: within
//    WRITE_WAIT_MS, and when the line takes no more by then (also counted as skipped), its rest goes out
//    before anything else, so that the device only ever sees whole commands. It returns `length` when
//    the link is open and length > 0, whatever became of the bytes, and 0 otherwise.
//  - ReadLine stores at most LINE_MAX_CHARS characters and a NUL into a caller buffer of at least
//    LINE_BUFFER_SIZE bytes. The CR that ends a line is consumed and not stored; every other byte
//    (line feed, NUL, 0xFF ...) is stored as received. A longer line is delivered in pieces. With
//    nothing waiting it returns 0 at once with an empty string. Once a line's first byte has come the
//    whole line must come within the line bound (timing().lineBoundMs()), counted from that byte;
//    when it runs out the line ends with what came so far. lastLineEnd() tells how the last line
//    ended, and whether its bytes were still coming then (Bound) or had stopped (Stalled).
//  - A line given up on (DropWaitingLines) while it is still arriving is dropped to its end: every byte
//    up to and including its CR, whenever it comes. Reads and waits never see any of it.
//  - WaitForInput returns true as soon as a byte is waiting (buffered here or in the kernel), false
//    after the reply wait (timing().replyWaitMs()) with none. It sleeps in the wait; it never spins.
//  - No transfer is outstanding when an operation returns.
//  - Hang-up (USB adapter unplugged, the far end of a pseudo-terminal closed) is latched once:
//    hungUp() turns true, reads and waits then return at once with nothing, writes write nothing.
//    Bytes that had already reached the link's buffer are still delivered first.
//  - interruptWaits(), the one call that may come from another thread, ends the link's waits at once
//    and keeps them ended until resumeWaits(): waits return what is buffered or nothing, a command not
//    yet begun is not written (a command the driver has not taken any of is not begun), and one being
//    written is finished as above; nothing written before is thrown away. Waits inside a FinishingWait
//    (the acknowledgement of a store the device has been asked for) are not ended.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "serial/open_error.h"
#include "serial/os_port.h"
#include "serial/reply_timing.h"

namespace serial {

// How the last line that ReadLine delivered ended.
enum class LineEnd {
    None,     // no line read since the link opened (or since the waiting input was dropped)
    Cr,       // at its CR
    Full,     // at LINE_MAX_CHARS characters: the rest of the line is still to come
    Bound,    // the line bound ran out while its bytes were still coming: the line was cut, its rest is
              // on its way
    Stalled,  // the line bound ran out after its bytes had stopped coming (a reply without its CR, a
              // device that stopped mid-line): the line ended with what came
    HangUp,   // the line hung up in the middle of it
};

class SerialPort {
public:
    static constexpr int LINE_BUFFER_SIZE = 64;
    static constexpr int LINE_MAX_CHARS = LINE_BUFFER_SIZE - 1;
    static constexpr int BAUD_RATE = 115200;

    // The reply wait and the line bound of a prompt device (reply_timing.h has the rules for others).
    static constexpr int REPLY_WAIT_MS = ReplyTiming::REPLY_WAIT_MIN_MS;
    static constexpr int LINE_BOUND_MS = ReplyTiming::LINE_BOUND_MIN_MS;

    // Upper bound for getting one command into the driver's queue when the queue is full (flow
    // stopped, a device that does not read). Past it the command is skipped, whole.
    static constexpr int WRITE_WAIT_MS = 1000;
    // A command may go out without asking the driver for room first while fewer than this many bytes
    // were written since it last reported room (POLLOUT). The tty layer reports room only while fewer
    // than 256 bytes are queued in a buffer of at least 4 KiB; a Linux pseudo-terminal while about 1 KiB
    // or more is free (measured on 6.18). So every command fits whole, and a tick (53 bytes) asks only
    // every fifth time.
    static constexpr int WRITE_CREDIT_BYTES = 256;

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

    // Ends the waits of the link's own thread at once, from any thread (see above). Until resumeWaits().
    void interruptWaits();
    // The link's waits run to their bounds again (the link's own thread).
    void resumeWaits();
    bool interrupted() const { return m_interrupted.load(); }

    // While one exists, interruptWaits() does not end the link's waits: an exchange that must not be
    // cut short once it has begun (the device storing its settings) runs to its end or bound. Open it
    // before the command that begins the exchange, and check interrupted() after: an interruption that
    // came first means the exchange is not begun at all.
    class FinishingWait {
      public:
        explicit FinishingWait(SerialPort& port) : m_port(port) { m_port.m_finishing.store(true); }
        ~FinishingWait() { m_port.m_finishing.store(false); }
        FinishingWait(const FinishingWait&) = delete;
        FinishingWait& operator=(const FinishingWait&) = delete;

      private:
        SerialPort& m_port;
    };
    // A FinishingWait is open: any thread may ask, to tell the user that the link is finishing it.
    bool finishingWait() const { return m_finishing.load(); }

    // Drops every byte that is waiting now, buffered here or queued in the kernel.
    void DiscardInput();
    // Drops every complete line waiting now, and gives up on a line that has begun, so that no part of
    // it is taken as the next reply: a line that ReadLine cut while it was still arriving (Bound) or
    // left at its full length (Full) is dropped to its CR whenever its rest comes, without waiting for
    // it. Bytes after the last CR waiting (a late reply arriving) are read on to their CR within the line
    // bound; when the bound runs out with the line still arriving, its rest is dropped the same way,
    // and when it has stalled, it is over. Afterwards lastLineEnd() is None.
    void DropWaitingLines();
    // The rest of a line given up on is still to come and will be dropped.
    bool droppingLineRest() const { return m_dropLineRest; }

    bool isOpen() const { return m_port != nullptr; }
    bool hungUp() const { return m_hungUp; }
    // Why the last open failed (cause None after a successful one): device/open_text.h words it.
    const OpenFailure& lastOpenFailure() const { return m_openFailure; }
    OpenError lastOpenError() const { return m_openFailure.cause; }
    // errno (GetLastError() on Windows) of the call that failed.
    int lastErrno() const { return m_openFailure.systemError; }
    // The process id in another program's lock file when the last open failed with Busy because of
    // it; 0 otherwise.
    int lastLockOwner() const { return m_openFailure.lockOwner; }
    const std::string& devicePath() const { return m_path; }

    // The last command SendData was given was not written: the driver's queue did not take it within
    // WRITE_WAIT_MS, or the link's waits were interrupted. A hang-up is told by hungUp() instead.
    bool lastWriteSkipped() const { return m_writeSkipped; }
    // When the write that completed the last command began: the device cannot have had the command
    // before, so a round trip measured from here is never shorter than the device's think time.
    std::chrono::steady_clock::time_point lastWriteAt() const { return m_lastWriteAt; }
    LineEnd lastLineEnd() const { return m_lineEnd; }
    // When bytes last came from the line (when they were read: bytes that waited in the driver count
    // from then); the epoch while none has come since the link opened.
    std::chrono::steady_clock::time_point lastInputAt() const { return m_lastInputAt; }
    // From the first byte to the end of the last line read (to its last byte, for a line cut by the
    // bound).
    std::chrono::microseconds lastLineDuration() const { return m_lineDuration; }

    // The reply waits and line bounds of this link, measured from its replies; reset by every open.
    ReplyTiming& timing() { return m_timing; }
    const ReplyTiming& timing() const { return m_timing; }

    // Counters for tests and benchmarks.
    struct Stats {
        unsigned long readCalls = 0;
        unsigned long writeCalls = 0;
        unsigned long pollCalls = 0;
    };
    const Stats& stats() const { return m_stats; }

private:
    bool fillBuffer(int timeoutMs);
    // One read into the buffer; notes the time when bytes came.
    os::IoResult readSome();
    bool waitForRoom(std::chrono::steady_clock::time_point deadline, bool begun);
    bool handOver(const char* data, std::size_t total, std::size_t& done,
                  std::chrono::steady_clock::time_point deadline, bool begun);
    bool writeWhole(const char* data, std::size_t total);
    enum class Dropped { Nothing, EndingAtCr, EndingMidLine };
    Dropped dropWaiting();
    void skipToLineEnd();
    bool dropLineRest();
    void markHungUp();
    // The waker to end a wait with; nullptr while waits are to run to their bounds.
    os::Waker* waker() const;
    // A wait of timeoutMs, or none at all once interrupted.
    int waitMs(int timeoutMs) const;
    bool writesStopped() const { return interrupted() && !finishingWait(); }

    os::PortHandle m_port;
    os::WakerHandle m_waker;
    std::atomic<bool> m_interrupted{false};
    std::atomic<bool> m_finishing{false};
    bool m_hungUp = false;
    OpenFailure m_openFailure;
    std::string m_path;
    unsigned char m_buf[256];
    std::size_t m_head = 0;
    std::size_t m_tail = 0;
    std::size_t m_writeCredit = 0;
    bool m_writeSkipped = false;
    bool m_outputStalled = false;
    // What the driver has not yet taken of a command it began to take: it goes out before anything else.
    std::string m_unfinished;
    std::chrono::steady_clock::time_point m_lastWriteAt{};
    std::chrono::steady_clock::time_point m_lastInputAt{};
    LineEnd m_lineEnd = LineEnd::None;
    bool m_dropLineRest = false;
    std::chrono::microseconds m_lineDuration{0};
    ReplyTiming m_timing;
    Stats m_stats;
};

// The one link of the process; its destructor closes a port still open at process end.
SerialPort& link();

}  // namespace serial
