#pragma once
// The main window. Every control is reached by its ID through controls(), the dialog layer; there are
// no public widget members. Handlers carry the names the rest of the code and the tests use; per-axis
// handlers exist once with an AxisIndex and as X/Y/Z entry points.
//
// The window's thread never waits on the port: the device session runs on a worker thread
// (device::SessionWorker). Handlers queue operations there and return; the results come back as values
// and are applied by the on... handlers of dialog_worker.cpp, in the order the operations ran.
//
// Source files: main_dialog.cpp (construction, initialisation, accessors, keys, keyboard focus, About),
// dialog_session.cpp (connect, identify, disconnect, exit, hang-up),
// dialog_worker.cpp (the worker's results, the operations in flight, the panel held meanwhile),
// dialog_ports.cpp (the port list that follows the plug, reconnection after a hang-up),
// dialog_live.cpp (timer tick, live display, amplitude boxes, zeroing),
// dialog_settings.cpp (settings read/send into controls, panel handlers, axis in-use state),
// dialog_settings_files.cpp (settings files, the marks of a loaded file, the history of the unit's settings).
#include <QDialog>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "device/display.h"
#include "device/port_list.h"
#include "device/session.h"
#include "device/session_worker.h"
#include "device/settings.h"
#include "device/settings_history.h"
#include "ui/dialog_layer.h"
#include "ui/settings_file_dialogs.h"

namespace serial {
class SerialPort;
}

class QTimer;

namespace ui {

class SignalCheckDialog;
struct PanelMark;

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

    // --- The session worker ------------------------------------------------------------------------
    // Applies the results that have arrived (the worker's wake-up calls this through the event loop;
    // tests and benchmarks may call it directly). False when there were none.
    bool drainSessionResults();
    device::SessionWorker& sessionWorker() { return *m_worker; }
    // An operation other than a polling tick is queued or running (connect, read, send, save,
    // activation, zeroing).
    bool operationInFlight() const { return m_opsInFlight > 0; }
    bool tickInFlight() const { return m_tickInFlight; }
    // Timer events that came while a tick was still running (counted, no second tick started).
    unsigned long timerEventsDuringTicks() const { return m_timerEventsDuringTicks; }
    // Exit (or the close box) came while the device was storing its settings: the window closes once
    // the store is confirmed or its bound has passed.
    bool closingAfterSave() const { return m_closeAfterSave != CloseAfterSave::No; }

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

    // --- Settings files and history (dialog_settings_files.cpp) ---------------------------------------
    // Offered while connected, once the connection's first read has landed.
    bool settingsFilesAvailable() const;
    // The context menu's items: a file chooser (or the history window), then the operation below.
    void OnSaveSettingsToFile();
    void OnLoadSettingsFromFile();
    void OnSettingsHistory();
    // Reads the device's settings afresh through the worker (the panel's edits stay out of it) and writes
    // them to `path` (UTF-8) once the read has come back; the outcome shows beside the window. False when
    // it cannot start now.
    bool saveSettingsToFile(const std::string& path);
    bool savingToFile() const { return !m_fileSavePath.empty(); }
    // Runs the command-line program's checks on the file; a good file's values go into the panel as if
    // typed, each field that differs from the device marked; nothing is sent. False (the fault shown
    // beside the window, the panel unchanged) when the file is refused or loading is not possible now.
    bool loadSettingsFromFile(const std::string& path);
    bool loadAvailable() const;
    // The unit whose history the window keeps: the port's adapter identity and the firmware text.
    device::HistoryUnit historyUnit() const;
    // The message shown beside the window (a save's outcome, a refused file, a history not kept); empty
    // when none is shown.
    std::string noticeText() const;
    Notice::Kind noticeKind() const { return m_notice->kind(); }

  public slots:
    void reject() override;

protected:
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    enum class ConnectStage { None, Connecting, Reading };
    enum class CloseAfterSave { No, Accept, Reject };

    void connectHandlers();
    void onConnectionLost();
    // The worker's results (dialog_worker.cpp).
    void onOpened();
    void onConnected(const device::worker::Connected& done);
    void onRead(const device::worker::ReadDone& done);
    void onTicked(const device::worker::Ticked& done);
    void onSent(const device::worker::Sent& done);
    void onActivated(const device::worker::Activated& done);
    void onReadForFile(const device::worker::ReadDone& done);
    void onZeroed(const device::worker::Zeroed& done);
    void onClosed();
    // Bookkeeping of the operations in flight.
    void operationQueued();
    void operationLanded();
    void holdPanel(bool held);       // the configuration panel while a settings read is on its way
    void endSessionWork();           // Disconnect, Exit and a lost line: the worker's work is dropped
    device::worker::SettingsState settingsState() const;
    void takeSettingsState(const device::worker::SettingsState& state);
    void finishConnection();         // after the first settings read of a connection
    void reconnectFailed();          // a reconnection's connect did not end connected
    // Port list and reconnection (dialog_ports.cpp).
    void startPortWatch();
    void onPortsChanged();
    void startWaitingToReconnect();
    void stopWaitingToReconnect();
    void reconnect(const QString& portName);
    void onReconnectTimeout();
    // Settings files and history (dialog_settings_files.cpp).
    std::string filesText(int index) const;
    void showNotice(Notice::Kind kind, const std::string& text);
    // The device's settings as a read reported them; a read that missed any leaves them unknown.
    void noteDeviceRead(const device::ReadResult& read, const device::DeviceSettings& settings);
    void keepSettingsInHistory();  // before a Send or Save
    void abandonSaveToFile();      // the session ended before the save's read came back
    void applyLoaded(const device::DeviceSettings& loaded);  // the panel as a loaded file sets it
    void markPanel(const std::vector<PanelMark>& marks);     // and no other control marked
    void clearPanelMarks();
    // Helpers of the dialog layer (added here, private).
    QString uiString(int textIndex) const;   // entry of the current UiText row
    void assignStartupTexts();
    void fillConfigurationLists();
    void showPortSelectionError();
    void stopPollTimer();
    void checkHangUp(bool linkLost);         // ends the session when the link has hung up
    void showRoundTrip(double ms);           // the state text's tooltip while connected
    void finishSaveThenClose(CloseAfterSave how);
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
    std::unique_ptr<DialogLayer> m_layer;
    std::unique_ptr<device::SessionWorker> m_worker;
    bool m_connected = false;          // identified; the session runs until Disconnect, Exit or hang-up
    ConnectStage m_connectStage = ConnectStage::None;
    QString m_connectingItem;          // the port list's item being connected to
    int m_opsInFlight = 0;             // operations other than ticks queued and not yet landed
    int m_settingsReadsInFlight = 0;   // of those: the ones that end with a settings read
    bool m_tickInFlight = false;
    bool m_tickForCheck = false;       // the tick in flight asked for a running signal check's amplitudes
    bool m_timerEventDuringOperation = false;  // counted once the operation has landed
    unsigned long m_timerEventsDuringTicks = 0;
    CloseAfterSave m_closeAfterSave = CloseAfterSave::No;
    unsigned long m_sessionEpoch = 0;  // counts endSessionWork(): results of an earlier session are stale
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
    device::DeviceSettings m_deviceSettings{};   // the device's settings as last read from it
    bool m_deviceSettingsKnown = false;          // the last read reported every setting
    std::string m_unitFirmware;                  // the connected device's version reply, its bytes
    std::string m_fileSavePath;                  // a save to a file waiting for its read
    std::unique_ptr<Notice> m_notice;
    bool m_panelMarked = false;  // some field shows a loaded file's mark
};

}  // namespace ui
