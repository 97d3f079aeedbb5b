#pragma once
// The main window. Every control is reached by its ID through controls(), the dialog layer; there are
// no public widget members. Handlers carry the names the rest of the code and the tests use; per-axis
// handlers exist once with an AxisIndex and as X/Y/Z entry points.
//
// Source files: main_dialog.cpp (construction, initialisation, accessors, keys, keyboard focus, About),
// dialog_session.cpp (connect, identify, disconnect, exit, hang-up),
// dialog_ports.cpp (the port list that follows the plug, reconnection after a hang-up),
// dialog_live.cpp (timer tick, live display, amplitude boxes, zeroing),
// dialog_settings.cpp (settings read/send into controls, panel handlers, axis in-use state).
#include <QDialog>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "device/display.h"
#include "device/port_list.h"
#include "device/session.h"
#include "device/settings.h"
#include "ui/dialog_layer.h"

namespace serial {
class SerialPort;
}

class QTimer;

namespace ui {

class SignalCheckDialog;

class CPelimorvantConfigurationDlg : public QDialog {
    Q_OBJECT
public:
    // The link and the device state live for the whole process; tests pass their own. The window talks
    // to the device only through its session over them.
    explicit CPelimorvantConfigurationDlg(serial::SerialPort& link, device::DeviceState& state,
                                          QWidget* parent = nullptr);
    ~CPelimorvantConfigurationDlg() override;

    // --- Controls by ID -----------------------------------------------------------------------------
    // Every control operation (text, enable, show, check, lists, bars, lamps) goes through the dialog
    // layer; an ID of the wrong kind for the operation is a programming error (dialog_layer.h).
    DialogLayer& controls() { return *m_layer; }
    const DialogLayer& controls() const { return *m_layer; }
    void repaintNow();

    // --- Start-up -------------------------------------------------------------------------------
    // Whoever runs the window calls this once, after construction and before showing it (the program's
    // main does, as the dialog framework would).
    void OnInitDialog();
    int uiLanguage() const { return m_uiLanguage; }

    // --- Session ------------------------------------------------------------------------------------
    void EnumerateComPorts();  // the list as the ports are now; also whenever they change (dialog_ports.cpp)
    void OnSelectComPort();
    void OnDisconnect();
    void OnExit();
    bool pollTimerRunning() const;
    // After "Connection lost!": waiting for the same adapter (or COMn entry) to come back, to connect
    // to it by itself. Ends with that connection, a Disconnect, a choice of the user, or after
    // RECONNECT_WAIT_MS.
    bool waitingToReconnect() const { return !m_reconnectIdentity.empty(); }
    static constexpr int RECONNECT_WAIT_MS = 5 * 60 * 1000;
    // A port that came back but did not open or answer is tried again after this long: an adapter's
    // node may still be being set up, and a board that resets when opened needs a moment to start.
    static constexpr int RECONNECT_RETRY_MS = 1000;

    // --- Live ---------------------------------------------------------------------------------------
    void OnTimer(int timerId);
    void ShowPositions(const float position[device::AXIS_COUNT]);
    void ShowReferenceLamps(const bool on[device::AXIS_COUNT]);
    void ShowAmplitude(device::AxisIndex axis, int percent);
    void ShowDeviceError(int code);
    void ClearAmplitudeDisplay(device::AxisIndex axis);
    void OnAmplitude(device::AxisIndex axis);
    void OnZero(device::AxisIndex axis);

    // --- Settings and panel -------------------------------------------------------------------------
    void ReadSettingsFromDevice(bool queryEncoderCount);
    void ApplyAxisActiveState(device::AxisIndex axis, bool inUse);
    void SendSettingsToDevice(bool save);
    void OnSendSettings();
    void OnSaveSettings();
    void OnSelectType(device::AxisIndex axis);
    void OnReverse(device::AxisIndex axis);
    void OnSelectUnit(device::AxisIndex axis);
    void OnSelectMachineZero(device::AxisIndex axis);
    void OnActive(device::AxisIndex axis);
    void OnSelectDecimalPlaces();

    // --- About --------------------------------------------------------------------------------------
    void showAbout();

    // --- Signal check (dialog_signal_check.cpp) ------------------------------------------------------
    // Offered while connected: opens (or raises) the signal check window for the connected unit.
    bool signalCheckAvailable() const;
    void openSignalCheck();
    SignalCheckDialog* signalCheck() const { return m_signalCheck; }

protected:
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void connectHandlers();
    void onConnectionLost();
    // Port list and reconnection (dialog_ports.cpp).
    void startPortWatch();
    void onPortsChanged();
    void startWaitingToReconnect();
    void stopWaitingToReconnect();
    void reconnect(const QString& portName);
    void onReconnectTimeout();
    // Helpers of the dialog layer (added here, private).
    QString uiString(int textIndex) const;   // entry of the current UiText row
    void assignStartupTexts();
    void fillConfigurationLists();
    void showPortSelectionError();
    void stopPollTimer();
    void checkHangUp();                      // ends the session when the link has hung up
    void showRoundTrip();                    // the state text's tooltip while connected
    unsigned amplitudeMask() const;          // bit i: amplitude box of axis i ticked
    void clearAxisControls(device::AxisIndex axis);  // empties the edit parts of an axis not in use
    static QString deviceText(const char* bytes);    // a text of the device (Windows-1252) as shown
    void showStateNow(int textIndex);                // the state text, painted before a blocking step
    void sendAndReadBack(bool save);
    device::SendInput sendInput() const;             // the period and offset fields as typed
    void applyRead(const device::ReadResult& read);  // the controls after a settings read
    // The fields a send rewrote and the units it set, from the record as sent.
    void applySend(const device::SendResult& sent, const device::DeviceSettings& asSent);
    // Keyboard focus around a handler that disables the control that has it.
    bool hasFocusIn(int controlId) const;
    void holdFocus(int returnTo);
    void returnHeldFocus();
    void updateSignalCheckUnit();               // tells an open check window about the connected unit
    void onSignalCheckStarted(unsigned mask);   // ticks the amplitude boxes of the checked axes
    void onSignalCheckStopped(unsigned mask);   // and restores them

    device::DeviceState& m_state;
    device::Session m_session;
    std::unique_ptr<DialogLayer> m_layer;
    int m_pollTimerId = 0;
    int m_uiLanguage = 0;
    int m_comPortNumber = 0;
    bool m_disconnectedByUser = false;
    int m_lastShownErrorCode = 100;
    long m_shownRoundTripTenths = -1;  // the round trip in the tooltip, in 0.1 ms; -1: none shown
    int m_focusReturnsTo = 0;  // while the window holds the focus: the control it goes back to; 0: none
    SignalCheckDialog* m_signalCheck = nullptr;  // a child window, made on first use
    std::vector<device::PortEntry> m_ports;      // as the list shows them
    std::unique_ptr<device::PortWatcher> m_portWatcher;
    std::string m_connectedIdentity;   // of the port connected to last
    QString m_connectedName;           // its COMn
    std::string m_reconnectIdentity;   // while waiting to reconnect: the port's identity; else empty
    bool m_reconnectSawItGone = false; // the port has been seen gone since the link was lost
    bool m_reconnecting = false;       // OnSelectComPort runs for a reconnection, not for the user
    QTimer* m_reconnectTimer = nullptr;
    QTimer* m_reconnectRetryTimer = nullptr;
    unsigned m_boxesTickedForCheck = 0;          // boxes the running check ticked, to untick after
};

}  // namespace ui
