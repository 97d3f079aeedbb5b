// The window's side of the session worker: the results as they come back, the operations in flight, and
// the configuration panel held while a settings read is on its way.
//
// Handlers queue an operation and return; the window stays live. Each result is applied by the handler's
// on... counterpart, in the order the operations ran. Meanwhile:
//  - the panel's inputs (and Send and Save) are held disabled from the moment an operation that ends in
//    a settings read is queued until that read has been applied, so that no edit is overwritten by the
//    read-back and nothing is sent that the user has not seen;
//  - the poll timer's events are not counted while an operation other than a tick is in flight
//    (OnTimer), so the pause after a send runs from the read-back on;
//  - a busy cursor shows that the window waits for the device.
// Disconnect, Exit and a lost line drop whatever the worker still does for the session (endSessionWork):
// its results are never applied.
#include <type_traits>
#include <utility>
#include <variant>

#include "ui/control_ids.h"
#include "ui/main_dialog.h"

namespace ui {

namespace {

// The inputs of the configuration panel, and the two buttons that send it.
std::vector<int> panelInputs() {
    std::vector<int> ids;
    for (int axis = 0; axis < device::AXIS_COUNT; ++axis) {
        for (int controlId : {id::ACTIVE_CHECK[axis], id::TYPE_COMBO[axis], id::PERIOD_EDIT[axis],
                              id::REVERSE_CHECK[axis], id::UNIT_COMBO[axis], id::ZERO_MODE_COMBO[axis],
                              id::OFFSET_EDIT[axis]}) {
            ids.push_back(controlId);
        }
    }
    for (int controlId : {id::DECIMALS_COMBO, id::SEND_SETTINGS, id::SAVE_SETTINGS}) ids.push_back(controlId);
    return ids;
}

}  // namespace

bool CPelimorvantConfigurationDlg::drainSessionResults() {
    std::vector<device::worker::Result> results;
    if (!m_worker->takeResults(results)) {
        return false;
    }
    const unsigned long epoch = m_sessionEpoch;
    for (const device::worker::Result& result : results) {
        // A result handler may end the session (a lost line): what follows belongs to it too.
        if (epoch != m_sessionEpoch) {
            break;
        }
        std::visit(
            [this](const auto& r) {
                using R = std::decay_t<decltype(r)>;
                if constexpr (std::is_same_v<R, device::worker::Opened>) {
                    onOpened();
                } else if constexpr (std::is_same_v<R, device::worker::Connected>) {
                    operationLanded();
                    onConnected(r);
                } else if constexpr (std::is_same_v<R, device::worker::Ticked>) {
                    onTicked(r);
                } else if constexpr (std::is_same_v<R, device::worker::ReadDone>) {
                    onRead(r);
                } else if constexpr (std::is_same_v<R, device::worker::Sent>) {
                    onSent(r);
                } else if constexpr (std::is_same_v<R, device::worker::Activated>) {
                    onActivated(r);
                } else if constexpr (std::is_same_v<R, device::worker::Zeroed>) {
                    onZeroed(r);
                } else {
                    static_assert(std::is_same_v<R, device::worker::Closed>);
                    onClosed();
                }
            },
            result);
    }
    return true;
}

void CPelimorvantConfigurationDlg::operationQueued() {
    if (m_opsInFlight++ == 0) {
        m_host.setBusy(true);
    }
}

void CPelimorvantConfigurationDlg::operationLanded() {
    if (m_opsInFlight == 0 || --m_opsInFlight > 0) {
        return;
    }
    m_host.setBusy(false);
    if (m_timerEventDuringOperation) {
        m_timerEventDuringOperation = false;
        OnTimer(id::POLL_TIMER_ID);
    }
}

void CPelimorvantConfigurationDlg::holdPanel(bool held) {
    static const std::vector<int> inputs = panelInputs();
    if (held) {
        for (int controlId : inputs) {
            if (hasFocusIn(controlId) && controls().isEnabled(controlId)) holdFocus(controlId);
        }
    }
    for (int controlId : inputs) controls().hold(controlId, held);
    if (!held) {
        returnHeldFocus();
    }
}

void CPelimorvantConfigurationDlg::endSessionWork() {
    m_worker->disconnect();
    forgetSessionWork();
}

void CPelimorvantConfigurationDlg::forgetSessionWork() {
    ++m_sessionEpoch;
    m_connected = false;
    m_connectStage = ConnectStage::None;
    m_reconnecting = false;
    m_opsInFlight = 0;
    m_settingsReadsInFlight = 0;
    m_sendsInFlight = 0;
    m_typedForSends.clear();
    m_tickInFlight = false;
    m_timerEventDuringOperation = false;
    holdPanel(false);
    controls().hold(id::PORT_LIST, false);
    m_host.setBusy(false);
}

void CPelimorvantConfigurationDlg::onClosed() {
    const CloseAfterSave how = std::exchange(m_closeAfterSave, CloseAfterSave::No);
    switch (how) {
        case CloseAfterSave::Accept:
            m_host.endDialog(true);
            break;
        case CloseAfterSave::Reject:
            m_host.endDialog(false);
            break;
        case CloseAfterSave::No:
            break;
    }
}

device::worker::SettingsState CPelimorvantConfigurationDlg::settingsState() const {
    return device::worker::SettingsState{m_state.settings, m_state.displayDecimals};
}

void CPelimorvantConfigurationDlg::takeSettingsState(const device::worker::SettingsState& state) {
    m_state.settings = state.settings;
    m_state.displayDecimals = state.displayDecimals;
}

}  // namespace ui
