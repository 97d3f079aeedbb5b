// The serial link's platform calls on Windows: a COM device opened for overlapped I/O and used so that
// no call waits longer than it is told.
//
// How the link's contract maps onto the communications API:
//  - Exclusive use: CreateFileW without sharing. A port that another program (or this one) holds fails
//    with ERROR_ACCESS_DENIED.
//  - Reads never wait: ClearCommError tells how many bytes the driver holds, and a read of at most
//    that many, with ReadIntervalTimeout = MAXDWORD and both totals 0, returns them at once.
//  - Waiting for input sleeps in WaitCommEvent (EV_RXCHAR) with the time left; a wait that runs out is
//    ended by setting the event mask again, and collected, so that nothing is outstanding afterwards.
//  - A removed adapter makes ClearCommError fail (ERROR_ACCESS_DENIED, ERROR_BAD_COMMAND, or
//    ERROR_NOT_READY under Wine when the far end of its pseudo-terminal has closed): that is the
//    hang-up. It is asked before every read and every wait, so it is seen at once.
//  - Writes are whole or nothing: one overlapped write at a time, of a whole command. While it is
//    pending there is no room; once it has completed there is. A write handed to the driver is never
//    purged while the port is open: it was counted as written, and cutting it would leave half a line
//    at the device. Only the close throws away one the line has not taken within CLOSE_DRAIN_MS.
//  - A network address (net_address.h) opens a network port instead, to which every call is handed.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "serial/net_address.h"
#include "serial/net_port.h"
#include "serial/os_port.h"
#include "serial/win32/error_codes.h"

namespace serial::os {

struct Port {
    net::NetPortHandle net;  // set for a network port, whose calls go there; handle is then invalid
    HANDLE handle = INVALID_HANDLE_VALUE;
    DCB savedDcb{};
    bool dcbSaved = false;
    COMMTIMEOUTS savedTimeouts{};
    bool timeoutsSaved = false;

    HANDLE readEvent = nullptr;  // for reads and for WaitCommEvent, which never overlap
    HANDLE writeEvent = nullptr;
    OVERLAPPED writeOverlapped{};
    bool writePending = false;
    std::string writeData;  // the pending write's bytes: the driver reads them until it completes
};

struct Waker {
    HANDLE event = nullptr;  // manual reset: stays signalled until lowered
};

namespace {

// The driver's own queues. Commands and replies are a few dozen bytes; a pending write holds one
// command. The sizes only need to be well above that.
constexpr DWORD QUEUE_BYTES = 4096;

// A read whose wait the driver should end by itself gets this much longer before it is cancelled: a
// driver that ignores its time-outs must not hold the link.
constexpr DWORD READ_GRACE_MS = 50;

std::wstring widen(const std::string& text) {
    if (text.empty())
        return {};
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

// Reads return at once with what the driver holds; writes have no time-out of their own (the link
// bounds its wait for room itself).
bool setImmediateReads(HANDLE h) {
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = MAXDWORD;
    return SetCommTimeouts(h, &t) != 0;
}

// Bytes waiting in the driver's input queue; false when the port has failed (the device is gone).
bool queuedInput(Port& port, DWORD& bytes) {
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(port.handle, &errors, &status))
        return false;
    bytes = status.cbInQue;
    return true;
}

// Starts an overlapped operation with the port's read event and collects it, waiting at most waitMs
// for it (then cancelling it). False when it failed other than by being cancelled.
template <typename Start>
bool runOverlapped(Port& port, DWORD waitMs, DWORD& transferred, Start start) {
    OVERLAPPED ov{};
    ov.hEvent = port.readEvent;
    ResetEvent(port.readEvent);
    transferred = 0;
    if (start(ov))
        return true;
    if (GetLastError() != ERROR_IO_PENDING)
        return false;
    if (WaitForSingleObject(port.readEvent, waitMs) != WAIT_OBJECT_0)
        CancelIoEx(port.handle, &ov);
    if (!GetOverlappedResult(port.handle, &ov, &transferred, TRUE))
        return GetLastError() == ERROR_OPERATION_ABORTED;
    return true;
}

// Waits for `event`, or for the waker when one is given. True when `event` is signalled; `woken` when
// the waker is.
bool waitForEvent(HANDLE event, DWORD waitMs, Waker* waker, bool& woken) {
    woken = false;
    if (waker == nullptr || waker->event == nullptr)
        return WaitForSingleObject(event, waitMs) == WAIT_OBJECT_0;
    const HANDLE both[2] = {event, waker->event};
    const DWORD r = WaitForMultipleObjects(2, both, FALSE, waitMs);
    woken = r == WAIT_OBJECT_0 + 1;
    return r == WAIT_OBJECT_0;
}

// Collects a pending write that has completed. True when none is pending afterwards; `failed` when it
// ended in an error (the device is gone); `woken` when the waker ended the wait first.
bool finishWrite(Port& port, DWORD waitMs, bool& failed, Waker* waker, bool& woken) {
    failed = false;
    woken = false;
    if (!port.writePending)
        return true;
    if (!waitForEvent(port.writeEvent, waitMs, waker, woken))
        return false;
    DWORD done = 0;
    if (!GetOverlappedResult(port.handle, &port.writeOverlapped, &done, FALSE)) {
        if (GetLastError() == ERROR_IO_INCOMPLETE)
            return false;
        failed = GetLastError() != ERROR_OPERATION_ABORTED;
    }
    port.writePending = false;
    return true;
}

// 115200 8N1, binary, no flow control of either kind, RTS held inactive and DTR raised (as a Linux
// open leaves them), no character replaced or dropped, line errors not stopping the I/O.
void makeRaw(DCB& dcb) {
    dcb.BaudRate = CBR_115200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fAbortOnError = FALSE;
}

// The parts the link relies on. RTS is not among them: a driver without modem lines (Wine's ports on a
// pseudo-terminal) reports it as it likes, as Linux refuses to clear it on a pseudo-terminal.
bool settingsTookEffect(const DCB& d) {
    return d.BaudRate == CBR_115200 && d.ByteSize == 8 && d.Parity == NOPARITY && d.StopBits == ONESTOPBIT &&
           !d.fOutxCtsFlow && !d.fOutX && !d.fInX;
}

void release(Port& port) {
    if (port.handle != INVALID_HANDLE_VALUE) {
        if (port.dcbSaved)
            SetCommState(port.handle, &port.savedDcb);
        if (port.timeoutsSaved)
            SetCommTimeouts(port.handle, &port.savedTimeouts);
        CloseHandle(port.handle);
        port.handle = INVALID_HANDLE_VALUE;
    }
    if (port.readEvent != nullptr)
        CloseHandle(port.readEvent);
    if (port.writeEvent != nullptr)
        CloseHandle(port.writeEvent);
    port.readEvent = port.writeEvent = nullptr;
}

OpenResult failed(Port* port, OpenError cause, DWORD error) {
    OpenResult result;
    result.failure.cause = cause;
    result.failure.systemError = static_cast<int>(error);
    if (port != nullptr) {
        release(*port);
        delete port;
    }
    return result;
}

// Sleeps in WaitCommEvent until a byte comes, waitMs have passed or the waker is raised (`woken`);
// nothing is outstanding afterwards. EV_RXCHAR also stands for bytes that came since the last wait and
// are read already: such a wait ends at once, and the caller asks the queue again. False when the wait
// failed.
bool sleepUntilInput(Port& port, DWORD waitMs, Waker* waker, bool& woken) {
    woken = false;
    OVERLAPPED ov{};
    ov.hEvent = port.readEvent;
    ResetEvent(port.readEvent);
    DWORD mask = 0;
    if (WaitCommEvent(port.handle, &mask, &ov))
        return true;
    if (GetLastError() != ERROR_IO_PENDING)
        return false;
    if (!waitForEvent(port.readEvent, waitMs, waker, woken)) {
        // Setting the mask again ends the pending wait; a driver that does not is cancelled.
        SetCommMask(port.handle, EV_RXCHAR);
        if (WaitForSingleObject(port.readEvent, READ_GRACE_MS) != WAIT_OBJECT_0)
            CancelIoEx(port.handle, &ov);
    }
    DWORD unused = 0;
    return GetOverlappedResult(port.handle, &ov, &unused, TRUE) != 0 || GetLastError() == ERROR_OPERATION_ABORTED;
}

}  // namespace

void PortCloser::operator()(Port* port) const noexcept {
    if (port == nullptr)
        return;
    PortHandle handle(port);
    close(handle);
}

OpenResult openExclusive(const std::string& path, Waker* waker) {
    if (isNetworkAddress(path)) {
        net::NetOpen opened = net::open(path, waker);
        OpenResult result;
        result.failure = opened.failure;
        if (opened.port) {
            auto* port = new Port;
            port->net = std::move(opened.port);
            result.port.reset(port);
        }
        return result;
    }
    const HANDLE h = CreateFileW(widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return failed(nullptr, win32::causeOfOpenError(error), error);
    }
    auto* port = new Port;
    port->handle = h;

    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (GetFileType(h) != FILE_TYPE_CHAR || !GetCommState(h, &dcb))
        return failed(port, OpenError::NotSerial, GetLastError());
    port->savedDcb = dcb;
    port->dcbSaved = true;
    if (GetCommTimeouts(h, &port->savedTimeouts))
        port->timeoutsSaved = true;

    makeRaw(dcb);
    if (!SetCommState(h, &dcb))
        return failed(port, OpenError::LineSettings, GetLastError());
    DCB back{};
    back.DCBlength = sizeof back;
    if (!GetCommState(h, &back) || !settingsTookEffect(back))
        return failed(port, OpenError::LineSettings, GetLastError());
    SetupComm(h, QUEUE_BYTES, QUEUE_BYTES);  // a driver with queues of its own size may refuse; fine
    EscapeCommFunction(h, CLRRTS);             // as the settings say; refused where there are no modem lines

    if (!setImmediateReads(h) || !SetCommMask(h, EV_RXCHAR))
        return failed(port, OpenError::LineSettings, GetLastError());
    port->readEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    port->writeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (port->readEvent == nullptr || port->writeEvent == nullptr)
        return failed(port, OpenError::System, GetLastError());

    // Whatever arrived before the line settings took effect was read with the wrong settings.
    PurgeComm(h, PURGE_RXCLEAR | PURGE_RXABORT);
    OpenResult result;
    result.port.reset(port);
    return result;
}

void close(PortHandle& handle) {
    Port* port = handle.release();
    if (port == nullptr)
        return;
    if (port->net) {
        delete port;
        return;
    }
    bool writeFailed = false;
    bool woken = false;
    if (!finishWrite(*port, CLOSE_DRAIN_MS, writeFailed, nullptr, woken)) {
        // The line did not take the last command in time: throw it away before the settings go back.
        PurgeComm(port->handle, PURGE_TXABORT | PURGE_TXCLEAR);
        DWORD done = 0;
        GetOverlappedResult(port->handle, &port->writeOverlapped, &done, TRUE);
    }
    release(*port);
    delete port;
}

void releaseLockFile(Port&) {
    // Windows keeps no lock files: holding the handle is what keeps others out.
}

IoResult readSome(Port& port, unsigned char* buffer, std::size_t size) {
    if (port.net)
        return net::readSome(*port.net, buffer, size);
    DWORD queued = 0;
    if (!queuedInput(port, queued))
        return IoResult{Io::Gone, 0};
    if (queued == 0 || size == 0)
        return IoResult{Io::WouldBlock, 0};
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, queued));
    DWORD got = 0;
    // The bytes are in the driver's queue: the read completes at once; the grace is for a driver that
    // does not say so.
    if (!runOverlapped(port, READ_GRACE_MS, got,
                       [&](OVERLAPPED& ov) { return ReadFile(port.handle, buffer, want, &got, &ov) != 0; }))
        return IoResult{Io::Gone, 0};
    return got > 0 ? IoResult{Io::Ok, got} : IoResult{Io::WouldBlock, 0};
}

IoResult writeSome(Port& port, const char* data, std::size_t size) {
    if (port.net)
        return net::writeSome(*port.net, data, size);
    bool writeFailed = false;
    bool woken = false;
    if (!finishWrite(port, 0, writeFailed, nullptr, woken))
        return IoResult{Io::WouldBlock, 0};
    if (writeFailed)
        return IoResult{Io::Gone, 0};
    if (size == 0)
        return IoResult{Io::WouldBlock, 0};
    port.writeData.assign(data, size);
    port.writeOverlapped = OVERLAPPED{};
    port.writeOverlapped.hEvent = port.writeEvent;
    ResetEvent(port.writeEvent);
    DWORD done = 0;
    if (WriteFile(port.handle, port.writeData.data(), static_cast<DWORD>(size), &done, &port.writeOverlapped))
        return IoResult{done > 0 ? Io::Ok : Io::WouldBlock, done};
    if (GetLastError() != ERROR_IO_PENDING)
        return IoResult{Io::Gone, 0};
    // The driver has the whole command and sends it on its own; room again once it has.
    port.writePending = true;
    return IoResult{Io::Ok, size};
}

void WakerDeleter::operator()(Waker* waker) const noexcept {
    if (waker != nullptr && waker->event != nullptr)
        CloseHandle(waker->event);
    delete waker;
}

WakerHandle makeWaker() {
    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr)
        return nullptr;
    return WakerHandle(new Waker{event});
}

void raise(Waker& waker) {
    SetEvent(waker.event);
}

HANDLE wakerEvent(Waker& waker) {
    return waker.event;
}

void lower(Waker& waker) {
    ResetEvent(waker.event);
}

Readiness waitFor(Port& port, Direction direction, int timeoutMs, Waker* waker) {
    if (port.net)
        return net::waitFor(*port.net, direction, timeoutMs, waker);
    using Clock = std::chrono::steady_clock;
    const DWORD waitMs = timeoutMs > 0 ? static_cast<DWORD>(timeoutMs) : 0;
    Readiness r;
    if (direction == Direction::Output) {
        bool writeFailed = false;
        r.ready = finishWrite(port, waitMs, writeFailed, waker, r.woken) && !writeFailed;
        r.hangUp = writeFailed;
        return r;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        DWORD queued = 0;
        if (!queuedInput(port, queued)) {
            r.hangUp = true;
            return r;
        }
        if (queued > 0) {
            r.ready = true;
            return r;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return r;
        if (!sleepUntilInput(port, static_cast<DWORD>(left), waker, r.woken))
            Sleep(1);  // a driver whose waits fail at once is asked again, not spun on
        if (r.woken)
            return r;
    }
}

}  // namespace serial::os
