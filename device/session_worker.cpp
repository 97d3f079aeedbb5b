// The session's thread: a queue of operations in, results out.
#include "device/session_worker.h"

#include <chrono>
#include <type_traits>
#include <utility>

#include "serial/os_files.h"
#include "serial/serial_port.h"

namespace device {

SessionWorker::SessionWorker(serial::SerialPort& link, Wake wake)
    : m_link(link), m_session(link, m_state), m_wake(std::move(wake)), m_thread([this] { run(); }) {}

SessionWorker::~SessionWorker() {
    stop();
    if (m_thread.joinable())
        m_thread.join();
}

void SessionWorker::connect(int portNumber) {
    queue(Connect{portNumber});
}

void SessionWorker::tick(unsigned amplitudeMask, int deviceErrorCode) {
    queue(Tick{amplitudeMask, deviceErrorCode});
}

void SessionWorker::readSettings(bool queryEncoderCount, const worker::SettingsState& state,
                                 worker::ReadFor purpose) {
    queue(Read{queryEncoderCount, state, purpose});
}

void SessionWorker::send(bool save, const SendInput& input, const worker::SettingsState& state,
                         ReadBack readBack) {
    queue(Send{save, input, state, readBack});
}

void SessionWorker::activate(AxisIndex axis, const worker::SettingsState& state) {
    queue(Activate{axis, state});
}

void SessionWorker::zero(AxisIndex axis) {
    queue(Zero{axis});
}

void SessionWorker::disconnect() {
    endSession(false);
}

void SessionWorker::stop() {
    endSession(true);
}

void SessionWorker::endSession(bool stopThread) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_counts.dropped += m_queue.size();
        m_queue.clear();
        queueClose(stopThread);
        // Under the lock: the worker takes its next operation under it too, so the interruption can
        // only end the operation running now, or one already dropped.
        m_link.interruptWaits();
    }
    m_changed.notify_all();
}

void SessionWorker::queueClose(bool stopThread) {
    m_results.clear();
    m_queue.emplace_back(Disconnect{});
    if (stopThread)
        m_queue.emplace_back(Stop{});
}

SessionWorker::Finishing SessionWorker::disconnectAfterSends() {
    Finishing finishing = Finishing::Nothing;
    const auto note = [&finishing](bool save) {
        if (save)
            finishing = Finishing::Save;
        else if (finishing == Finishing::Nothing)
            finishing = Finishing::Send;
    };
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_writingSend)
            note(m_savingRunning);
        std::deque<Operation> kept;
        for (Operation& op : m_queue) {
            if (auto* send = std::get_if<Send>(&op)) {
                send->readBack = ReadBack::None;
                note(send->save);
                kept.push_back(std::move(op));
            } else {
                ++m_counts.dropped;
            }
        }
        m_queue.swap(kept);
        m_closing = true;
        queueClose(false);
        // A tick or a read running now (or a Send's read-back) is cut short; the Sends kept take the
        // waits back (run()). A Send being written is not disturbed.
        if (!m_writingSend)
            m_link.interruptWaits();
    }
    m_changed.notify_all();
    return finishing;
}

bool SessionWorker::takeResults(std::vector<worker::Result>& out) {
    out.clear();
    std::lock_guard<std::mutex> lock(m_mutex);
    out.swap(m_results);
    return !out.empty();
}

bool SessionWorker::finishingSave() const {
    return m_link.finishingWait();
}

bool SessionWorker::idle() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue.empty() && !m_running;
}

bool SessionWorker::waitIdle(int timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [this] { return m_queue.empty() && !m_running; });
}

SessionWorker::Counts SessionWorker::counts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_counts;
}

void SessionWorker::queue(Operation op) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(op));
    }
    m_changed.notify_all();
}

void SessionWorker::run() {
    serial::os::nameThisThread("session worker");
    for (;;) {
        Operation op;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_queue.empty(); });
            op = std::move(m_queue.front());
            m_queue.pop_front();
            m_running = true;
            // The interruption that asked for this close has done its work: the operation it cut short
            // has ended. Waits run to their bounds again from here (a later disconnect() raises it anew).
            // So for a Send kept by disconnectAfterSends(): the user asked for it, it runs whole.
            const Send* send = std::get_if<Send>(&op);
            if (std::holds_alternative<Disconnect>(op) || (send != nullptr && m_closing))
                m_link.resumeWaits();
            if (std::holds_alternative<Disconnect>(op))
                m_closing = false;
            m_writingSend = send != nullptr;
            m_savingRunning = send != nullptr && send->save;
        }
        const bool goOn = perform(op);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_running = false;
            m_writingSend = false;
        }
        m_changed.notify_all();
        if (!goOn)
            return;
    }
}

worker::SettingsState SessionWorker::settingsState() const {
    return worker::SettingsState{m_state.settings, m_state.displayDecimals};
}

void SessionWorker::takeSettingsState(const worker::SettingsState& state) {
    m_state.settings = state.settings;
    m_state.displayDecimals = state.displayDecimals;
}

bool SessionWorker::perform(Operation& op) {
    return std::visit(
        [this](auto& o) -> bool {
            using Op = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<Op, Connect>) {
                worker::Connected done;
                done.connect = m_session.connect(o.portNumber, [this] { deliver(worker::Opened{}); });
                done.roundTripMs = done.connect.roundTripMs;
                deliver(std::move(done));
            } else if constexpr (std::is_same_v<Op, Tick>) {
                // The caller counts the pause; a tick it asks for polls.
                m_state.pollPauseTicks = 0;
                m_state.deviceErrorCode = o.deviceErrorCode;
                worker::Ticked done;
                m_session.tick(o.amplitudeMask, done.tick);
                done.deviceErrorCode = m_state.deviceErrorCode;
                done.amplitudeMask = o.amplitudeMask;
                done.roundTripMs = m_session.roundTripMs();
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    ++m_counts.ticks;
                }
                deliver(std::move(done));
            } else if constexpr (std::is_same_v<Op, Read>) {
                takeSettingsState(o.state);
                worker::ReadDone done;
                done.read = m_session.readSettings(o.queryEncoderCount);
                done.state = settingsState();
                done.purpose = o.purpose;
                done.roundTripMs = m_session.roundTripMs();
                deliver(std::move(done));
            } else if constexpr (std::is_same_v<Op, Send>) {
                takeSettingsState(o.state);
                worker::Sent done;
                done.save = o.save;
                done.outcome = o.save ? m_session.save(o.input, ReadBack::None)
                                      : m_session.send(o.input, ReadBack::None);
                bool readBack = o.readBack == ReadBack::AfterSend;
                {
                    // From here a disconnectAfterSends() cuts the operation short as any other: the
                    // commands the user asked for have gone. One that came first leaves the read-back out.
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_writingSend = false;
                    readBack = readBack && !m_closing;
                }
                if (readBack)
                    m_session.readBackAfterSend(done.outcome);
                done.state = settingsState();
                done.roundTripMs = m_session.roundTripMs();
                deliver(std::move(done));
            } else if constexpr (std::is_same_v<Op, Activate>) {
                takeSettingsState(o.state);
                worker::Activated done;
                done.axis = o.axis;
                done.result = m_session.activate(o.axis);
                done.state = settingsState();
                done.roundTripMs = m_session.roundTripMs();
                deliver(std::move(done));
            } else if constexpr (std::is_same_v<Op, Zero>) {
                worker::Zeroed done;
                done.axis = o.axis;
                done.result = m_session.zero(o.axis);
                deliver(std::move(done));
            } else if constexpr (std::is_same_v<Op, Disconnect>) {
                m_session.disconnect();
                deliver(worker::Closed{});
            } else {
                static_assert(std::is_same_v<Op, Stop>);
                return false;
            }
            return true;
        },
        op);
}

void SessionWorker::deliver(worker::Result result) {
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // An operation cut short by disconnect() reports nothing: its caller has moved on, and what it
        // saw of the device is incomplete. Nor does one finished for a caller that is closing.
        if (m_link.interrupted() || (m_closing && !std::holds_alternative<worker::Closed>(result)))
            return;
        first = m_results.empty();
        m_results.push_back(std::move(result));
    }
    if (first && m_wake)
        m_wake();
}

}  // namespace device
