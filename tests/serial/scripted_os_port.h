#pragma once
// An operating system under the serial link that the test scripts (serial/os_port.h): one port whose
// driver takes writes as the test says and sends them on the line when the test says, so that the link's
// write path can be driven through every case without a device, and without Windows for the Windows
// driver's way of writing. The link is compiled against it in a test binary of its own.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>

namespace peli::test {

class ScriptedDriver {
  public:
    enum class Writes {
        Whole,  // one write pending at a time, of a whole command; room again once it has gone out
                // (a Windows COM port's overlapped write)
        Part,   // takes what fits into its queue of `queueBytes` (a tty's write)
    };

    // A new port: nothing queued, nothing sent.
    void reset(Writes writes, std::size_t queueBytes = 4096);
    // The driver's queue takes this many bytes from now on.
    void setQueueBytes(std::size_t queueBytes);
    // The line sends up to `bytes` of what is queued.
    void send(std::size_t bytes = std::string::npos);
    // What has gone out on the line, and what is still queued in the driver.
    std::string line() const;
    std::string queued() const;
    // Waits until `count` waits for room have begun since the reset, at most `timeoutMs`.
    bool waitForWaitsForRoom(int count, int timeoutMs);

    // The platform's side (scripted_os_port.cpp); take, hasRoom and countWaitForRoom under mutex().
    std::size_t take(const char* data, std::size_t size);
    bool hasRoom() const;
    std::mutex& mutex() { return m_mutex; }
    std::condition_variable& changed() { return m_changed; }
    void countWaitForRoom();

  private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Writes m_writes = Writes::Part;
    std::size_t m_queueBytes = 4096;
    std::string m_queued;
    std::string m_line;
    int m_waitsForRoom = 0;
};

// The one driver of the scripted platform.
ScriptedDriver& scriptedDriver();

}  // namespace peli::test
