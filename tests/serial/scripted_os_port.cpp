// The scripted platform: the functions of serial/os_port.h that the link uses, over ScriptedDriver.
#include "scripted_os_port.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "serial/os_port.h"
#include "serial/ports.h"

namespace peli::test {

// The count of waits starts again at zero here, so the counts a test passes to waitForWaitsForRoom
// are per reset. No sleeper is notified, so call it while no thread is waiting on the driver.
void ScriptedDriver::reset(Writes writes, std::size_t queueBytes) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_writes = writes;
    m_queueBytes = queueBytes;
    m_queued.clear();
    m_line.clear();
    m_waitsForRoom = 0;
}

void ScriptedDriver::setQueueBytes(std::size_t queueBytes) {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Lowering the bound below what is queued drops nothing; in Part mode take then takes 0
        // until enough has been sent.
        m_queueBytes = queueBytes;
    }
    m_changed.notify_all();
}

void ScriptedDriver::send(std::size_t bytes) {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const std::size_t n = std::min(bytes, m_queued.size());
        m_line += m_queued.substr(0, n);
        m_queued.erase(0, n);
    }
    m_changed.notify_all();
}

std::string ScriptedDriver::line() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_line;
}

std::string ScriptedDriver::queued() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_queued;
}

bool ScriptedDriver::waitForWaitsForRoom(int count, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_waitsForRoom >= count; });
}

// Under the lock.
std::size_t ScriptedDriver::take(const char* data, std::size_t size) {
    // Whole is all or nothing. Part takes the free space: with 15 bytes queued of 35, a 52-byte
    // command gets 20 in. The inner min keeps the unsigned subtraction from wrapping when the
    // bound was lowered under the queue.
    std::size_t n = 0;
    if (m_writes == Writes::Whole)
        n = m_queued.empty() ? size : 0;
    else
        n = std::min(size, m_queueBytes - std::min(m_queueBytes, m_queued.size()));
    m_queued.append(data, n);
    return n;
}

// Must agree with take: true exactly when a non-empty write would get at least one byte in.
// Otherwise waitFor could report room that writeSome then refuses.
bool ScriptedDriver::hasRoom() const {
    return m_writes == Writes::Whole ? m_queued.empty() : m_queued.size() < m_queueBytes;
}

void ScriptedDriver::countWaitForRoom() {
    // waitFor still holds the mutex here, so a test woken by this count goes on only after that
    // wait has gone to sleep or returned.
    ++m_waitsForRoom;
    m_changed.notify_all();
}

ScriptedDriver& scriptedDriver() {
    static ScriptedDriver driver;
    return driver;
}

}  // namespace peli::test

namespace serial {

std::string devicePathForPort(int) {
    return {};
}

}  // namespace serial

namespace serial::os {

using peli::test::scriptedDriver;

struct Port {};

struct Waker {
    // Atomic because lower clears it without the driver's mutex, under which waitFor reads it.
    std::atomic<bool> raised{false};
};

void PortCloser::operator()(Port* port) const noexcept {
    delete port;
}

OpenResult openExclusive(const std::string&, Waker*) {
    return OpenResult{PortHandle(new Port), OpenFailure{}};
}

void close(PortHandle& port) {
    port.reset();
}

void releaseLockFile(Port&) {}

IoResult readSome(Port&, unsigned char*, std::size_t) {
    return IoResult{Io::WouldBlock, 0};
}

IoResult writeSome(Port&, const char* data, std::size_t size) {
    auto& driver = scriptedDriver();
    const std::lock_guard<std::mutex> lock(driver.mutex());
    const std::size_t taken = driver.take(data, size);
    return taken > 0 ? IoResult{Io::Ok, taken} : IoResult{Io::WouldBlock, 0};
}

void WakerDeleter::operator()(Waker* waker) const noexcept {
    delete waker;
}

WakerHandle makeWaker() {
    return WakerHandle(new Waker);
}

void raise(Waker& waker) {
    auto& driver = scriptedDriver();
    {
        // The flag is set under the mutex that waitFor tests it with. Otherwise flag and notify
        // could fall between that test and the sleep, and the wake-up would be lost.
        const std::lock_guard<std::mutex> lock(driver.mutex());
        waker.raised = true;
    }
    driver.changed().notify_all();
}

void lower(Waker& waker) {
    waker.raised = false;
}

// Input never comes; room comes when the test sends what is queued.
Readiness waitFor(Port&, Direction direction, int timeoutMs, Waker* waker) {
    auto& driver = scriptedDriver();
    std::unique_lock<std::mutex> lock(driver.mutex());
    const bool output = direction == Direction::Output;
    if (output)
        driver.countWaitForRoom();
    const auto woken = [&] { return waker != nullptr && waker->raised.load(); };
    // A negative timeout becomes 0, which is a single look and not an endless wait.
    driver.changed().wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)),
                              [&] { return (output && driver.hasRoom()) || woken(); });
    Readiness r;
    r.ready = output && driver.hasRoom();
    // Room wins over the waker: with both present only ready is set. Both false means the time ran
    // out.
    r.woken = !r.ready && woken();
    return r;
}

}  // namespace serial::os
