#pragma once
// The device session: every command sequence the window and the command-line
// program run on a connected device (connect, tick, read, send, save, activate, zero, disconnect), each
// returning what happened for the caller to show. Neither program talks to the link itself.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/poll.h"
#include "device/port_list.h"
#include "device/settings.h"
#include "device/settings_io.h"
#include "serial/serial_port.h"

namespace device {

// The port number of a list item's text: the number after "COM" (C decimal conversion of what follows
// the first three characters). 0 when the text holds no "COM" or no number; callers reject < 1.
int portNumberFromItemText(const char* text);

inline constexpr int CONNECT_ATTEMPTS = 5;
// Up to CONNECT_ATTEMPTS calls of Open. True on the first success. A network port (COMn bound to an
// address) is opened once; any network failure ends the attempts at once too.
bool openWithRetries(serial::SerialPort& port, int portNumber);

struct IdentifyResult {
    bool replied = false;       // a reply line came; text holds it
    bool isPelimorvant = false; // the reply contains "Pelimorvant 3D" (exact case)
    char text[serial::SerialPort::LINE_BUFFER_SIZE] = {};
};
// "?version\r" (no resynchronisation, no leading CR), one reply.
IdentifyResult IdentifyDevice(serial::SerialPort& port);

// ---------------------------------------------------------------------------------------------------
// The session on one link and one DeviceState. Every operation that talks to the device reports
// `linkLost`: the line hung up (adapter unplugged, device gone) by the time it returned. A device that
// merely stays silent is no lost link.

struct ConnectResult {
    bool opened = false;
    // Why the port did not open (when !opened), for device/open_text.h's words.
    serial::OpenFailure openFailure;
    IdentifyResult identity;    // when opened: the reply to "?version\r"
    double roundTripMs = -1.0;  // the identification's round trip; -1 without a reply
    bool linkLost = false;
    // Open and a Pelimorvant 3D answered: the link stays open. Otherwise the link is closed again.
    bool connected() const { return opened && identity.isPelimorvant; }
};

struct SessionTick {
    TickResult result;
    bool linkLost = false;
};

struct SessionRead {
    ReadResult result;
    bool linkLost = false;
};

// After a send, the settings are read back: with the encoder count only while X is in use, since the
// device then still counts one axis although none was asked for, and the count would switch X on.
enum class ReadBack { None, AfterSend };
struct SendOutcome {
    SendResult sent;
    DeviceSettings asSent{};  // the record as the commands carried it, before the read-back
    bool readBack = false;    // the settings were read back (state now holds what the device reports)
    bool readBackWithCount = false;
    ReadResult readBackResult;
    bool linkLost = false;
};

struct ActivateResult {
    ReadResult readBack;  // without the encoder count
    bool linkLost = false;
};

struct ZeroResult {
    bool linkLost = false;
};

class Session {
  public:
    // A link and a state of its own, the link closed at the end (a command of the command-line program).
    Session();
    // The process-wide link and state (the window), or a test's own.
    Session(serial::SerialPort& link, DeviceState& state);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // COMn: up to CONNECT_ATTEMPTS opens, then the identification. `opened` runs between the two (the
    // window shows "Connected!" while the device is asked who it is). A link that opened but whose
    // device is no Pelimorvant 3D (or silent) is closed again.
    ConnectResult connect(int portNumber, const std::function<void()>& opened = {});
    // The same for a device path the user typed: opened once.
    ConnectResult connect(const std::string& devicePath);

    // One tick of the poll cycle (no allocation).
    void tick(unsigned amplitudeMask, SessionTick& out);
    SessionRead readSettings(bool queryEncoderCount);
    // Every settings command; save adds "\r!save\r" and its reply. Then, with ReadBack::AfterSend, the
    // read-back by its rule (see ReadBack). The poll cycle stays quiet PAUSE_TICKS_AFTER_SEND ticks.
    SendOutcome send(const SendInput& input, ReadBack readBack = ReadBack::AfterSend);
    SendOutcome save(const SendInput& input, ReadBack readBack = ReadBack::AfterSend);
    // The read-back of a send made with ReadBack::None, by the same rule, into its outcome.
    void readBackAfterSend(SendOutcome& outcome);
    // Puts the axis in use: "\r!encnumber n\r" for the axes in use now (n = axis + 1), a pause of
    // PAUSE_TICKS_AFTER_ACTIVATION, and the read-back without the encoder count.
    ActivateResult activate(AxisIndex axis);
    // "!pos x 0\r" (no leading CR, no reply read).
    ZeroResult zero(AxisIndex axis);
    void disconnect();

    bool isOpen() const;
    // The line is gone (hang-up latched by the link while it is open).
    bool linkLost() const;
    // The measured round trip of the link's replies; -1 before the first.
    double roundTripMs() const;
    DeviceState& state() { return *m_state; }
    const DeviceState& state() const { return *m_state; }

  private:
    ConnectResult identify(ConnectResult result, const std::function<void()>& opened);
    SendOutcome write(const SendInput& input, bool save, ReadBack readBack);

    struct Owned;
    std::unique_ptr<Owned> m_owned;
    serial::SerialPort* m_link;
    DeviceState* m_state;
};

}  // namespace device
