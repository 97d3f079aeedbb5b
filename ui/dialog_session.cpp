// The device session: the port list, connecting and identifying, Disconnect, Exit, and the end of a
// session whose line has hung up.
#include <cmath>
#include <cstdio>

#include "device/device_text.h"
#include "device/session.h"
#include "ui/control_ids.h"
#include "ui/control_map.h"
#include "ui/main_dialog.h"
#include "ui/panel_changes.h"
#include "ui/texts.h"

namespace ui {

namespace {

using device::AxisIndex;

constexpr AxisIndex AXES[device::AXIS_COUNT] = {device::AXIS_X, device::AXIS_Y, device::AXIS_Z};

// The port list item's text is taken as the original took it: into a buffer of 16 bytes.
constexpr int ITEM_TEXT_MAX_BYTES = 15;

// Enabled by a connection, in this order.
constexpr int CONNECTED_ENABLED[] = {
    id::SAVE_SETTINGS,  id::SEND_SETTINGS,   id::DISCONNECT,       id::ZERO_BUTTON[0],   id::ZERO_BUTTON[1],
    id::ZERO_BUTTON[2], id::POSITIONS_GROUP, id::AMPLITUDES_GROUP, id::FIRMWARE_TEXT,    id::POS_TEXT[0],
    id::POS_TEXT[1],    id::POS_TEXT[2],     id::POS_LABEL[0],     id::POS_LABEL[1],     id::POS_LABEL[2],
    id::CONFIG_GROUP,   id::ACTIVE_CHECK[0], id::ACTIVE_CHECK[1],  id::ACTIVE_CHECK[2],  id::GENERAL_GROUP,
    id::DECIMALS_LABEL, id::DECIMALS_COMBO,  id::POS_UNIT_TEXT[0], id::POS_UNIT_TEXT[1], id::POS_UNIT_TEXT[2],
    id::FIRMWARE_LABEL,
};

// Disabled by Disconnect, in this order: what a connection enables, and the amplitude rows.
constexpr int DISCONNECT_DISABLED[] = {
    id::SAVE_SETTINGS,    id::SEND_SETTINGS,    id::DISCONNECT,       id::ZERO_BUTTON[0],
    id::ZERO_BUTTON[1],   id::ZERO_BUTTON[2],   id::POSITIONS_GROUP,  id::FIRMWARE_TEXT,
    id::POS_TEXT[0],      id::POS_TEXT[1],      id::POS_TEXT[2],      id::POS_LABEL[0],
    id::POS_LABEL[1],     id::POS_LABEL[2],     id::CONFIG_GROUP,     id::ACTIVE_CHECK[0],
    id::ACTIVE_CHECK[1],  id::ACTIVE_CHECK[2],  id::GENERAL_GROUP,    id::DECIMALS_LABEL,
    id::DECIMALS_COMBO,   id::POS_UNIT_TEXT[0], id::POS_UNIT_TEXT[1], id::POS_UNIT_TEXT[2],
    id::AMPLITUDES_GROUP, id::AMP_LABEL[0],     id::AMP_LABEL[1],     id::AMP_LABEL[2],
    id::AMP_TEXT[0],      id::AMP_TEXT[1],      id::AMP_TEXT[2],      id::AMP_CHECK[0],
    id::AMP_CHECK[1],     id::AMP_CHECK[2],     id::FIRMWARE_LABEL,
};

}  // namespace

void CPelimorvantConfigurationDlg::OnSelectComPort() {
    if (m_connected || m_connectStage != ConnectStage::None) return;  // the list is held meanwhile
    if (m_closeAfterSave != CloseAfterSave::No)
        return;                                     // the window is closing
    if (!m_reconnecting) stopWaitingToReconnect();  // the user's choice ends the waiting
    m_comPortNumber = 0;
    const int selected = controls().comboSelection(id::PORT_LIST);
    const std::string itemText = selected >= 0 ? controls().comboItem(id::PORT_LIST, selected) : std::string();
    const std::string itemBytes = itemText.substr(0, ITEM_TEXT_MAX_BYTES);
    // No "COM" in the text, or no number of at least 1 after its first three characters.
    m_comPortNumber = device::portNumberFromItemText(itemBytes.c_str());
    if (m_comPortNumber < 1) {
        showPortSelectionError();
        return;
    }

    // A try of the reconnection keeps saying why the window waits until it has failed too.
    if (!m_reconnecting)
        controls().setToolTip(id::STATE_TEXT, {});
    m_shownRoundTripTenths = -1;
    showStateNow(TXT_CONNECTING);
    // A network port's open may take its bounds (seconds); Disconnect ends it at once, as Exit does.
    controls().enable(id::DISCONNECT, true);
    // The open attempts, the identification and the first settings read run on the worker; the list
    // takes no second choice meanwhile. onOpened, onConnected and onRead go on from here.
    m_connectStage = ConnectStage::Connecting;
    m_connectingItem = itemText;
    if (hasFocusIn(id::PORT_LIST)) holdFocus(id::PORT_LIST);  // until the list is enabled again
    controls().hold(id::PORT_LIST, true);
    operationQueued();
    m_worker->connect(m_comPortNumber);
}

void CPelimorvantConfigurationDlg::onOpened() {
    controls().setText(id::PORT_LIST, m_connectingItem);
    controls().enable(id::PORT_LIST, false);
    showStateNow(TXT_CONNECTED);
}

void CPelimorvantConfigurationDlg::onConnected(const device::worker::Connected& done) {
    const device::ConnectResult& connected = done.connect;
    controls().hold(id::PORT_LIST, false);
    if (!connected.opened) {
        m_connectStage = ConnectStage::None;
        // A try of the reconnection (a network port's server not back yet) keeps saying that the window
        // waits; the tooltip still says why this try failed.
        controls().setText(id::STATE_TEXT,
                           m_reconnecting
                               ? withArgument(PortText[m_uiLanguage][STATE_WAITING_FOR_PORT], m_connectedName)
                               : uiString(TXT_CONNECTION_ERROR));
        // The state text stays as it is; the tooltip says why, where the user points.
        std::vector<int> listed;
        for (const device::PortEntry& port : m_ports) listed.push_back(port.number);
        m_failedOpen.explain(id::STATE_TEXT, m_comPortNumber, connected.openFailure, m_uiLanguage, listed);
        endConnecting();
        reconnectFailed(controls().toolTip(id::STATE_TEXT));
        return;
    }
    if (connected.identity.replied) {
        // The reply as it came, every byte a character.
        controls().setText(id::FIRMWARE_TEXT, deviceText(connected.identity.text));
        m_firmwareBytes = connected.identity.text;
    }
    if (!connected.connected()) {
        // The session has closed the port again.
        m_connectStage = ConnectStage::None;
        controls().setText(id::STATE_TEXT, uiString(TXT_DEVICE_NOT_FOUND));
        controls().enable(id::PORT_LIST, true);
        endConnecting();
        reconnectFailed(uiString(TXT_DEVICE_NOT_FOUND));
        return;
    }

    m_connected = true;
    m_disconnectedByUser = false;
    m_connectedName = m_connectingItem;
    m_connectedIdentity.clear();
    for (const device::PortEntry& port : m_ports) {
        if (port.number == m_comPortNumber) m_connectedIdentity = port.identity;
    }
    stopPolling();
    // Its ticks count only once the settings read has landed (OnTimer), as they did when the read held
    // this thread.
    m_host.startPollTimer(device::POLL_PERIOD_MS);
    m_pollTimerRunning = true;
    m_connectStage = ConnectStage::Reading;
    ReadSettingsFromDevice(true);
}

// A connection attempt that did not end connected: Disconnect, live while it ran, stays live only while
// the window waits to reconnect.
void CPelimorvantConfigurationDlg::endConnecting() {
    const bool keep = waitingToReconnect();
    if (!keep && hasFocusIn(id::DISCONNECT))
        holdFocus(id::PORT_LIST);
    controls().enable(id::DISCONNECT, keep);
    returnHeldFocus();
}

// The rest of the connection, once its settings read has landed and been applied.
void CPelimorvantConfigurationDlg::finishConnection() {
    m_connectStage = ConnectStage::None;
    // Axes Y and Z not in use show no values of their own; X is always shown.
    for (AxisIndex axis : {device::AXIS_Y, device::AXIS_Z}) {
        if (m_state.settings.active[axis] == 0) clearAxisControls(axis);
    }
    for (int controlId : CONNECTED_ENABLED) {
        controls().enable(controlId, true);
    }
    char zeroPercent[device::POSITION_TEXT_SIZE];
    device::formatAmplitude(zeroPercent, 0);
    for (AxisIndex axis : AXES) {
        controls().setChecked(id::AMP_CHECK[axis], false);
        controls().setText(id::AMP_TEXT[axis], zeroPercent);
    }
    updateSignalCheckUnit();
    if (m_reconnecting) {
        m_reconnecting = false;
        stopWaitingToReconnect();
        controls().setText(id::STATE_TEXT, PortText[m_uiLanguage][STATE_RECONNECTED]);
    }
}

void CPelimorvantConfigurationDlg::showPortSelectionError() {
    m_host.showError(uiString(TXT_ERROR), uiString(TXT_PORT_SELECTION_ERROR));
}

std::string CPelimorvantConfigurationDlg::deviceText(const char* bytes) {
    return device::windows1252ToUtf8(bytes);
}

// Painted at once: the text says what the window is waiting for, and the wait may begin before the
// next paint.
void CPelimorvantConfigurationDlg::showStateNow(int textIndex) {
    controls().setText(id::STATE_TEXT, uiString(textIndex));
    controls().repaint(id::STATE_TEXT);
}

void CPelimorvantConfigurationDlg::OnDisconnect() {
    if (m_signalCheck != nullptr) {
        m_signalCheck->connectionEnded();  // restores the amplitude boxes a running check ticked
    }
    // Every control but Exit and the port list is disabled below; a keyboard user goes on from the list.
    const int focused = m_host.focusedControl();
    const bool held = focused == DialogHost::WINDOW_ITSELF && m_focusReturnsTo != 0;
    const bool onControlToDisable = focused > 0 && focused != id::EXIT && focused != id::PORT_LIST;
    m_focusReturnsTo = 0;
    if (held || onControlToDisable) holdFocus(id::PORT_LIST);
    stopWaitingToReconnect();
    m_disconnectedByUser = true;
    stopPolling();
    abandonSaveToFile();
    m_deviceSettingsKnown = false;
    clearPanelMarks();
    // Whatever the worker is doing for this session is dropped, a wait for a reply ends at once, and the
    // port closes behind it; nothing here waits for that.
    endSessionWork();
    EnumerateComPorts();  // the list stood still while connected
    controls().setText(id::STATE_TEXT, uiString(TXT_DISCONNECTED));
    controls().setToolTip(id::STATE_TEXT, {});
    m_shownRoundTripTenths = -1;
    controls().setText(id::PORT_LIST, uiString(TXT_SELECT_PORT));
    controls().enable(id::PORT_LIST, true);
    for (AxisIndex axis : AXES) {
        ApplyAxisActiveState(axis, false);
    }
    for (int controlId : DISCONNECT_DISABLED) {
        controls().enable(controlId, false);
    }
    for (AxisIndex axis : AXES) {
        controls().setBarPosition(id::AMP_BAR[axis], 0);
        controls().enable(id::AMP_BAR[axis], false);
    }
    returnHeldFocus();
    repaintNow();
}

void CPelimorvantConfigurationDlg::OnExit() {
    requestClose(true);
}

// Esc and the close box end the window without Exit's steps (the session ends with the window), unless a
// Send or Save is to be finished first.
void CPelimorvantConfigurationDlg::OnCancel() {
    requestClose(false);
}

// Every way of closing comes here. Nothing the user asked for or typed is lost on the way: changes the
// device does not hold are thrown away only once the user says so, and a Send or Save the user asked
// for is carried out whole before the window ends.
void CPelimorvantConfigurationDlg::requestClose(bool accepted) {
    if (m_questionOpen)
        return;
    if (m_closeAfterSave != CloseAfterSave::No) {
        askCloseAnyway();
        return;
    }
    // Changes on their way to the device are not discarded by closing: the Send carries them whole.
    if (m_sendsInFlight == 0 && unsentChanges()) {
        m_questionOpen = true;
        m_host.ask({uiString(TXT_TITLE), CloseText[m_uiLanguage][CLOSE_DISCARD_QUESTION],
                    CloseText[m_uiLanguage][CLOSE_DISCARD], CloseText[m_uiLanguage][CLOSE_CANCEL]},
                   [this, accepted](bool discard) {
                       m_questionOpen = false;
                       if (discard)
                           closeWindow(accepted);
                   });
        return;
    }
    closeWindow(accepted);
}

bool CPelimorvantConfigurationDlg::unsentChanges() const {
    // Only a connected panel whose first read has landed holds anything of the user's that a Send could
    // take to the device: a new connection's read replaces whatever a disconnected panel shows.
    return m_connected && m_connectStage == ConnectStage::None &&
           panelHoldsUnsentChanges(m_state.settings, sendInput(), m_deviceSettings);
}

void CPelimorvantConfigurationDlg::closeWindow(bool accepted) {
    // The cancel path takes Exit's steps only to finish a Send the user asked for.
    if (accepted || m_sendsInFlight > 0) {
        stopPolling();
        stopWaitingToReconnect();
        // Whatever else the worker is doing for this session is dropped, and a wait for a reply ends at
        // once; a Send or Save queued or under way is carried out whole, and the port closes behind it.
        const device::SessionWorker::Finishing finishing = m_worker->disconnectAfterSends();
        forgetSessionWork();
        if (finishing != device::SessionWorker::Finishing::Nothing) {
            finishSendThenClose(accepted ? CloseAfterSave::Accept : CloseAfterSave::Reject, finishing);
            return;
        }
    }
    m_host.endDialog(accepted);
}

// Closed again while a Send or Save is being finished: the user may end the window at once, cutting it
// short (a store the device has begun is still let finish by the worker before the process ends).
void CPelimorvantConfigurationDlg::askCloseAnyway() {
    m_questionOpen = true;
    m_host.ask({uiString(TXT_TITLE), CloseText[m_uiLanguage][CLOSE_ANYWAY_QUESTION],
                CloseText[m_uiLanguage][CLOSE_ANYWAY], CloseText[m_uiLanguage][CLOSE_KEEP_WAITING]},
               [this](bool closeNow) {
                   m_questionOpen = false;
                   if (!closeNow || m_closeAfterSave == CloseAfterSave::No)
                       return;  // kept waiting, or the window has ended meanwhile
                   const bool accepted = m_closeAfterSave == CloseAfterSave::Accept;
                   m_closeAfterSave = CloseAfterSave::No;
                   m_worker->disconnect();
                   m_host.setBusy(false);
                   m_host.endDialog(accepted);
               });
}

void CPelimorvantConfigurationDlg::finishSendThenClose(CloseAfterSave how,
                                                       device::SessionWorker::Finishing finishing) {
    m_closeAfterSave = how;
    for (const ControlSpec& spec : controlMap()) controls().enable(spec.id, false);
    controls().enable(id::STATE_TEXT, true);
    controls().setText(id::STATE_TEXT, finishing == device::SessionWorker::Finishing::Save
                                           ? FinishingSaveText[m_uiLanguage]
                                           : CloseText[m_uiLanguage][CLOSE_FINISHING_SEND]);
    m_host.setBusy(true);
}

void CPelimorvantConfigurationDlg::stopPolling() {
    if (m_pollTimerRunning) {
        m_host.stopPollTimer();
        m_pollTimerRunning = false;
    }
}

void CPelimorvantConfigurationDlg::checkHangUp(bool linkLost) {
    // Only a line that is gone ends the session; a device that merely stays silent does not.
    if (linkLost && m_connected) {
        onConnectionLost();
    }
}

void CPelimorvantConfigurationDlg::showRoundTrip(double ms) {
    if (ms < 0 || !m_connected) {
        return;
    }
    // Only a change is written: the tick calls this ten times a second.
    const long tenths = std::lround(ms * 10.0);
    if (tenths == m_shownRoundTripTenths) {
        return;
    }
    m_shownRoundTripTenths = tenths;
    char shown[32];
    std::snprintf(shown, sizeof shown, "%ld.%ld", tenths / 10, tenths % 10);
    controls().setToolTip(id::STATE_TEXT, withArgument(RoundTripText[m_uiLanguage], shown));
}

void CPelimorvantConfigurationDlg::onConnectionLost() {
    // The session ends exactly as Disconnect ends it, so the port can be chosen again; the state text
    // says why, instead of leaving frozen positions under "Connected!".
    OnDisconnect();
    controls().setText(id::STATE_TEXT, ConnectionLostText[m_uiLanguage]);
    startWaitingToReconnect();
}

}  // namespace ui
