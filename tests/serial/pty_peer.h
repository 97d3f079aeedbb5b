#pragma once
// A minimal far end for the serial link: the master side of a pseudo-terminal whose tty side the link
// opens. It writes bytes as the device would, reads what the link wrote, and can answer lines on a
// thread of its own. It keeps a tty-side descriptor open, as a real device's end would stay.
#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace peli::test {

class PtyPeer {
public:
    PtyPeer();  // throws std::runtime_error when no pseudo-terminal can be had
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    // The tty side, for the link to open.
    const std::string& path() const { return m_path; }

    // Writes bytes towards the link.
    void send(std::string_view bytes);

    // What the link wrote: waits up to timeoutMs until `count` bytes came and returns them (fewer
    // when the time ran out).
    std::string receive(std::size_t count, int timeoutMs = 2000);

    // Waits until the link's side holds at least `count` unread bytes (delivery through a pty is
    // asynchronous). False when they did not arrive within timeoutMs.
    bool waitQueued(std::size_t count, int timeoutMs = 2000);

    // Answers every CR-terminated line the link writes with answer(line) (nothing when empty), on a
    // thread, until hangUp or destruction. wire() then holds every byte received.
    void respond(std::function<std::string(const std::string& line)> answer);
    std::string wire();

    // The device goes away: the master end closes, as when a USB adapter is pulled.
    void hangUp();

private:
    void stopResponder();

    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
    std::thread m_responder;
    int m_stopPipe[2] = {-1, -1};
    std::mutex m_wireMutex;
    std::string m_wire;
};

}  // namespace peli::test
