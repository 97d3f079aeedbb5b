#pragma once
// How long the exchange waits for a reply and for the rest of a line, fitted to the link at hand.
//
// A device on a USB cable answers within a few milliseconds; behind a Bluetooth serial module or a
// network serial server every reply takes 20 to 150 ms longer, and more in bursts. One fixed wait cannot
// serve both: long enough for the slow link, it makes a silent device hold the window for seconds;
// short enough for the silent device, it lets every reply of the slow link miss its query and be taken
// for the next one's. So the first exchange of a connection (the identification) waits long and
// measures the round trip, and every later wait is derived from what the replies show.
//
// One object per link, reset when the link opens. Single-threaded, like the link.
#include <chrono>

namespace serial {

class ReplyTiming {
  public:
    using Micros = std::chrono::microseconds;

    // The first query of a connection waits this long for its reply. Nothing is known about the link
    // yet; a second is several times the slowest link we serve (150 ms and bursts beyond), and it is
    // paid once, by a port where nothing answers.
    static constexpr int FIRST_REPLY_WAIT_MS = 1000;

    // Later queries wait REPLY_WAIT_FACTOR times the round-trip estimate, within these bounds. The
    // floor is the wait that served prompt devices from the start: an FTDI adapter's 16 ms latency
    // timer and a 40-byte reply's 3.5 ms of wire time three times over, so a prompt device keeps
    // exactly the timing it always had. The ceiling keeps one unanswered query from holding the window
    // longer than a second.
    static constexpr int REPLY_WAIT_MIN_MS = 50;
    static constexpr int REPLY_WAIT_MAX_MS = 1000;
    // Four round trips: a reply that comes twice as late as usual still finds its query waiting, with
    // room for the scheduling delays of a loaded machine.
    static constexpr int REPLY_WAIT_FACTOR = 4;

    // The estimate follows a slower reply at once (a burst must not make the next replies miss) and a
    // faster one by 1/ESTIMATE_DECAY of the difference per reply, so that one quick reply in a slow
    // stretch does not shorten the wait again.
    static constexpr int ESTIMATE_DECAY = 8;

    // Once the first byte of a line has come, the rest must come within the line bound. A 63-character
    // line takes 5.5 ms at 115200 baud; an FTDI adapter may split it into two packets 16 ms apart: 50 ms
    // covers that, so a prompt device whose replies lack their CR costs what it always did. A link that
    // delivers bytes slowly gets LINE_BOUND_FACTOR times the time a full line takes at its measured
    // byte interval, up to the ceiling.
    static constexpr int LINE_BOUND_MIN_MS = 50;
    static constexpr int LINE_BOUND_MAX_MS = 1000;
    static constexpr double LINE_BOUND_FACTOR = 1.5;
    // The first line of a connection, before any byte interval is known: a version reply trickling at
    // 10 ms per byte (20 characters, 200 ms) fits, and a device that trickles a byte every 40 ms
    // without ever sending a CR still ends the identification within a second.
    static constexpr int FIRST_LINE_BOUND_MS = 800;
    // When the line bound runs out, a line whose last byte came less than 1/LINE_STALL_DIVISOR of the
    // bound before was still arriving: it was cut, and its rest is on its way. One quiet for longer has
    // stalled (a reply without its CR, a device stopped mid-line) and is over. A line at the measured
    // pace is whole within two thirds of its bound, so its last third is quiet only when it has stopped;
    // an FTDI adapter's two packets 16 ms apart still leave 34 ms of the 50 ms bound quiet.
    static constexpr int LINE_STALL_DIVISOR = 3;

    // The acknowledgement of "!save" comes only when the device has stored its settings. EEPROM pages
    // take milliseconds; a small microcontroller's flash sector erase tens to hundreds; a large sector
    // up to one or two seconds. Two seconds (plus the link's round trip) cover them all; a device that
    // never confirms costs one Save that long.
    static constexpr int SAVE_ACK_WAIT_MS = 2000;

    // The link is new: nothing measured, the next query is the first.
    void reset();

    // How long the next query waits for its reply from its write.
    int replyWaitMs() const;
    // How long, from its write, a query may keep waiting when nothing came within
    // replyWaitMs(): while the device answered its previous query, up to REPLY_WAIT_MAX_MS, so that a
    // burst slower than the estimate loses no reply and shifts none; otherwise no longer.
    int extendedWaitMs() const;
    // How long the save exchange waits for its acknowledgement.
    int saveAckWaitMs() const;
    // The line bound for the next line read.
    int lineBoundMs() const;
    // How long the bytes of a line must have stopped before its bound ran out for it to count as stalled.
    int lineStallMs() const { return lineBoundMs() / LINE_STALL_DIVISOR; }

    // What a query found: its reply began `roundTrip` after its write (SerialPort::lastWriteAt), or nothing
    // came within its whole wait (the line is out of step then).
    void replied(Micros roundTrip);
    void missed();
    // A reply that says nothing about the link's speed (the save acknowledgement, which waits for the
    // store) but shows that the device answers.
    void answered();
    // A line was read: `chars` characters in `duration` from its first byte to its last; `paced` when its
    // bytes came at the link's pace to the end: it ended at its CR or at its full 63 characters, or the
    // bound cut it while it was still arriving (a link slower than measured: the bound follows it). A
    // line that stalled says nothing about the pace (no rate sample then).
    void lineRead(Micros duration, int chars, bool paced);
    // The first query has been answered or given up; the first-query bounds no longer apply.
    void firstQueryDone() { m_firstQuery = false; }
    // --- The line out of step -----------------------------------------------------------------------
    // A query that went unanswered (missed()), or whose reply the line bound cut (lostStep()), leaves the
    // line out of step: its reply, and the replies of queries asked before it, may still come, late and
    // in order, from a device that was busy for a moment, an adapter that held its bytes back, a network
    // serial server that stalled and then delivered everything at once. Until the tool knows that it is
    // in step again no line is a reply:
    //  - an unanswered question is owed its reply until a line comes (heard()) or REPLY_WAIT_MAX_MS
    //    after it was asked, the longest any reply is waited for: while one is owed nothing new is asked
    //    (a device that keeps what it is asked must not have a backlog of questions to work through once
    //    it is back, nor a slow one replies that overtake each other's questions);
    //  - before a question the line must have been quiet for quietMs() since the last line heard (what
    //    comes meanwhile is dropped, never parsed): nextQuestionAt();
    //  - the answer to that question counts only when nothing follows it within quietMs(), since a late
    //    reply is followed by the later ones (the device answers in order). inStep() then.
    // A device that merely stays silent is thus asked once a REPLY_WAIT_MAX_MS, never more often than
    // in step.
    bool outOfStep() const { return m_outOfStep; }
    void lostStep() { m_outOfStep = true; }
    void inStep();
    // How long the line must stay quiet, out of step, before a question and after its answer: the reply
    // wait, four round trips, far longer than a device takes between two replies it had kept.
    int quietMs() const { return replyWaitMs(); }
    // A question was written at `at` (SerialPort::lastWriteAt).
    void asked(std::chrono::steady_clock::time_point at) { m_lastAskedAt = at; }
    // The line last brought something at `lastInputAt` (SerialPort::lastInputAt): when that was after the
    // last question, no reply is owed any more, and the device answers.
    void heard(std::chrono::steady_clock::time_point lastInputAt);
    // Out of step: when the next question may go, given when the line last brought something.
    std::chrono::steady_clock::time_point nextQuestionAt(
        std::chrono::steady_clock::time_point lastInputAt) const;

    bool measured() const { return m_measured; }
    // The device answered the last query it was asked (or nothing has been asked yet).
    bool answering() const { return m_alive; }
    // The round-trip estimate in milliseconds; negative while nothing was measured.
    double roundTripMs() const;
    // The byte-interval estimate in microseconds; 0 while nothing was measured.
    double byteIntervalUs() const { return m_byteIntervalUs; }

    // The floor of the reply wait (REPLY_WAIT_MIN_MS unless a test sets another).
    void setReplyWaitFloorMs(int floorMs) { m_floorMs = floorMs; }

  private:
    static double follow(double estimate, double sample);

    bool m_firstQuery = true;
    bool m_measured = false;
    bool m_alive = true;  // the device answered the last query (the first query counts as alive)
    bool m_outOfStep = false;
    std::chrono::steady_clock::time_point m_lastAskedAt{};
    std::chrono::steady_clock::time_point m_owedUntil{};  // an unanswered question's reply is owed until
    double m_roundTripUs = 0;
    double m_byteIntervalUs = 0;
    int m_floorMs = REPLY_WAIT_MIN_MS;
};

}  // namespace serial
