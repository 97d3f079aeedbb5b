#pragma once
// Work handed to the window's thread by other threads (the session's worker, the port watcher): kept
// here until the window's message for it arrives, then run there in the order it came. One message
// carries all the work posted until it is taken; a message the window's queue refused (a full queue) is
// posted again with the next work, so that no result waits for good. Plain C++: the window gives the
// function that posts its message.
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace ui::win32 {

class PostedWork {
  public:
    using Work = std::function<void()>;

    // The window is there: `postMessage` asks it to take the work (false when the message was refused).
    // Work posted before is asked for at once.
    void attach(std::function<bool()> postMessage) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_postMessage = std::move(postMessage);
        askLocked();
    }
    // The window is gone: the work waiting is dropped, and what is posted from now on too.
    void close() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_open = false;
        m_postMessage = nullptr;
        m_work.clear();
    }
    // From any thread.
    void post(Work work) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_open)
            return;
        m_work.push_back(std::move(work));
        askLocked();
    }
    // On the window's thread, when its message arrives: the work to run, in the order it was posted.
    std::vector<Work> take() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_asked = false;
        return std::exchange(m_work, {});
    }

  private:
    void askLocked() {
        if (!m_asked && !m_work.empty() && m_postMessage)
            m_asked = m_postMessage();
    }

    std::mutex m_mutex;
    std::vector<Work> m_work;
    std::function<bool()> m_postMessage;
    bool m_open = true;    // the window still takes work
    bool m_asked = false;  // its message is on its way: the work posted meanwhile goes with it
};

}  // namespace ui::win32
