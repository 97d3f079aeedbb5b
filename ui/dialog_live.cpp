// The live display: the poll timer's tick, positions, lamps, amplitudes, the device's error state, the
// amplitude boxes and the zero buttons.
#include "device/poll.h"
#include "device/session.h"
#include "ui/control_ids.h"
#include "ui/main_dialog.h"
#include "ui/signal_check_dialog.h"

namespace ui {

namespace {

using device::AxisIndex;

constexpr AxisIndex AXES[device::AXIS_COUNT] = {device::AXIS_X, device::AXIS_Y, device::AXIS_Z};

}  // namespace

unsigned CPelimorvantConfigurationDlg::amplitudeMask() const {
    unsigned mask = 0;
    for (AxisIndex axis : AXES) {
        if (isChecked(id::AMP_CHECK[axis])) {
            mask |= 1u << axis;
        }
    }
    return mask;
}

void CPelimorvantConfigurationDlg::OnTimer(int timerId) {
    if (timerId != id::POLL_TIMER_ID || m_pollTimerId == 0) {
        return;  // another timer, or one already destroyed with its last event still queued
    }
    const unsigned mask = amplitudeMask();
    // A running signal check needs the amplitudes of its axes whatever the user does with the boxes.
    const unsigned checkMask = m_signalCheck != nullptr ? m_signalCheck->recordingMask() : 0u;
    device::TickResult tick;
    device::pollTick(m_link, m_state, mask | checkMask, tick);
    if (!tick.polled) {
        if (tick.pauseEnded) {
            enableControl(id::SAVE_SETTINGS, true);
            enableControl(id::SEND_SETTINGS, true);
            returnHeldFocus();
        }
    } else {
        if (tick.positionsReplied) {
            ShowPositions(tick.sample.position);
        }
        ShowReferenceLamps(tick.lampOn);
        if (tick.amplitudesQueried) {
            for (AxisIndex axis : AXES) {
                if ((mask & (1u << axis)) != 0) {
                    ShowAmplitude(axis, tick.sample.amplitude[axis]);
                }
            }
            repaintNow();
        }
        if (tick.errorReplied) {
            ShowDeviceError(m_state.deviceErrorCode);
        }
        showRoundTrip();
        if (checkMask != 0) {
            m_signalCheck->addTick(tick);
        }
    }
    checkHangUp();
}

void CPelimorvantConfigurationDlg::ShowPositions(const float position[device::AXIS_COUNT]) {
    char text[device::POSITION_TEXT_SIZE];
    for (AxisIndex axis : AXES) {
        device::formatPosition(text, position[axis], m_state.displayDecimals);
        setText(id::POS_TEXT[axis], QString::fromLatin1(text));
    }
}

void CPelimorvantConfigurationDlg::ShowReferenceLamps(const bool on[device::AXIS_COUNT]) {
    for (AxisIndex axis : AXES) {
        setLamp(id::LAMP[axis], on[axis]);
    }
}

void CPelimorvantConfigurationDlg::ShowAmplitude(AxisIndex axis, int percent) {
    const int value = device::clampAmplitude(percent);
    char text[device::POSITION_TEXT_SIZE];
    device::formatAmplitude(text, value);
    setText(id::AMP_TEXT[axis], QString::fromLatin1(text));
    setBarPosition(id::AMP_BAR[axis], value);
    setBarColour(id::AMP_BAR[axis], device::amplitudeColour(value));
}

void CPelimorvantConfigurationDlg::ShowDeviceError(int code) {
    if (code == m_lastShownErrorCode) {
        return;
    }
    char text[32];
    device::formatDeviceError(text, code);
    setText(id::STATE_TEXT, QString::fromLatin1(text));
    m_lastShownErrorCode = code;
}

void CPelimorvantConfigurationDlg::ClearAmplitudeDisplay(AxisIndex axis) {
    enableControl(id::AMP_LABEL[axis], false);
    enableControl(id::AMP_TEXT[axis], false);
    enableControl(id::AMP_BAR[axis], false);
    char text[device::POSITION_TEXT_SIZE];
    device::formatAmplitude(text, 0);
    setText(id::AMP_TEXT[axis], QString::fromLatin1(text));
    setBarPosition(id::AMP_BAR[axis], 0);
    repaintNow();
}

void CPelimorvantConfigurationDlg::OnAmplitude(AxisIndex axis) {
    if (isChecked(id::AMP_CHECK[axis])) {
        enableControl(id::AMP_LABEL[axis], true);
        enableControl(id::AMP_TEXT[axis], true);
        enableControl(id::AMP_BAR[axis], true);
    } else {
        ClearAmplitudeDisplay(axis);
    }
}

void CPelimorvantConfigurationDlg::OnZero(AxisIndex axis) {
    device::zeroAxis(m_link, axis);
    checkHangUp();
}

}  // namespace ui
