#pragma once
// The serial link exactly as the original design describes it, kept only as the yardstick of the
// benchmarks: one system call per byte written and per byte read, no buffering in the program, and
// waiting by checking the input queue (FIONREAD) again and again without sleeping. The same five
// operations and the same contract as serial::SerialPort, so that the same exchanges can run on both.
//
// Not for use outside bench/: it burns a core while it waits and, on this machine, its 32,000 queue
// checks last only a few milliseconds, shorter than a USB adapter's latency timer.
#include <string>

namespace bench {

class LiteralLink {
  public:
    static constexpr int LINE_BUFFER_SIZE = 64;
    static constexpr int LINE_MAX_CHARS = LINE_BUFFER_SIZE - 1;
    // The awaited-reply budget of the original design: this many queue checks, no sleep between them.
    static constexpr int QUEUE_CHECKS = 32000;
    // Upper bound for one pending one-byte write.
    static constexpr int WRITE_WAIT_MS = 1000;
    // The original leaves a stalled line unbounded; the reference ends it after the same time as the
    // real link, still checking the queue without sleeping.
    static constexpr int LINE_STALL_MS = 50;

    LiteralLink() = default;
    ~LiteralLink() { Close(); }
    LiteralLink(const LiteralLink&) = delete;
    LiteralLink& operator=(const LiteralLink&) = delete;

    bool Open(const std::string& path);
    void Close();
    int SendData(const char* data, int length);
    int ReadLine(char* buffer);
    bool WaitForInput();

    bool isOpen() const { return m_fd >= 0; }

    struct Stats {
        unsigned long readCalls = 0;
        unsigned long writeCalls = 0;
        unsigned long queueChecks = 0;  // ioctl(FIONREAD)
        unsigned long pollCalls = 0;    // only when a write has to wait
    };
    const Stats& stats() const { return m_stats; }

  private:
    int queued();

    int m_fd = -1;
    Stats m_stats;
};

}  // namespace bench
