#pragma once
// The main window's handlers, free of any window toolkit: every control is reached by its ID through
// controls() (control_layer.h), and the window around them through the dialog host (dialog_host.h).
// Each toolkit's window derives from this class and is its host: Qt Widgets on Linux (ui/qt_window.h),
// Win32 on Windows (ui/win32/win32_window.h). Handlers carry the names the rest of the code and the tests
// use; per-axis handlers exist once with an AxisIndex and as X/Y/Z entry points. Texts are UTF-8.
//
// The window's thread never waits on the port: the device session runs on a worker thread
// (device::SessionWorker). Handlers queue operations there and return; the results come back as values
// and are applied by the on... handlers of dialog_worker.cpp, in the order the operations ran.
//
// Source files: main_dialog.cpp (construction, initialisation, keyboard focus),
// dialog_session.cpp (connect, identify, disconnect, exit, hang-up),
// dialog_worker.cpp (the worker's results, the operations in flight, the panel held meanwhile),
// dialog_ports.cpp (the port list that follows the plug, reconnection after a hang-up),
// dialog_live.cpp (timer tick, live display, amplitude boxes, zeroing),
// dialog_settings.cpp (settings read/send into controls, panel handlers, axis in-use state),
// dialog_signal_check.cpp (the signal check's window and the amplitude boxes it ticks),
// dialog_settings_files.cpp (settings files, the marks of a loaded file, the history of the unit's settings).
#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "device/display.h"
#include "device/port_list.h"
#include "device/session.h"
#include "device/session_worker.h"
#include "device/settings.h"
#include "device/settings_history.h"
#include "ui/control_layer.h"
#include "ui/dialog_host.h"
#include "ui/open_failure_tip.h"

namespace serial {
class SerialPort;
}

namespace ui {

struct PanelMark;

class CPelimorvantConfigurationDlg {
  public:
    // The link and the device state live for the whole process; tests pass their own. The window talks
    // to the device only through its session worker over them. `host` is the window around the
    // handlers (a base of the most derived class; nothing of it is used before OnInitDialog).
    CPelimorvantConfigurationDlg(DialogHost& host, serial::SerialPort& link, device::DeviceState& state);
    virtual ~CPelimorvantConfigurationDlg();
    CPelimorvantConfigurationDlg(const CPelimorvantConfigurationDlg&) = delete;
    CPelimorvantConfigurationDlg& operator=(const CPelimorvantConfigurationDlg&) = delete;

    // --- Controls by ID -----------------------------------------------------------------------------
    ControlLayer& controls() { return m_host.controls(); }
    const ControlLayer& controls() const { return m_host.controls(); }
    void repaintNow() { m_host.repaintNow(); }

    // --- Start-up -------------------------------------------------------------------------------
    // Whoever runs the window calls this once, after construction and before showing it (the program's
    // main does, as the dialog framework would).
    void OnInitDialog();
    int uiLanguage() const { return m_uiLanguage; }

    // --- The session worker ------------------------------------------------------------------------
    // Applies the results that have arrived (the worker's wake-up calls this on the window's thread;
    // tests and benchmarks may call it directly). False when there were none.
    bool drainSessionResults();
    device::SessionWorker& sessionWorker() { return *m_worker; }
    // An operation other than a polling tick is queued or running (connect, read, send, save,
    // activation, zeroing).
    bool operationInFlight() const { return m_opsInFlight > 0; }
    bool tickInFlight() const { return m_tickInFlight; }
    // Timer events that came while a tick was still running (counted, no second tick started).
    unsigned long timerEventsDuringTicks() const { return m_timerEventsDuringTicks; }
    // Exit (or Esc, or the close box) came while a Send or Save was queued or under way: it is carried out
    // whole, and the window closes once it is done (or its bounds have passed, or the line is lost).
    bool closingAfterSave() const { return m_closeAfterSave != CloseAfterSave::No; }
    // The panel holds changes the device does not (typed, chosen or loaded): closing asks first.
    bool unsentChanges() const;
    // A question of the window's is open (closing asks before it throws changes away).
    bool questionOpen() const { return m_questionOpen; }

    // --- Session ------------------------------------------------------------------------------------
    void EnumerateComPorts();  // the list as the ports are now; also whenever they change (dialog_ports.cpp)
    void OnSelectComPort();
    void OnDisconnect();
    // Exit, Enter on the default button Exit; Esc and the window's close box (the dialog's cancel path).
    // Either asks first when the panel holds changes the device does not; either carries out a Send or
    // Save the user asked for before the window ends; asked again meanwhile, either offers to close at
    // once.
    void OnExit();
    void OnCancel();
    bool pollTimerRunning() const { return m_pollTimerRunning; }
    // After "Connection lost!": waiting for the same adapter (or COMn entry) to come back, to connect
    // to it by itself. Ends with that connection, a Disconnect, a choice of the user, or after
    // RECONNECT_WAIT_MS.
    bool waitingToReconnect() const { return !m_reconnectIdentity.empty(); }
    static constexpr int RECONNECT_WAIT_MS = 5 * 60 * 1000;
    // A port that came back but did not open or answer is tried again after this long: an adapter's
    // node may still be being set up, and a board that resets when opened needs a moment to start. A
    // network port is tried with the growing pauses of device::networkRetryMs.
    static constexpr int RECONNECT_RETRY_MS = 1000;
    // While waiting, the lost port is looked for this often besides when the watcher says the ports
    // changed: not every port's coming and going is told (virtual and redirected COM ports, Wine).
    static constexpr int LOST_PORT_LOOK_MS = 1000;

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

    // --- Signal check (dialog_signal_check.cpp) ------------------------------------------------------
    // Offered while connected: opens (or raises) the signal check window for the connected unit.
    bool signalCheckAvailable() const;
    void openSignalCheck();
    SignalCheckView* signalCheck() const { return m_signalCheck; }

    // --- Settings files and history (dialog_settings_files.cpp) ---------------------------------------
    // Offered while connected, once the connection's first read has landed.
    bool settingsFilesAvailable() const;
    // The context menu's entries: a file chooser (or the history window), then the operation below.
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
    // The context menu's settings-file entries in menu order: the text (SettingsFilesText), the
    // command number of a window whose menus carry one, whether it is offered now, and its handler.
    struct SettingsMenuEntry {
        int text;
        int command;
        bool enabled;
        void (CPelimorvantConfigurationDlg::*choose)();
    };
    std::array<SettingsMenuEntry, 3> settingsMenuEntries() const;
    // What the history the window keeps follows: the port's adapter identity with the firmware text.
    device::HistoryUnit historyUnit() const;

  protected:
    // The handlers on the controls; the host calls this once its control layer exists.
    void connectHandlers();
    // Ends the threads that post to the host (the session worker, the port watcher); the host calls
    // this first in its destructor, while everything of it that they reach still exists.
    void stopThreads();
    DialogHost& host() { return m_host; }

  private:
    enum class ConnectStage { None, Connecting, Reading };
    enum class CloseAfterSave { No, Accept, Reject };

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
    void forgetSessionWork();        // the window's side of that, once the worker has been told
    device::worker::SettingsState settingsState() const;
    void takeSettingsState(const device::worker::SettingsState& state);
    void finishConnection();         // after the first settings read of a connection
    void endConnecting();            // a connection attempt that did not end connected
    // A reconnection's try did not end connected (`why`: what the tooltip says of it; empty keeps what
    // it said): the next try is timed.
    void reconnectFailed(const std::string& why);
    // Port list and reconnection (dialog_ports.cpp).
    void startPortWatch();
    void onPortsChanged();
    void startWaitingToReconnect();
    void stopWaitingToReconnect();
    void reconnect(const std::string& portName);
    void onReconnectTimeout();
    void lookForLostPortLater();
    // Settings files and history (dialog_settings_files.cpp).
    std::string filesText(int index) const;
    FileChoice fileChoice(int menuEntry) const;
    void showNotice(NoticeKind kind, const std::string& text);
    // The device's settings as a read reported them; a read that missed any leaves them unknown.
    void noteDeviceRead(const device::ReadResult& read, const device::DeviceSettings& settings);
    std::string keepSettingsInHistory();  // before a Send or Save; the warning shown, if any
    // Where the device stands in the port's history: at the connection, then what each Send, Save and
    // axis switched on left on it, as the outcome of the history's step.
    void followHistoryAtConnection();
    void noteSendInHistory(bool readBack, bool saved);
    void noteActivationInHistory();
    bool notedInHistory(const std::string& entry, bool saved);
    // Before a Send or Save of a history entry loaded into the panel: false when the device does not
    // follow on the entry and the user chose not to send it.
    bool entrySendConfirmed();
    void abandonSaveToFile();      // the session ended before the save's read came back
    void applyLoaded(const device::DeviceSettings& loaded);  // the panel as a loaded file sets it
    void markPanel(const std::vector<PanelMark>& marks);     // and no other control marked
    void clearPanelMarks();
    // Helpers of the dialog layer.
    std::string uiString(int textIndex) const;  // entry of the current UiText row
    void assignStartupTexts();
    void nameControls();  // what a screen reader says of them, in the interface's language
    void fillConfigurationLists();
    void showPortSelectionError();
    void stopPolling();                      // the poll timer, when it runs
    void checkHangUp(bool linkLost);         // ends the session when the link has hung up
    void showRoundTrip(double ms);           // the state text's tooltip while connected
    // Closing (dialog_session.cpp): Exit's and the cancel path's common road.
    void requestClose(bool accepted);
    void closeWindow(bool accepted);
    void askCloseAnyway();
    void finishSendThenClose(CloseAfterSave how, device::SessionWorker::Finishing finishing);
    unsigned amplitudeMask() const;          // bit i: amplitude box of axis i ticked
    void clearAxisControls(device::AxisIndex axis);  // empties the edit parts of an axis not in use
    static std::string deviceText(const char* bytes);  // a text of the device (Windows-1252) as shown
    void showStateNow(int textIndex);                  // the state text, painted before the wait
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

    DialogHost& m_host;
    device::DeviceState& m_state;
    std::unique_ptr<device::SessionWorker> m_worker;
    bool m_pollTimerRunning = false;
    int m_uiLanguage = 0;
    int m_comPortNumber = 0;
    bool m_disconnectedByUser = false;
    int m_lastShownErrorCode = 100;
    long m_shownRoundTripTenths = -1;  // the round trip in the tooltip, in 0.1 ms; -1: none shown
    int m_focusReturnsTo = 0;  // while the window holds the focus: the control it goes back to; 0: none
    SignalCheckView* m_signalCheck = nullptr;  // the host's, made on first use
    std::string m_firmwareBytes;               // the version reply shown, as the device sent it
    FailedOpenExplainer m_failedOpen;
    std::vector<device::PortEntry> m_ports;      // as the list shows them
    std::unique_ptr<device::PortWatcher> m_portWatcher;
    std::string m_connectedIdentity;   // of the port connected to last
    std::string m_connectedName;       // its COMn
    std::string m_reconnectIdentity;   // while waiting to reconnect: the port's identity; else empty
    bool m_reconnectSawItGone = false; // the port has been seen gone since the link was lost
    bool m_reconnecting = false;       // OnSelectComPort runs for a reconnection, not for the user
    bool m_reconnectNetwork = false;   // the port waited for is a network port: its tries are timed
    int m_reconnectTries = 0;          // tries of a network port timed since the link was lost
    std::string m_reconnectReason;     // why the window waits, for the state text's tooltip
    std::unique_ptr<OneShotTimer> m_reconnectTimer;
    std::unique_ptr<OneShotTimer> m_reconnectRetryTimer;
    std::unique_ptr<OneShotTimer> m_lostPortTimer;  // looks for the lost port while waiting for it
    unsigned m_boxesTickedForCheck = 0;          // boxes the running check ticked, to untick after

    bool m_connected = false;          // identified; the session runs until Disconnect, Exit or hang-up
    ConnectStage m_connectStage = ConnectStage::None;
    std::string m_connectingItem;      // the port list's item being connected to
    int m_opsInFlight = 0;             // operations other than ticks queued and not yet landed
    int m_settingsReadsInFlight = 0;   // of those: the ones that end with a settings read
    bool m_tickInFlight = false;
    bool m_tickForCheck = false;       // the tick in flight asked for a running signal check's amplitudes
    bool m_timerEventDuringOperation = false;  // counted once the operation has landed
    unsigned long m_timerEventsDuringTicks = 0;
    CloseAfterSave m_closeAfterSave = CloseAfterSave::No;
    int m_sendsInFlight = 0;  // Sends and Saves queued and not yet landed
    bool m_questionOpen = false;
    unsigned long m_sessionEpoch = 0;  // counts endSessionWork(): results of an earlier session are stale
    device::DeviceSettings m_deviceSettings{};  // the device's settings as last read from it
    bool m_deviceSettingsKnown = false;         // the last read reported every setting
    std::string m_fileSavePath;                 // a save to a file waiting for its read
    bool m_panelMarked = false;                 // some field shows a loaded file's mark
    std::string m_keptEntry;                    // the history entry kept before the Send or Save in flight
    // The newest entry of the port's history while the device is where the history's steps left it: what
    // the window changes on the device then is noted as that step's outcome. Empty otherwise.
    std::string m_followedEntry;
    std::string m_loadedEntry;  // an entry of the port's history loaded into the panel, not yet sent
    // Each send in flight: the fields as it took them, and the warning shown when what the device held
    // before could not be kept in its history (a notice of the send's own result must not hide it).
    struct SendInFlight {
        device::SendInput typed;
        std::string notKeptWarning;
    };
    std::deque<SendInFlight> m_typedForSends;
};

}  // namespace ui
