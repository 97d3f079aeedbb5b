// The device session: the port list, connecting and identifying, Disconnect, Exit, and the end of a
// session whose line has hung up.
#include <QByteArray>
#include <QMessageBox>
#include <cmath>

#include "device/device_text.h"
#include "device/session.h"
#include "ui/open_failure_tip.h"
#include "ui/control_ids.h"
#include "ui/main_dialog.h"
#include "ui/signal_check_dialog.h"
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
    if (!m_reconnecting) stopWaitingToReconnect();  // the user's choice ends the waiting
    m_comPortNumber = 0;
    const int selected = controls().comboSelection(id::PORT_LIST);
    const QString itemText = selected >= 0 ? controls().comboItem(id::PORT_LIST, selected) : QString();
    const QByteArray itemBytes = itemText.toUtf8().left(ITEM_TEXT_MAX_BYTES);
    // No "COM" in the text, or no number of at least 1 after its first three characters.
    m_comPortNumber = device::portNumberFromItemText(itemBytes.constData());
    if (m_comPortNumber < 1) {
        showPortSelectionError();
        return;
    }

    controls().widget(id::STATE_TEXT)->setToolTip(QString());
    m_shownRoundTripTenths = -1;
    showStateNow(TXT_CONNECTING);
    const device::ConnectResult connected = m_session.connect(m_comPortNumber, [this, &itemText] {
        controls().setText(id::PORT_LIST, itemText);
        if (hasFocusIn(id::PORT_LIST)) holdFocus(id::PORT_LIST);  // until the list is enabled again
        controls().enable(id::PORT_LIST, false);
        showStateNow(TXT_CONNECTED);
    });
    if (!connected.opened) {
        controls().setText(id::STATE_TEXT, uiString(TXT_CONNECTION_ERROR));
        // The state text stays as it is; the tooltip says why, where the user points.
        explainFailedOpen(controls().widget(id::STATE_TEXT), m_comPortNumber, connected.openFailure,
                          m_uiLanguage);
        return;
    }
    if (connected.identity.replied) {
        // The reply as it came, every byte a character.
        controls().setText(id::FIRMWARE_TEXT, deviceText(connected.identity.text));
    }
    if (!connected.connected()) {
        // The session has closed the port again.
        controls().setText(id::STATE_TEXT, uiString(TXT_DEVICE_NOT_FOUND));
        controls().enable(id::PORT_LIST, true);
        returnHeldFocus();
        return;
    }

    m_disconnectedByUser = false;
    m_connectedName = itemText;
    m_connectedIdentity.clear();
    for (const device::PortEntry& port : m_ports) {
        if (port.number == m_comPortNumber) m_connectedIdentity = port.identity;
    }
    stopPollTimer();
    // The first tick can only come after this handler has returned: the timer is an event of this thread.
    m_pollTimerId = startTimer(device::POLL_PERIOD_MS);
    ReadSettingsFromDevice(true);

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
        controls().setText(id::AMP_TEXT[axis], QString::fromLatin1(zeroPercent));
    }
    showRoundTrip();
    updateSignalCheckUnit();
    checkHangUp();
}

void CPelimorvantConfigurationDlg::showPortSelectionError() {
    QMessageBox box(QMessageBox::Critical, uiString(TXT_ERROR), uiString(TXT_PORT_SELECTION_ERROR),
                    QMessageBox::Ok, this);
    box.exec();
}

QString CPelimorvantConfigurationDlg::deviceText(const char* bytes) {
    return QString::fromStdString(device::windows1252ToUtf8(bytes));
}

// The connection blocks this thread (opening, identifying, reading the settings): no event is
// processed until it is over, so a text that is only set would be seen no earlier than the result.
void CPelimorvantConfigurationDlg::showStateNow(int textIndex) {
    controls().setText(id::STATE_TEXT, uiString(textIndex));
    controls().widget(id::STATE_TEXT)->repaint();
}

void CPelimorvantConfigurationDlg::OnDisconnect() {
    if (m_signalCheck != nullptr) {
        m_signalCheck->connectionEnded();  // restores the amplitude boxes a running check ticked
    }
    // Every control but Exit and the port list is disabled below; a keyboard user goes on from the list.
    QWidget* focused = focusWidget();
    const bool held = focused == this && m_focusReturnsTo != 0;
    const bool onControlToDisable =
        focused != nullptr && focused != this && !hasFocusIn(id::EXIT) && !hasFocusIn(id::PORT_LIST);
    m_focusReturnsTo = 0;
    if (held || onControlToDisable) holdFocus(id::PORT_LIST);
    stopWaitingToReconnect();
    m_disconnectedByUser = true;
    stopPollTimer();
    m_session.disconnect();
    EnumerateComPorts();  // the list stood still while connected
    controls().setText(id::STATE_TEXT, uiString(TXT_DISCONNECTED));
    controls().widget(id::STATE_TEXT)->setToolTip(QString());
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
    stopPollTimer();
    m_session.disconnect();
    accept();
}

bool CPelimorvantConfigurationDlg::pollTimerRunning() const {
    return m_pollTimerId != 0;
}

void CPelimorvantConfigurationDlg::stopPollTimer() {
    if (m_pollTimerId != 0) {
        killTimer(m_pollTimerId);
        m_pollTimerId = 0;
    }
}

void CPelimorvantConfigurationDlg::checkHangUp() {
    // Only a line that is gone ends the session; a device that merely stays silent does not.
    if (m_session.linkLost()) {
        onConnectionLost();
    }
}

void CPelimorvantConfigurationDlg::showRoundTrip() {
    const double ms = m_session.roundTripMs();
    if (ms < 0) {
        return;
    }
    // Only a change is written: the tick calls this ten times a second.
    const long tenths = std::lround(ms * 10.0);
    if (tenths == m_shownRoundTripTenths) {
        return;
    }
    m_shownRoundTripTenths = tenths;
    controls().widget(id::STATE_TEXT)
        ->setToolTip(QString::fromUtf8(RoundTripText[m_uiLanguage])
                         .arg(QString::number(static_cast<double>(tenths) / 10.0, 'f', 1)));
}

void CPelimorvantConfigurationDlg::onConnectionLost() {
    // The session ends exactly as Disconnect ends it, so the port can be chosen again; the state text
    // says why, instead of leaving frozen positions under "Connected!".
    OnDisconnect();
    controls().setText(id::STATE_TEXT, QString::fromUtf8(ConnectionLostText[m_uiLanguage]));
    startWaitingToReconnect();
}

}  // namespace ui
