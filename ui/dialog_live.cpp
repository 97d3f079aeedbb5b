// The live display: the poll timer's tick, positions, lamps, amplitudes, the device's error state, the
// amplitude boxes and the zero buttons.
#include "ui/control_ids.h"
#include "ui/main_dialog.h"
#include "ui/spoken_names.h"

namespace ui {

namespace {

using device::AxisIndex;

constexpr AxisIndex AXES[device::AXIS_COUNT] = {device::AXIS_X, device::AXIS_Y, device::AXIS_Z};

}  // namespace

unsigned CPelimorvantConfigurationDlg::amplitudeMask() const {
    unsigned mask = 0;
    for (AxisIndex axis : AXES) {
        if (controls().isChecked(id::AMP_CHECK[axis])) {
            mask |= 1u << axis;
        }
    }
    return mask;
}

// A timer event counts toward the pause, or asks the worker for a tick. Events that come while another
// operation is on its way are not counted: the pause runs from its end, as it did when the operation
// held this thread (and one such event counts when it lands, as the one event the timer then kept
// pending did). An event that comes while a tick is still on its way is counted and starts no second
// tick, so that a slow link never builds a backlog of ticks.
void CPelimorvantConfigurationDlg::OnTimer(int timerId) {
    if (timerId != id::POLL_TIMER_ID || !m_pollTimerRunning) {
        return;  // another timer, or one already destroyed with its last event still queued
    }
    if (m_opsInFlight > 0) {
        m_timerEventDuringOperation = true;
        return;
    }
    if (m_state.pollPauseTicks > 0) {
        --m_state.pollPauseTicks;
        if (m_state.pollPauseTicks == 0) {
            controls().enable(id::SAVE_SETTINGS, true);
            controls().enable(id::SEND_SETTINGS, true);
            returnHeldFocus();
        }
        return;
    }
    if (m_tickInFlight) {
        ++m_timerEventsDuringTicks;
        return;
    }
    const unsigned mask = amplitudeMask();
    // A running signal check needs the amplitudes of its axes whatever the user does with the boxes.
    const unsigned checkMask = m_signalCheck != nullptr ? m_signalCheck->recordingMask() : 0u;
    m_tickInFlight = true;
    m_tickForCheck = checkMask != 0;
    m_worker->tick(mask | checkMask, m_state.deviceErrorCode);
}

void CPelimorvantConfigurationDlg::onTicked(const device::worker::Ticked& done) {
    m_tickInFlight = false;
    const device::TickResult& tick = done.tick.result;
    m_state.deviceErrorCode = done.deviceErrorCode;
    if (tick.polled) {
        if (tick.positionsReplied) {
            ShowPositions(tick.sample.position);
        }
        ShowReferenceLamps(tick.lampOn);
        if (tick.amplitudesQueried) {
            // The boxes ticked when the tick was asked for and still ticked now: a box unticked
            // meanwhile has cleared its display, and keeps it clear.
            const unsigned shown = done.amplitudeMask & amplitudeMask();
            for (AxisIndex axis : AXES) {
                if ((shown & (1u << axis)) != 0) {
                    ShowAmplitude(axis, tick.sample.amplitude[axis]);
                }
            }
            repaintNow();
        }
        if (tick.errorReplied) {
            ShowDeviceError(m_state.deviceErrorCode);
        }
        showRoundTrip(done.roundTripMs);
        if (m_tickForCheck && m_signalCheck != nullptr && m_signalCheck->recordingMask() != 0) {
            m_signalCheck->addTick(tick);
        }
    }
    checkHangUp(done.tick.linkLost);
}
void CPelimorvantConfigurationDlg::ShowPositions(const float position[device::AXIS_COUNT]) {
    char text[device::POSITION_TEXT_SIZE];
    for (AxisIndex axis : AXES) {
        device::formatPosition(text, position[axis], m_state.displayDecimals);
        controls().setText(id::POS_TEXT[axis], text);
    }
}

void CPelimorvantConfigurationDlg::ShowReferenceLamps(const bool on[device::AXIS_COUNT]) {
    for (AxisIndex axis : AXES) {
        controls().setLamp(id::LAMP[axis], on[axis]);
        controls().setAccessibleName(id::LAMP[axis], referenceLampName(axis, on[axis], m_uiLanguage));
    }
}

void CPelimorvantConfigurationDlg::ShowAmplitude(AxisIndex axis, int percent) {
    const int value = device::clampAmplitude(percent);
    char text[device::POSITION_TEXT_SIZE];
    device::formatAmplitude(text, value);
    controls().setText(id::AMP_TEXT[axis], text);
    controls().setBarPosition(id::AMP_BAR[axis], value);
    controls().setBarColour(id::AMP_BAR[axis], device::amplitudeColour(value));
}

void CPelimorvantConfigurationDlg::ShowDeviceError(int code) {
    if (code == m_lastShownErrorCode) {
        return;
    }
    char text[32];
    device::formatDeviceError(text, code);
    controls().setText(id::STATE_TEXT, text);
    m_lastShownErrorCode = code;
}

void CPelimorvantConfigurationDlg::ClearAmplitudeDisplay(AxisIndex axis) {
    controls().enable(id::AMP_LABEL[axis], false);
    controls().enable(id::AMP_TEXT[axis], false);
    controls().enable(id::AMP_BAR[axis], false);
    char text[device::POSITION_TEXT_SIZE];
    device::formatAmplitude(text, 0);
    controls().setText(id::AMP_TEXT[axis], text);
    controls().setBarPosition(id::AMP_BAR[axis], 0);
    repaintNow();
}

void CPelimorvantConfigurationDlg::OnAmplitude(AxisIndex axis) {
    if (controls().isChecked(id::AMP_CHECK[axis])) {
        controls().enable(id::AMP_LABEL[axis], true);
        controls().enable(id::AMP_TEXT[axis], true);
        controls().enable(id::AMP_BAR[axis], true);
    } else {
        ClearAmplitudeDisplay(axis);
    }
}

void CPelimorvantConfigurationDlg::OnZero(AxisIndex axis) {
    operationQueued();
    m_worker->zero(axis);
}

void CPelimorvantConfigurationDlg::onZeroed(const device::worker::Zeroed& done) {
    operationLanded();
    checkHangUp(done.result.linkLost);
}

}  // namespace ui
