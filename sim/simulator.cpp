// The line side of the simulated device: one serving thread reads the master of the pty with poll(),
// frames commands at CR, hands them to the interpreter and writes the replies, with the wire timing and
// the faults asked for. Everything the tests look at (model, faults, log, counters) is guarded by one
// mutex; the thread holds it only for bookkeeping, never while it sleeps or writes.
#include "sim/simulator.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <mutex>
#include <random>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "sim/device_commands.h"
#include "sim/line_link.h"
#include "sim/motion.h"
#include "sim/pty.h"
#include "sim/state_file.h"

namespace sim {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

constexpr int BITS_PER_BYTE = 10;  // 8N1: start bit, eight data bits, stop bit
// Between the bytes of a split reply: long enough to show up as separate reads on the tool's side,
// far below the tool's stall bound for a line that has begun.
constexpr auto SPLIT_GAP = milliseconds(1);
// Below this a wait sleeps on the clock alone (precise); above it, in poll() so that stop() and
// hangUp() interrupt it.
constexpr auto SHORT_WAIT = milliseconds(2);
constexpr auto HANG_POLL_WAIT = milliseconds(50);
// A pty drops whatever the tool has not read yet when the device side closes. Before the hang-up
// fault closes the line, the bytes already sent get this long to be read; they count as read once
// the tty's input queue has been seen filled and empty again, or empty for LINGER_SETTLE (the pty
// moves bytes to the other side on a kernel worker, so "empty" right after a write means little).
constexpr auto HANG_UP_LINGER = milliseconds(500);
constexpr auto LINGER_SETTLE = milliseconds(20);
constexpr auto LINGER_STEP = milliseconds(1);
// An overlong reply is padded with '_' to this many characters, past the tool's 63.
constexpr std::size_t OVERLONG_REPLY_CHARS = 70;
constexpr char GARBAGE_REPLY[] = {'\0', '\xff', '\x80', '\x1b', '\x7f', '\xfe', '\x01'};
// What a trickling device sends, one byte at a time, over and over; no CR, and not the device's name.
constexpr char TRICKLE_TEXT[] = "0123456789 ";
constexpr char CR = '\r';

timespec toTimespec(Clock::time_point t) {
    // libstdc++'s steady_clock is CLOCK_MONOTONIC.
    const auto ns = std::chrono::duration_cast<nanoseconds>(t.time_since_epoch()).count();
    return timespec {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

std::string shapeReply(const std::string& reply, ReplyKind kind, const Faults& f) {
    std::string out = reply;
    if (f.garbage) {
        out.assign(GARBAGE_REPLY, sizeof GARBAGE_REPLY);
    } else if (f.commaDecimals && kind == ReplyKind::Numbers) {
        std::replace(out.begin(), out.end(), '.', ',');
    }
    if (f.overlong && out.size() < OVERLONG_REPLY_CHARS) out.append(OVERLONG_REPLY_CHARS - out.size(), '_');
    if (!f.noCr) out += CR;
    return out;
}

}  // namespace

struct Simulator::Impl {
    explicit Impl(Options o)
        : options(std::move(o)),
          byteTime(options.baud > 0 ? nanoseconds(1000000000LL * BITS_PER_BYTE / options.baud) : nanoseconds(0)) {}

    const Options options;
    const nanoseconds byteTime;  // 0: no pacing

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    // Guarded by mutex.
    mutable DeviceModel model;
    mutable Clock::time_point movedAt = Clock::now();
    Faults faults;
    std::mt19937 jitter{1};
    int commandsBeforeHangUp = -1;
    int repliesBeforeSlow = 0;  // the slow-reply fault's countdown: the reply that takes it to 0 is slow
    int commandsBeforeStall = -1;  // the stall fault's countdown: the command that finds it at 0 stalls
    bool cutNextReply = false;
    std::vector<WireEvent> events;
    std::size_t receivedBytes = 0;
    int commands = 0;
    int saves = 0;
    std::deque<std::string> injections;
    unsigned long injectionsQueued = 0;
    unsigned long injectionsDone = 0;
    bool started = false;
    bool running = false;
    bool closed = false;
    PtyPair pty;
    LineLink link;

    std::atomic<bool> stopRequested {false};
    std::atomic<bool> hangUpRequested {false};
    std::atomic<bool> lineClosed {false};  // hung up (not set by stop())
    int wakeFd = -1;
    std::thread thread;

    // The serving thread's own.
    std::string line;
    Clock::time_point inputClock {};   // when the last byte read has fully arrived on the modelled wire
    Clock::time_point outputClock {};  // when the last byte written has fully left
    Clock::time_point nextTrickle {};  // when the trickle fault sends its next byte
    std::size_t trickled = 0;          // bytes of TRICKLE_TEXT sent so far
    std::deque<std::string> held;      // commands that came during a stall, oldest first
    Clock::time_point stallUntil{};    // the stall fault: nothing is handled before this

    void advance(Clock::time_point now) const {
        const double seconds = std::chrono::duration<double>(now - movedAt).count();
        if (options.movePositions) {
            for (AxisModel& a : model.axis) a.position += a.velocity * seconds * (a.encDir == 1 ? -1.0 : 1.0);
        }
        advanceMotion(model, seconds);
        movedAt = now;
    }

    void wake() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(wakeFd, &one, sizeof one);
    }
    void drainWake() const {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto n = ::read(wakeFd, &count, sizeof count);
    }
    bool interrupted() const { return stopRequested || hangUpRequested || lineClosed; }

    void recordReceived(const char* bytes, std::size_t length, Clock::time_point at) {
        std::lock_guard lock(mutex);
        if (options.recordWire) events.push_back(WireEvent {at, true, std::string(bytes, length)});
        receivedBytes += length;
        changed.notify_all();
    }

    // Sleeps until an absolute deadline; false when stop or hang-up cut the wait short.
    bool waitUntil(Clock::time_point deadline) const {
        for (;;) {
            if (interrupted()) return false;
            const auto now = Clock::now();
            if (now >= deadline) return true;
            if (deadline - now <= SHORT_WAIT) {
                const timespec ts = toTimespec(deadline);
                clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
                continue;
            }
            pollfd p {wakeFd, POLLIN, 0};
            const auto ms = std::chrono::duration_cast<milliseconds>(deadline - now - milliseconds(1)).count();
            if (::poll(&p, 1, static_cast<int>(ms)) > 0) drainWake();
        }
    }

    // Writes all of `data` to the master, waiting for room when the tool does not read.
    bool writeAll(const char* data, std::size_t length) {
        while (length > 0) {
            if (interrupted()) return false;
            ssize_t n = 0;
            {
                // Logged under the same lock: a test that has read the bytes finds them in the log.
                std::lock_guard lock(mutex);
                n = ::write(pty.master, data, length);
                if (n > 0 && options.recordWire)
                    events.push_back(WireEvent {Clock::now(), false, std::string(data, static_cast<std::size_t>(n))});
            }
            if (n > 0) {
                data += n;
                length -= static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN) return false;
            pollfd fds[2] = {{pty.master, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
            if (::poll(fds, 2, -1) > 0 && (fds[1].revents & POLLIN)) drainWake();
        }
        return true;
    }

    // Output at the modelled baud rate: byte k of a burst leaves at an absolute deadline, so that
    // late wake-ups do not add up.
    bool send(const std::string& bytes, bool split, milliseconds gap = milliseconds(0)) {
        if (bytes.empty()) return true;
        nanoseconds interval = std::max<nanoseconds>(byteTime, gap);
        if (split) interval = std::max<nanoseconds>(interval, SPLIT_GAP);
        if (interval == nanoseconds(0)) return writeAll(bytes.data(), bytes.size());
        const Clock::time_point base = std::max(Clock::now(), outputClock);
        for (std::size_t k = 0; k < bytes.size(); ++k) {
            const Clock::time_point deadline = base + interval * static_cast<long>(k + 1);
            if (!waitUntil(deadline) || !writeAll(&bytes[k], 1)) return false;
            outputClock = deadline;
        }
        return true;
    }

    // See HANG_UP_LINGER.
    void lingerUntilRead() {
        const auto start = Clock::now();
        bool sawQueued = false;
        while (Clock::now() - start < HANG_UP_LINGER) {
            int queued = 0;
            if (::ioctl(pty.keptTty, TIOCINQ, &queued) != 0) return;
            if (queued > 0) sawQueued = true;
            if (queued == 0 && (sawQueued || Clock::now() - start >= LINGER_SETTLE)) return;
            if (!waitUntil(Clock::now() + LINGER_STEP)) return;
        }
    }

    void closeLine() {
        std::lock_guard lock(mutex);
        if (closed) return;
        // Marked before the descriptors go: whoever sees the hang-up finds hungUp() true.
        closed = true;
        lineClosed = true;
        closePty(pty);
        removeLineLink(link);
        changed.notify_all();
    }

    void runInjections() {
        for (;;) {
            std::string bytes;
            {
                std::lock_guard lock(mutex);
                if (injections.empty()) return;
                bytes = std::move(injections.front());
                injections.pop_front();
            }
            send(bytes, false);
            std::lock_guard lock(mutex);
            ++injectionsDone;
            changed.notify_all();
        }
    }

    // Counts a handled command and runs the hang-up countdown. True when the line must close now.
    bool countCommand() {
        std::lock_guard lock(mutex);
        ++commands;
        changed.notify_all();
        if (commandsBeforeHangUp <= 0 || --commandsBeforeHangUp > 0) return false;
        if (faults.hangUpAfterReplyBytes >= 0) {
            cutNextReply = true;
            return false;
        }
        return true;
    }

    void handleLine(const std::string& command, Clock::time_point arrivedAt) {
        std::string reply;
        bool save = false;
        ReplyKind kind = ReplyKind::None;
        Faults f;
        DeviceModel stored;
        bool fallenSilent = false;
        {
            std::lock_guard lock(mutex);
            fallenSilent = faults.silentAfterCommands >= 0 && commands >= faults.silentAfterCommands;
            advance(Clock::now());
            motionBeforeCommand(model, command);
            kind = interpretCommand(model, command, reply, save);
            if (save) {
                ++saves;
                stored = model;
            }
            f = faults;
        }
        if (save && !options.stateFile.empty() && !saveState(options.stateFile, stored)) reply = SAVE_REPLY_FAILED;

        if (kind != ReplyKind::None && !f.silent && !fallenSilent && f.trickleMs <= 0) {
            const std::string bytes = shapeReply(reply, kind, f);
            const bool slow = slowReply(f);
            const milliseconds think = (slow ? milliseconds(std::max(0, f.slowLatencyMs)) : thinkTime(f)) +
                                       milliseconds(save ? std::max(0, f.saveDelayMs) : 0);
            if (think.count() > 0 && !waitUntil(arrivedAt + think)) return;
            std::string unasked;
            bool cut = false;
            {
                std::lock_guard lock(mutex);
                unasked.swap(faults.unasked);
                cut = cutNextReply;
                cutNextReply = false;
            }
            const milliseconds gap(std::max(0, slow ? std::max(f.byteGapMs, f.slowByteGapMs) : f.byteGapMs));
            if (!unasked.empty() && !send(unasked + CR, f.splitBytes, gap)) return;
            if (cut) {
                const auto keep = static_cast<std::size_t>(std::max(0, f.hangUpAfterReplyBytes));
                send(bytes.substr(0, std::min(keep, bytes.size())), f.splitBytes, gap);
                countCommand();
                lingerUntilRead();
                closeLine();
                return;
            }
            if (!send(bytes, f.splitBytes, gap)) return;
        }
        if (countCommand()) {
            lingerUntilRead();
            closeLine();
        }
    }

    // The stall fault: true when the command that has just come is held, because a stall is on or has
    // only just ended with commands still held (those go first: the device keeps their order).
    bool holdForStall(const std::string& command) {
        const auto now = Clock::now();
        {
            std::lock_guard lock(mutex);
            if (commandsBeforeStall == 0 && faults.stallMs > 0)
                stallUntil = now + milliseconds(faults.stallMs);
            if (commandsBeforeStall >= 0)
                --commandsBeforeStall;
        }
        if (now >= stallUntil && held.empty())
            return false;
        held.push_back(command);
        return true;
    }

    // Once a stall is over: every command held meanwhile, in order, each answered as if it had just come.
    // Returns the poll timeout until the stall ends (-1: nothing held).
    int releaseHeld() {
        if (held.empty())
            return -1;
        const auto now = Clock::now();
        if (now < stallUntil)
            return static_cast<int>(std::chrono::ceil<milliseconds>(stallUntil - now).count());
        while (!held.empty() && !interrupted()) {
            const std::string next = std::move(held.front());
            held.pop_front();
            handleLine(next, Clock::now());
        }
        return -1;
    }

    // Counts a reply for the slow-reply fault; true when this one is the slow one.
    bool slowReply(const Faults& f) {
        if (f.slowEvery <= 0) return false;
        std::lock_guard lock(mutex);
        if (--repliesBeforeSlow > 0) return false;
        repliesBeforeSlow = f.slowEvery;
        return true;
    }

    // The think time before a reply: fixed, or drawn from the jitter range.
    milliseconds thinkTime(const Faults& f) {
        if (f.jitterMaxMs <= 0) return milliseconds(std::max(0, f.latencyMs));
        std::lock_guard lock(mutex);
        const int low = std::max(0, f.jitterMinMs);
        std::uniform_int_distribution<int> range(low, std::max(low, f.jitterMaxMs));
        return milliseconds(range(jitter));
    }

    // The trickle fault: one byte whenever its time has come. Returns the poll timeout until the next
    // one (-1: no trickle).
    int trickle() {
        int everyMs = 0;
        {
            std::lock_guard lock(mutex);
            everyMs = faults.trickleMs;
        }
        if (everyMs <= 0) {
            nextTrickle = {};
            return -1;
        }
        const auto now = Clock::now();
        if (nextTrickle == Clock::time_point {}) nextTrickle = now + milliseconds(everyMs);
        if (now >= nextTrickle) {
            const char byte = TRICKLE_TEXT[trickled++ % (sizeof TRICKLE_TEXT - 1)];
            writeAll(&byte, 1);
            nextTrickle += milliseconds(everyMs);
            if (nextTrickle < now) nextTrickle = now + milliseconds(everyMs);
        }
        const auto left = std::chrono::ceil<milliseconds>(nextTrickle - Clock::now()).count();
        return static_cast<int>(std::max<long>(0, left));
    }

    bool readingStopped() const {
        std::lock_guard lock(mutex);
        return faults.stopReading;
    }

    void readInput() {
        char buf[512];
        const ssize_t n = ::read(pty.master, buf, sizeof buf);
        if (n <= 0) return;  // EAGAIN, EINTR; a closed tty side cannot happen while ours stays open
        const Clock::time_point now = Clock::now();
        recordReceived(buf, static_cast<std::size_t>(n), now);
        for (ssize_t i = 0; i < n; ++i) {
            // Input at the modelled rate: a byte has arrived one byte time after the one before it.
            inputClock = byteTime.count() > 0 ? std::max(now, inputClock) + byteTime : now;
            if (buf[i] != CR) {
                // One character past the command buffer marks the line as too long; it is dropped.
                if (line.size() <= static_cast<std::size_t>(MAX_COMMAND_CHARS)) line.push_back(buf[i]);
                continue;
            }
            if (!waitUntil(inputClock)) return;
            if (!holdForStall(line))
                handleLine(line, inputClock);
            line.clear();
            if (interrupted()) return;
        }
    }

    void serve() {
        // Pacing works in steps of 87 us; the default timer slack (50 us) would blur them.
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        while (!interrupted()) {
            runInjections();  // queued while a reply's wait drained their wake-up
            const int untilStallEnds = releaseHeld();
            const int untilTrickle = trickle();
            const int timeout = untilStallEnds < 0 ? untilTrickle
                                : untilTrickle < 0 ? untilStallEnds
                                                   : std::min(untilStallEnds, untilTrickle);
            // A device that stops reading leaves the tool's output queued in the pty.
            const short input = readingStopped() ? 0 : POLLIN;
            pollfd fds[2] = {{pty.master, input, 0}, {wakeFd, POLLIN, 0}};
            if (::poll(fds, 2, timeout) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (fds[1].revents & POLLIN) drainWake();
            if (interrupted()) break;
            runInjections();
            if (fds[0].revents & POLLIN) {
                readInput();
            } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
                // Not expected while the kept tty descriptor is open; wait instead of spinning.
                pollfd p {wakeFd, POLLIN, 0};
                ::poll(&p, 1, static_cast<int>(HANG_POLL_WAIT.count()));
            }
        }
        // Whatever ended the serving (a hang-up asked for, a failing poll), the line is gone for the tool.
        if (!stopRequested) closeLine();
    }
};

Simulator::Simulator(Options options) : m_impl(std::make_unique<Impl>(std::move(options))) {}

Simulator::~Simulator() { stop(); }

bool Simulator::start() {
    Impl& m = *m_impl;
    std::lock_guard lock(m.mutex);
    if (m.started) return m.running;
    m.started = true;
    if (!m.options.stateFile.empty()) loadState(m.options.stateFile, m.model);
    if (!openPty(m.pty)) return false;
    m.wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const bool linked = m.options.portsDir.empty() || m.options.comNumber <= 0 ||
                        makeLineLink(m.options.portsDir, m.options.comNumber, m.pty.ttyPath, m.link);
    if (m.wakeFd < 0 || !linked) {
        closePty(m.pty);
        if (m.wakeFd >= 0) ::close(m.wakeFd);
        m.wakeFd = -1;
        return false;
    }
    m.movedAt = Clock::now();
    m.running = true;
    m.thread = std::thread([&m] { m.serve(); });
    return true;
}

void Simulator::stop() {
    Impl& m = *m_impl;
    {
        std::lock_guard lock(m.mutex);
        if (!m.running) return;
    }
    m.stopRequested = true;
    m.wake();
    if (m.thread.joinable()) m.thread.join();
    std::lock_guard lock(m.mutex);
    if (!m.closed) {
        closePty(m.pty);
        removeLineLink(m.link);
        m.closed = true;
    }
    ::close(m.wakeFd);
    m.wakeFd = -1;
    m.running = false;
    m.changed.notify_all();
}

std::string Simulator::ttyPath() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->pty.ttyPath;
}

std::string Simulator::portLink() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->link.path;
}

DeviceModel Simulator::model() const {
    std::lock_guard lock(m_impl->mutex);
    m_impl->advance(Clock::now());
    return m_impl->model;
}

void Simulator::setModel(const DeviceModel& model) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->model = model;
    m_impl->movedAt = Clock::now();
}

void Simulator::update(const std::function<void(DeviceModel&)>& change) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->advance(Clock::now());
    change(m_impl->model);
}

Faults Simulator::faults() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->faults;
}

void Simulator::setFaults(const Faults& faults) {
    Impl& m = *m_impl;
    bool hangUpNow = false;
    {
        std::lock_guard lock(m.mutex);
        // A read-modify-write that leaves the hang-up fault as it was keeps its countdown running.
        const bool rearm = faults.hangUpAfterCommands != m.faults.hangUpAfterCommands ||
                           faults.hangUpAfterReplyBytes != m.faults.hangUpAfterReplyBytes;
        if (faults.jitterSeed != m.faults.jitterSeed || faults.jitterMinMs != m.faults.jitterMinMs ||
            faults.jitterMaxMs != m.faults.jitterMaxMs)
            m.jitter.seed(faults.jitterSeed);
        if (faults.slowEvery != m.faults.slowEvery) m.repliesBeforeSlow = faults.slowEvery;
        if (faults.stallAfterCommands != m.faults.stallAfterCommands || faults.stallMs != m.faults.stallMs)
            m.commandsBeforeStall = faults.stallMs > 0 ? faults.stallAfterCommands : -1;
        m.faults = faults;
        if (m.running && !m.closed) m.wake();  // a trickle or a stop of reading takes effect now
        if (rearm) {
            m.commandsBeforeHangUp = faults.hangUpAfterCommands;
            m.cutNextReply = faults.hangUpAfterCommands == 0 && faults.hangUpAfterReplyBytes >= 0;
            hangUpNow = faults.hangUpAfterCommands == 0 && faults.hangUpAfterReplyBytes < 0;
        }
    }
    if (hangUpNow) hangUp();
}

std::string Simulator::received() const {
    std::lock_guard lock(m_impl->mutex);
    std::string bytes;
    for (const WireEvent& e : m_impl->events)
        if (e.fromHost) bytes += e.bytes;
    return bytes;
}

std::string Simulator::sent() const {
    std::lock_guard lock(m_impl->mutex);
    std::string bytes;
    for (const WireEvent& e : m_impl->events)
        if (!e.fromHost) bytes += e.bytes;
    return bytes;
}

std::vector<WireEvent> Simulator::log() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->events;
}

void Simulator::clearLog() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->events.clear();
    m_impl->receivedBytes = 0;
}

int Simulator::commandCount() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->commands;
}

bool Simulator::waitForCommands(int count, int timeoutMs) const {
    std::unique_lock lock(m_impl->mutex);
    return m_impl->changed.wait_for(lock, milliseconds(timeoutMs), [&] { return m_impl->commands >= count; });
}

bool Simulator::waitForReceived(std::size_t bytes, int timeoutMs) const {
    std::unique_lock lock(m_impl->mutex);
    return m_impl->changed.wait_for(lock, milliseconds(timeoutMs),
                                    [&] { return m_impl->receivedBytes >= bytes; });
}

void Simulator::inject(const std::string& bytes) {
    Impl& m = *m_impl;
    std::unique_lock lock(m.mutex);
    if (!m.running || m.closed || bytes.empty()) return;
    m.injections.push_back(bytes);
    const unsigned long ticket = ++m.injectionsQueued;
    m.wake();
    m.changed.wait(lock, [&] { return m.injectionsDone >= ticket || m.closed || !m.running; });
}

void Simulator::hangUp() {
    Impl& m = *m_impl;
    std::unique_lock lock(m.mutex);
    if (!m.running || m.closed) return;
    m.hangUpRequested = true;
    m.wake();
    m.changed.wait(lock, [&] { return m.closed || !m.running; });
}

bool Simulator::plugIn() {
    Impl& m = *m_impl;
    {
        std::unique_lock lock(m.mutex);
        if (!m.running || !m.closed) return false;
    }
    // The serving thread ends by itself once the line is closed; nothing else touches the line now.
    if (m.thread.joinable()) m.thread.join();
    std::lock_guard lock(m.mutex);
    PtyPair pty;
    if (!openPty(pty)) return false;
    LineLink link;
    if (!m.options.portsDir.empty() && m.options.comNumber > 0 &&
        !makeLineLink(m.options.portsDir, m.options.comNumber, pty.ttyPath, link)) {
        const int saved = errno;
        closePty(pty);
        errno = saved;
        return false;
    }
    m.pty = pty;
    m.link = link;
    m.line.clear();
    m.held.clear();
    m.hangUpRequested = false;
    m.lineClosed = false;
    m.closed = false;
    m.cutNextReply = false;
    m.drainWake();
    m.thread = std::thread([&m] { m.serve(); });
    m.changed.notify_all();
    return true;
}

bool Simulator::hungUp() const {
    return m_impl->lineClosed;
}

int Simulator::saveCount() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->saves;
}

}  // namespace sim
