/*
 * Turns measured round trips and byte spacing into wait times, and tracks whether a late reply is
 * still owed. Both estimates go through follow(), and the waits are computed from them afresh on
 * each call. asked() must come before missed() or heard(), which work from the time it stored.
 */
#include "serial/reply_timing.h"

#include <algorithm>
#include <cmath>

#include "serial/serial_port.h"

namespace serial {

void ReplyTiming::reset() {
    const int floorMs = m_floorMs;
    *this = ReplyTiming{};
    // Assigning a fresh object clears the floor too, so it is carried across by hand.
    m_floorMs = floorMs;
}

int ReplyTiming::replyWaitMs() const {
    if (m_firstQuery)
        return std::max(FIRST_REPLY_WAIT_MS, m_floorMs);
    if (!m_measured)
        return m_floorMs;
    const double waitMs = REPLY_WAIT_FACTOR * m_roundTripUs / 1000.0;
    // A 30 ms round trip gives 120 ms; 5 ms gives 20, raised to the default floor of 50. The upper
    // bound is never below the floor, since std::clamp is undefined when its bounds cross.
    return std::clamp(static_cast<int>(std::ceil(waitMs)), m_floorMs, std::max(REPLY_WAIT_MAX_MS, m_floorMs));
}

int ReplyTiming::extendedWaitMs() const {
    const int wait = replyWaitMs();
    return m_alive ? std::max(wait, REPLY_WAIT_MAX_MS) : wait;
}

int ReplyTiming::saveAckWaitMs() const {
    return SAVE_ACK_WAIT_MS + static_cast<int>(std::ceil(m_roundTripUs / 1000.0));
}

int ReplyTiming::lineBoundMs() const {
    if (m_firstQuery)
        return FIRST_LINE_BOUND_MS;
    const double fullLineMs = SerialPort::LINE_MAX_CHARS * m_byteIntervalUs / 1000.0;
    // At 1000 us per byte, 63 characters take 63 ms, so the bound is 95 ms.
    const int bound = static_cast<int>(std::ceil(LINE_BOUND_FACTOR * fullLineMs));
    return std::clamp(bound, LINE_BOUND_MIN_MS, LINE_BOUND_MAX_MS);
}

double ReplyTiming::follow(double estimate, double sample) {
    // From 80, a sample of 40 gives 75, while one of 120 gives 120 at once.
    return sample >= estimate ? sample : estimate - (estimate - sample) / ESTIMATE_DECAY;
}

void ReplyTiming::replied(Micros roundTrip) {
    const double sample = static_cast<double>(std::max<Micros::rep>(roundTrip.count(), 0));
    m_roundTripUs = m_measured ? follow(m_roundTripUs, sample) : sample;
    m_measured = true;
    m_alive = true;
}

void ReplyTiming::missed() {
    m_alive = false;
    m_outOfStep = true;
    // Counted from the question, not from now, so the wait already spent is included.
    m_owedUntil = m_lastAskedAt + std::chrono::milliseconds(REPLY_WAIT_MAX_MS);
}

void ReplyTiming::inStep() {
    m_outOfStep = false;
    m_owedUntil = {};
}

void ReplyTiming::heard(std::chrono::steady_clock::time_point lastInputAt) {
    // Input no newer than the question cannot be its reply, so the debt stands.
    if (lastInputAt <= m_lastAskedAt)
        return;
    m_owedUntil = {};
    m_alive = true;
}

std::chrono::steady_clock::time_point ReplyTiming::nextQuestionAt(
    std::chrono::steady_clock::time_point lastInputAt) const {
    return std::max(lastInputAt + std::chrono::milliseconds(quietMs()), m_owedUntil);
}

void ReplyTiming::answered() {
    m_alive = true;
}

void ReplyTiming::lineRead(Micros duration, int chars, bool paced) {
    // One character says nothing about the spacing of bytes; a stalled line may be a device that stopped.
    if (!paced || chars < 2)
        return;
    const double sample = static_cast<double>(std::max<Micros::rep>(duration.count(), 0)) / (chars - 1);
    m_byteIntervalUs = m_byteIntervalUs > 0 ? follow(m_byteIntervalUs, sample) : sample;
}

double ReplyTiming::roundTripMs() const {
    return m_measured ? m_roundTripUs / 1000.0 : -1.0;
}

}  // namespace serial
