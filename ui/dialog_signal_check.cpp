// The main window's side of the signal check: the menu item's window, and the amplitude boxes a check
// ticks for its axes while it runs.
#include "device/signal_check.h"
#include "ui/control_ids.h"
#include "ui/main_dialog.h"

namespace ui {

// A connection still in progress does not count: the stage must be back at None and the poll timer
// running. openSignalCheck and updateSignalCheckUnit both rely on this test.
bool CPelimorvantConfigurationDlg::signalCheckAvailable() const {
    return m_connected && m_connectStage == ConnectStage::None && pollTimerRunning();
}

void CPelimorvantConfigurationDlg::openSignalCheck() {
    if (!signalCheckAvailable()) {
        return;
    }
    // The window is requested once and its pointer kept, so later calls reuse it with the same two
    // callbacks.
    if (m_signalCheck == nullptr) {
        m_signalCheck = m_host.signalCheckWindow([this](unsigned mask) { onSignalCheckStarted(mask); },
                                                 [this](unsigned mask) { onSignalCheckStopped(mask); });
        if (m_signalCheck == nullptr) {
            return;  // a window without one
        }
    }
    // Refreshed on every opening, because a reused window may still hold the unit of an earlier
    // connection.
    updateSignalCheckUnit();
    m_signalCheck->bringToFront();
}

void CPelimorvantConfigurationDlg::updateSignalCheckUnit() {
    // Without a usable connection the window keeps the unit it was last given.
    if (m_signalCheck == nullptr || !signalCheckAvailable()) {
        return;
    }
    SignalCheckUnit unit;
    unit.checkableAxes = device::checkableAxes(m_state.settings);
    for (int axis = 0; axis < device::AXIS_COUNT; ++axis) {
        unit.dim[axis] = m_state.settings.dim[axis];
    }
    // The firmware text as the device sent it, byte for byte.
    unit.firmware = m_firmwareBytes;
    unit.decimals = m_state.displayDecimals;
    m_signalCheck->setUnit(unit);
}

// Bit i of the mask stands for axis i. With mask 5 and axis 0 already ticked, only axis 2 is
// ticked here and 4 is remembered, so the stop leaves axis 0 alone.
void CPelimorvantConfigurationDlg::onSignalCheckStarted(unsigned mask) {
    m_boxesTickedForCheck = 0;
    for (int index = 0; index < device::AXIS_COUNT; ++index) {
        const auto axis = static_cast<device::AxisIndex>(index);
        if ((mask & (1u << axis)) != 0 && !controls().isChecked(id::AMP_CHECK[axis])) {
            controls().setChecked(id::AMP_CHECK[axis], true);
            OnAmplitude(axis);
            m_boxesTickedForCheck |= 1u << axis;
        }
    }
}

void CPelimorvantConfigurationDlg::onSignalCheckStopped(unsigned mask) {
    for (int index = 0; index < device::AXIS_COUNT; ++index) {
        const auto axis = static_cast<device::AxisIndex>(index);
        // A box unticked during the check is skipped, so OnAmplitude does not run for it again.
        if ((mask & m_boxesTickedForCheck & (1u << axis)) != 0 && controls().isChecked(id::AMP_CHECK[axis])) {
            controls().setChecked(id::AMP_CHECK[axis], false);
            OnAmplitude(axis);
        }
    }
    m_boxesTickedForCheck = 0;
}

}  // namespace ui
