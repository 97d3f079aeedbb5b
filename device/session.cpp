// Identification and the session's command sequences.
#include "device/session.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "serial/commands.h"
#include "serial/exchange.h"
#include "serial/net_address.h"
#include "serial/ports.h"

namespace device {

int portNumberFromItemText(const char* text) {
    if (text == nullptr || std::strstr(text, "COM") == nullptr)
        return 0;
    // The item texts are "COMn": the number follows the first three characters of the text.
    errno = 0;
    const long value = std::strtol(text + 3, nullptr, 10);
    // A number beyond int is no port number either; callers reject anything below 1.
    if (errno == ERANGE || value > INT_MAX || value < INT_MIN)
        return 0;
    return static_cast<int>(value);
}

bool openWithRetries(serial::SerialPort& port, int portNumber) {
    // A network port is opened once: a server not found, refusing, silent or turning us away would only
    // say the same again (and take its bound again), and a server that is no RFC 2217 server would get
    // the negotiation into its device each time.
    if (serial::isNetworkAddress(serial::devicePathForPort(portNumber)))
        return port.Open(portNumber);
    for (int attempt = 0; attempt < CONNECT_ATTEMPTS; ++attempt) {
        if (port.Open(portNumber))
            return true;
        // A server that was not found, refused or did not answer within its bound would do the same
        // again at once (or take its bound again); an open that was interrupted is being abandoned.
        if (serial::isNetworkFailure(port.lastOpenError()) || port.interrupted())
            return false;
    }
    return false;
}

IdentifyResult IdentifyDevice(serial::SerialPort& port) {
    IdentifyResult result;
    char command[serial::cmd::BUFFER_SIZE] = {};
    if (!serial::formatCommand(command, sizeof command, "%s", serial::cmd::IDENTIFY))
        return result;
    // The identification query is the one query that goes out bare: no resynchronisation before it
    // and no leading CR.
    // A line cut by its bound is no reply to go by, but what came of it is shown: it tells the user
    // what is on the port.
    const bool whole = serial::query(port, command, result.text);
    result.replied = whole || port.lastLineEnd() == serial::LineEnd::Bound;
    result.isPelimorvant = whole && std::strstr(result.text, serial::cmd::DEVICE_ID_TEXT) != nullptr;
    return result;
}

// ---------------------------------------------------------------------------------------------------
// Session

struct Session::Owned {
    serial::SerialPort link;
    DeviceState state;
};

Session::Session() : m_owned(std::make_unique<Owned>()), m_link(&m_owned->link), m_state(&m_owned->state) {}

Session::Session(serial::SerialPort& link, DeviceState& state) : m_link(&link), m_state(&state) {}

Session::~Session() = default;

ConnectResult Session::connect(int portNumber, const std::function<void()>& opened) {
    ConnectResult result;
    result.opened = openWithRetries(*m_link, portNumber);
    return identify(result, opened);
}

ConnectResult Session::connect(const std::string& devicePath) {
    ConnectResult result;
    result.opened = m_link->OpenDevice(devicePath);
    return identify(result, {});
}

ConnectResult Session::identify(ConnectResult result, const std::function<void()>& opened) {
    if (!result.opened) {
        result.openFailure = m_link->lastOpenFailure();
        return result;
    }
    if (opened)
        opened();
    result.identity = IdentifyDevice(*m_link);
    result.roundTripMs = result.identity.replied ? m_link->timing().roundTripMs() : -1.0;
    result.linkLost = linkLost();
    // Only a Pelimorvant 3D keeps the port; anything else can be chosen again at once.
    if (!result.identity.isPelimorvant)
        m_link->Close();
    return result;
}

void Session::tick(unsigned amplitudeMask, SessionTick& out) {
    pollTick(*m_link, *m_state, amplitudeMask, out.result);
    out.linkLost = linkLost();
}

SessionRead Session::readSettings(bool queryEncoderCount) {
    SessionRead read;
    ReadSettingsFromDevice(*m_link, *m_state, queryEncoderCount, read.result);
    read.linkLost = linkLost();
    return read;
}

SendOutcome Session::send(const SendInput& input, ReadBack readBack) {
    return write(input, false, readBack);
}

SendOutcome Session::save(const SendInput& input, ReadBack readBack) {
    return write(input, true, readBack);
}

SendOutcome Session::write(const SendInput& input, bool save, ReadBack readBack) {
    SendOutcome outcome;
    SendSettingsToDevice(*m_link, *m_state, input, save, outcome.sent);
    outcome.asSent = m_state->settings;
    outcome.linkLost = linkLost();
    if (readBack == ReadBack::AfterSend)
        readBackAfterSend(outcome);
    return outcome;
}

void Session::readBackAfterSend(SendOutcome& outcome) {
    outcome.readBack = true;
    outcome.readBackWithCount = m_state->settings.active[AXIS_X] == 1;
    ReadSettingsFromDevice(*m_link, *m_state, outcome.readBackWithCount, outcome.readBackResult);
    outcome.linkLost = linkLost();
}

ActivateResult Session::activate(AxisIndex axis) {
    ActivateResult result;
    if (axis < 0 || axis >= AXIS_COUNT)
        return result;
    m_state->settings.active[axis] = 1;
    char command[serial::cmd::ENCNUMBER_BUFFER_SIZE] = {};
    if (serial::formatCommand(command, sizeof command, serial::cmd::ENC_NUMBER, axis + 1))
        serial::sendCommand(*m_link, command);
    m_state->pollPauseTicks = PAUSE_TICKS_AFTER_ACTIVATION;
    ReadSettingsFromDevice(*m_link, *m_state, false, result.readBack);
    result.linkLost = linkLost();
    return result;
}

ZeroResult Session::zero(AxisIndex axis) {
    ZeroResult result;
    if (axis < 0 || axis >= AXIS_COUNT)
        return result;
    char command[serial::cmd::ZERO_BUFFER_SIZE] = {};
    if (serial::formatCommand(command, sizeof command, serial::cmd::ZERO_AXIS, AXIS_LETTER[axis]))
        serial::sendCommand(*m_link, command);
    result.linkLost = linkLost();
    return result;
}

void Session::disconnect() {
    m_link->Close();
}

bool Session::isOpen() const {
    return m_link->isOpen();
}

bool Session::linkLost() const {
    return m_link->isOpen() && m_link->hungUp();
}

double Session::roundTripMs() const {
    return m_link->timing().roundTripMs();
}

}  // namespace device
