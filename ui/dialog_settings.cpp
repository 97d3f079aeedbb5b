// Settings read and send into the controls, the configuration panel's handlers, axis in-use state.
//
// The command sequences live in the device session; this file only turns what they report into control
// changes, and the panel's controls back into the settings record.
#include <array>
#include <string>

#include "device/session.h"
#include "ui/control_ids.h"
#include "ui/main_dialog.h"
#include "ui/settings_views.h"
#include "ui/texts.h"

namespace ui {

namespace {

using device::AxisIndex;
using Dlg = CPelimorvantConfigurationDlg;

constexpr AxisIndex AXES[device::AXIS_COUNT] = {device::AXIS_X, device::AXIS_Y, device::AXIS_Z};

// The controls of one axis, in the order in which they are switched.

// Enabled for an axis in use. The period and offset groups follow their own rules.
std::array<int, 13> axisControlsToEnable(AxisIndex a) {
    return {id::ZERO_BUTTON[a],     id::POS_TEXT[a],        id::POS_LABEL[a],       id::ENCODER_GROUP[a],
            id::TYPE_COMBO[a],      id::REVERSE_CHECK[a],   id::DIRECTION_LABEL[a], id::UNIT_LABEL[a],
            id::UNIT_COMBO[a],      id::TYPE_LABEL[a],      id::ZERO_MODE_COMBO[a], id::ZERO_MODE_LABEL[a],
            id::ZERO_GROUP[a]};
}

// Disabled for an axis not in use: every configuration control of the axis but its Active box.
std::array<int, 19> axisControlsToDisable(AxisIndex a) {
    return {id::ZERO_BUTTON[a],     id::POS_TEXT[a],        id::POS_LABEL[a],       id::ENCODER_GROUP[a],
            id::TYPE_COMBO[a],      id::PERIOD_LABEL[a],    id::PERIOD_EDIT[a],     id::REVERSE_CHECK[a],
            id::PERIOD_UNIT[a],     id::DIRECTION_LABEL[a], id::UNIT_LABEL[a],      id::UNIT_COMBO[a],
            id::TYPE_LABEL[a],      id::ZERO_MODE_COMBO[a], id::ZERO_MODE_LABEL[a], id::OFFSET_EDIT[a],
            id::OFFSET_LABEL[a],    id::ZERO_GROUP[a],      id::OFFSET_UNIT[a]};
}

// The axis's row in the Positions and Amplitudes areas.
std::array<int, 9> positionRow(AxisIndex a) {
    return {id::POS_LABEL[a], id::ZERO_BUTTON[a], id::POS_TEXT[a], id::POS_UNIT_TEXT[a], id::LAMP[a],
            id::AMP_CHECK[a], id::AMP_LABEL[a],   id::AMP_TEXT[a], id::AMP_BAR[a]};
}

void enablePeriodGroup(Dlg& dlg, AxisIndex a, bool enable) {
    dlg.controls().enable(id::PERIOD_LABEL[a], enable);
    dlg.controls().enable(id::PERIOD_EDIT[a], enable);
    dlg.controls().enable(id::PERIOD_UNIT[a], enable);
}

void enableOffsetGroup(Dlg& dlg, AxisIndex a, bool enable) {
    dlg.controls().enable(id::OFFSET_EDIT[a], enable);
    dlg.controls().enable(id::OFFSET_LABEL[a], enable);
    dlg.controls().enable(id::OFFSET_UNIT[a], enable);
}

std::string unitText(int dim) { return device::UnitList[dim]; }

bool isUnit(int dim) { return dim >= 0 && dim < device::UNIT_COUNT; }

void showUnitBesidePosition(Dlg& dlg, AxisIndex a, int dim) {
    if (isUnit(dim)) dlg.controls().setText(id::POS_UNIT_TEXT[a], unitText(dim));
}





}  // namespace

// ---------------------------------------------------------------------------------------------------
// Reading

// The read runs on the worker; onRead applies it.
void CPelimorvantConfigurationDlg::ReadSettingsFromDevice(bool queryEncoderCount) {
    operationQueued();
    ++m_settingsReadsInFlight;
    holdPanel(true);
    m_worker->readSettings(queryEncoderCount, settingsState());
}

void CPelimorvantConfigurationDlg::onRead(const device::worker::ReadDone& done) {
    if (done.purpose == device::worker::ReadFor::Copy) {
        onReadForFile(done);  // a read for a settings file leaves the panel alone
        return;
    }
    takeSettingsState(done.state);
    noteDeviceRead(done.read.result, done.state.settings);
    applyRead(done.read.result);
    --m_settingsReadsInFlight;
    holdPanel(m_settingsReadsInFlight > 0);
    operationLanded();
    if (m_connectStage == ConnectStage::Reading) {
        followHistoryAtConnection();
        finishConnection();
    }
    showRoundTrip(done.roundTripMs);
    checkHangUp(done.read.linkLost);
}

void CPelimorvantConfigurationDlg::applyRead(const device::ReadResult& r) {
    const device::DeviceSettings& s = m_state.settings;
    // The panel shows what the device holds again: the marks of a loaded file have had their day.
    clearPanelMarks();

    if (r.versionReplied) {
        controls().setText(id::FIRMWARE_TEXT, deviceText(r.version));
        m_firmwareBytes = r.version;
    }

    if (r.encTypeReplied) {
        for (AxisIndex a : AXES) {
            controls().comboSelect(id::TYPE_COMBO[a], device::typeItemForEncType(s.encType[a]));
            enablePeriodGroup(*this, a, s.encType[a] != device::ENC_TYPE_MR);
        }
        for (AxisIndex a : AXES) {
            if (s.encType[a] == device::ENC_TYPE_TTL) {
                // TTL encoders deliver no amplitude.
                controls().setChecked(id::AMP_CHECK[a], false);
                controls().enable(id::AMP_CHECK[a], false);
                ClearAmplitudeDisplay(a);
            } else {
                controls().enable(id::AMP_CHECK[a], true);
            }
        }
    }

    if (r.encPeriodReplied) {
        for (AxisIndex a : AXES) controls().setText(id::PERIOD_EDIT[a], device::fieldText(s.encPeriod[a]));
    }

    if (r.encDirReplied) {
        for (AxisIndex a : AXES) {
            if (s.encDir[a] == 1) controls().setChecked(id::REVERSE_CHECK[a], true);
            else if (s.encDir[a] == 0) controls().setChecked(id::REVERSE_CHECK[a], false);
        }
    }

    if (r.dimReplied) {
        for (AxisIndex a : AXES) {
            if (!isUnit(s.dim[a])) continue;
            controls().comboSelect(id::UNIT_COMBO[a], s.dim[a]);
            showUnitBesidePosition(*this, a, s.dim[a]);
        }
    }

    if (r.originOffsetReplied) {
        for (AxisIndex a : AXES) controls().setText(id::OFFSET_EDIT[a], device::fieldText(s.originOffset[a]));
    }

    for (AxisIndex a : AXES) {
        const int mode = s.originMode[a];
        if (mode < 0 || mode >= device::MACHINE_ZERO_MODE_COUNT) continue;  // a mode no item stands for
        if (r.originModeDerived[a] && mode == device::MODE_NOT_USED) enableOffsetGroup(*this, a, false);
        controls().comboSelect(id::ZERO_MODE_COMBO[a], mode);
    }

    if (r.resolutionReplied && s.resolution >= 0 && s.resolution < device::DECIMAL_PLACES_COUNT)
        controls().comboSelect(id::DECIMALS_COMBO, s.resolution);

    if (r.encNumberQueried && r.encNumberReplied) {
        for (AxisIndex a : AXES) ApplyAxisActiveState(a, s.active[a] == 1);
    }
}

// A loaded file's values, as the user would type and choose them, with the groups enabled as the panel's
// handlers would leave them. Unlike a read, it leaves the display beside the positions (units, decimals,
// amplitude boxes) alone: that follows what the device holds, which changes only with a Send or Save.
void CPelimorvantConfigurationDlg::applyLoaded(const device::DeviceSettings& s) {
    for (AxisIndex a : AXES) {
        controls().comboSelect(id::TYPE_COMBO[a], device::typeItemForEncType(s.encType[a]));
        controls().setText(id::PERIOD_EDIT[a], device::fieldText(s.encPeriod[a]));
        if (s.encDir[a] == 0 || s.encDir[a] == 1)
            controls().setChecked(id::REVERSE_CHECK[a], s.encDir[a] == 1);
        // A unit outside the list passed the checks only as the device's own: the list shows it as now.
        if (isUnit(s.dim[a]))
            controls().comboSelect(id::UNIT_COMBO[a], s.dim[a]);
        controls().setText(id::OFFSET_EDIT[a], device::fieldText(s.originOffset[a]));
        controls().comboSelect(id::ZERO_MODE_COMBO[a], s.originMode[a]);
        enablePeriodGroup(*this, a, s.encType[a] != device::ENC_TYPE_MR);
        enableOffsetGroup(*this, a, s.originMode[a] != device::MODE_NOT_USED);
    }
    if (s.resolution >= 0 && s.resolution < device::DECIMAL_PLACES_COUNT)
        controls().comboSelect(id::DECIMALS_COMBO, s.resolution);
    // As the Active boxes would leave the axes, without the encoder count an Active box sends at once:
    // the Send takes it to the device with the rest.
    for (AxisIndex a : AXES) ApplyAxisActiveState(a, s.active[a] == 1);
}

// ---------------------------------------------------------------------------------------------------
// Axis in-use state

void CPelimorvantConfigurationDlg::ApplyAxisActiveState(device::AxisIndex axis, bool inUse) {
    const device::DeviceSettings& s = m_state.settings;

    if (inUse) {
        controls().setChecked(id::ACTIVE_CHECK[axis], true);
        for (int controlId : axisControlsToEnable(axis)) controls().enable(controlId, true);
        enablePeriodGroup(*this, axis, s.encType[axis] != device::ENC_TYPE_MR);
        // "Not used" leaves the offset group as it was: a read may have disabled it, nothing enables it.
        if (s.originMode[axis] != device::MODE_NOT_USED) enableOffsetGroup(*this, axis, true);
        for (int controlId : positionRow(axis)) controls().show(controlId, true);
        return;
    }

    controls().setChecked(id::ACTIVE_CHECK[axis], false);
    for (int controlId : axisControlsToDisable(axis)) controls().enable(controlId, false);
    // After Disconnect the last positions of the axes that were in use stay on screen.
    if (!m_disconnectedByUser) {
        for (int controlId : positionRow(axis)) controls().show(controlId, false);
    }
}

// Empties the edit parts of an axis not in use, so that it shows no stale values of its own. Neither the
// lists nor the settings record change.
void CPelimorvantConfigurationDlg::clearAxisControls(device::AxisIndex axis) {
    controls().setText(id::UNIT_COMBO[axis], std::string());
    controls().setText(id::ZERO_MODE_COMBO[axis], std::string());
    controls().setText(id::OFFSET_EDIT[axis], std::string());
    controls().setText(id::TYPE_COMBO[axis], std::string());
    controls().setText(id::PERIOD_EDIT[axis], std::string());
    controls().setChecked(id::REVERSE_CHECK[axis], false);
}

// ---------------------------------------------------------------------------------------------------
// Sending and saving

device::SendInput CPelimorvantConfigurationDlg::sendInput() const {
    device::SendInput input;
    for (AxisIndex a : AXES) {
        input.periodText[a] = (controls().text(id::PERIOD_EDIT[a]));
        input.offsetText[a] = (controls().text(id::OFFSET_EDIT[a]));
    }
    // A German user writes the decimal point as a comma; the device is still sent a period.
    input.decimalComma = m_uiLanguage == UI_LANG_GERMAN;
    return input;
}

// `s`: the record as sent (the read-back may have changed the state since).
void CPelimorvantConfigurationDlg::applySend(const device::SendResult& r, const device::DeviceSettings& s) {
    for (AxisIndex a : AXES) {
        if (r.periodRewritten[a]) controls().setText(id::PERIOD_EDIT[a], device::fieldText(s.encPeriod[a]));
        if (r.offsetRewritten[a]) controls().setText(id::OFFSET_EDIT[a], device::fieldText(s.originOffset[a]));
    }
    for (AxisIndex a : AXES) showUnitBesidePosition(*this, a, s.dim[a]);
}

// The send alone, without the read-back that Send and Save Settings add. The record and the fields go
// as they are now; onSent applies what the send changed.
void CPelimorvantConfigurationDlg::SendSettingsToDevice(bool save) {
    m_state.pollPauseTicks = device::PAUSE_TICKS_AFTER_SEND;
    operationQueued();
    ++m_sendsInFlight;
    m_typedForSends.push_back({sendInput(), {}});
    m_worker->send(save, m_typedForSends.back().typed, settingsState(), device::ReadBack::None);
    m_typedForSends.back().notKeptWarning = keepSettingsInHistory();
}

void CPelimorvantConfigurationDlg::sendAndReadBack(bool save) {
    if (!entrySendConfirmed())
        return;
    // The poll cycle enables both buttons again once the pause that the send sets has run out; the
    // focus comes back then.
    for (int button : {id::SEND_SETTINGS, id::SAVE_SETTINGS}) {
        if (hasFocusIn(button)) holdFocus(button);
    }
    controls().enable(id::SEND_SETTINGS, false);
    controls().enable(id::SAVE_SETTINGS, false);
    // What goes out is what the panel shows now; the panel takes no edit until the read-back has
    // replaced it with what the device holds.
    m_state.pollPauseTicks = device::PAUSE_TICKS_AFTER_SEND;
    operationQueued();
    ++m_settingsReadsInFlight;
    ++m_sendsInFlight;
    holdPanel(true);
    m_typedForSends.push_back({sendInput(), {}});
    m_worker->send(save, m_typedForSends.back().typed, settingsState(), device::ReadBack::AfterSend);
    // What the device held until now goes into its history; the send does not wait for the disk.
    m_typedForSends.back().notKeptWarning = keepSettingsInHistory();
}

void CPelimorvantConfigurationDlg::onSent(const device::worker::Sent& done) {
    const device::SendOutcome& outcome = done.outcome;
    if (m_sendsInFlight > 0)
        --m_sendsInFlight;
    takeSettingsState(done.state);
    clearPanelMarks();  // the device holds what the panel showed
    // The controls as the send left them, then as the read-back leaves them, in the order they happened.
    applySend(outcome.sent, outcome.asSent);
    if (outcome.readBack) {
        noteDeviceRead(outcome.readBackResult, done.state.settings);
        applyRead(outcome.readBackResult);
        --m_settingsReadsInFlight;
        holdPanel(m_settingsReadsInFlight > 0);
    }
    noteSendInHistory(outcome.readBack && !outcome.linkLost, outcome.sent.saveReplied);
    // A field whose text was no number shows the device's value again (above); it is marked, and the
    // notice says what was typed, so that the user sees the value was not taken.
    if (!m_typedForSends.empty()) {
        const SendInFlight sent = std::move(m_typedForSends.front());
        m_typedForSends.pop_front();
        const RefusedFields refused = refusedFields(sent.typed, outcome.sent, outcome.asSent, m_uiLanguage);
        if (!refused.marks.empty()) {
            markPanel(refused.marks);
            // One notice at a time: the history's warning of this send, which it would replace, goes first.
            showNotice(NoticeKind::Warning, sent.notKeptWarning.empty()
                                                ? refused.notice
                                                : sent.notKeptWarning + "\n\n" + refused.notice);
        }
    }
    // The poll cycle stays quiet for the whole pause after the send, counted from here.
    m_state.pollPauseTicks = device::PAUSE_TICKS_AFTER_SEND;
    operationLanded();
    showRoundTrip(done.roundTripMs);
    checkHangUp(outcome.linkLost);
}

void CPelimorvantConfigurationDlg::OnSendSettings() { sendAndReadBack(false); }

void CPelimorvantConfigurationDlg::OnSaveSettings() { sendAndReadBack(true); }

// ---------------------------------------------------------------------------------------------------
// Panel handlers. Only activating an axis talks to the device; every other change waits for a send.

void CPelimorvantConfigurationDlg::OnSelectType(device::AxisIndex axis) {
    const int type = device::encTypeForItem(controls().comboSelection(id::TYPE_COMBO[axis]));
    m_state.settings.encType[axis] = type;
    if (type == device::ENC_TYPE_MR) {
        controls().setText(id::PERIOD_EDIT[axis], device::MR_PERIOD_TEXT);
    }
    enablePeriodGroup(*this, axis, type != device::ENC_TYPE_MR);
}

void CPelimorvantConfigurationDlg::OnReverse(device::AxisIndex axis) {
    m_state.settings.encDir[axis] = controls().isChecked(id::REVERSE_CHECK[axis]) ? 1 : 0;
}

void CPelimorvantConfigurationDlg::OnSelectUnit(device::AxisIndex axis) {
    m_state.settings.dim[axis] = device::dimForItem(controls().comboSelection(id::UNIT_COMBO[axis]));
}

void CPelimorvantConfigurationDlg::OnSelectMachineZero(device::AxisIndex axis) {
    const int mode = device::originModeForItem(controls().comboSelection(id::ZERO_MODE_COMBO[axis]));
    m_state.settings.originMode[axis] = mode;
    // The offset keeps its text, and is still sent, while the group is disabled.
    enableOffsetGroup(*this, axis, mode != device::MODE_NOT_USED);
}

void CPelimorvantConfigurationDlg::OnSelectDecimalPlaces() {
    m_state.settings.resolution = device::resolutionForItem(controls().comboSelection(id::DECIMALS_COMBO));
}

// The Active boxes keep the axes in use a leading run of X, Y, Z. They judge by the neighbouring boxes,
// which the user sees, not by the record.
void CPelimorvantConfigurationDlg::OnActive(device::AxisIndex axis) {
    const bool checked = controls().isChecked(id::ACTIVE_CHECK[axis]);
    const bool hasPrevious = axis != device::AXIS_X;
    const bool hasNext = axis != device::AXIS_Z;

    if (checked) {
        if (hasPrevious && !controls().isChecked(id::ACTIVE_CHECK[axis - 1])) {
            controls().setChecked(id::ACTIVE_CHECK[axis], false);
            return;
        }
        // The axis's controls follow the record as it was before the read-back.
        m_state.settings.active[axis] = 1;
        ApplyAxisActiveState(axis, true);
        m_state.pollPauseTicks = device::PAUSE_TICKS_AFTER_ACTIVATION;
        operationQueued();
        ++m_settingsReadsInFlight;
        holdPanel(true);
        m_worker->activate(axis, settingsState());
        return;
    }

    if (hasNext && controls().isChecked(id::ACTIVE_CHECK[axis + 1])) {
        controls().setChecked(id::ACTIVE_CHECK[axis], true);
        return;
    }
    // The device learns the smaller count with the next send.
    m_state.settings.active[axis] = 0;
    ApplyAxisActiveState(axis, false);
}

}  // namespace ui

namespace ui {

void CPelimorvantConfigurationDlg::onActivated(const device::worker::Activated& done) {
    takeSettingsState(done.state);
    noteDeviceRead(done.result.readBack, done.state.settings);
    if (!done.result.linkLost)
        noteActivationInHistory();
    applyRead(done.result.readBack);
    for (int later = done.axis + 1; later < device::AXIS_COUNT; ++later) {
        if (m_state.settings.active[later] == 0) clearAxisControls(AXES[later]);
    }
    --m_settingsReadsInFlight;
    holdPanel(m_settingsReadsInFlight > 0);
    m_state.pollPauseTicks = device::PAUSE_TICKS_AFTER_ACTIVATION;
    operationLanded();
    showRoundTrip(done.roundTripMs);
    checkHangUp(done.result.linkLost);
}

}  // namespace ui
