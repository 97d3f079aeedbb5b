// Settings read and send into the controls, the configuration panel's handlers, axis in-use state.
//
// The command sequences live in device/settings_io; this file only turns what they report into control
// changes, and the panel's controls back into the settings record.
#include <QString>
#include <array>
#include <string>

#include "device/session.h"
#include "device/settings_io.h"
#include "ui/control_ids.h"
#include "ui/main_dialog.h"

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
    dlg.enableControl(id::PERIOD_LABEL[a], enable);
    dlg.enableControl(id::PERIOD_EDIT[a], enable);
    dlg.enableControl(id::PERIOD_UNIT[a], enable);
}

void enableOffsetGroup(Dlg& dlg, AxisIndex a, bool enable) {
    dlg.enableControl(id::OFFSET_EDIT[a], enable);
    dlg.enableControl(id::OFFSET_LABEL[a], enable);
    dlg.enableControl(id::OFFSET_UNIT[a], enable);
}

QString unitText(int dim) { return QString::fromUtf8(device::UnitList[dim]); }

bool isUnit(int dim) { return dim >= 0 && dim < device::UNIT_COUNT; }

void showUnitBesidePosition(Dlg& dlg, AxisIndex a, int dim) {
    if (isUnit(dim)) dlg.setText(id::POS_UNIT_TEXT[a], unitText(dim));
}

QString fieldQText(double value) { return QString::fromStdString(device::fieldText(value)); }

// Field texts go to the device layer as bytes; anything beyond ASCII ends the number there anyway.
std::string fieldBytes(const QString& text) { return text.toStdString(); }

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Reading

void CPelimorvantConfigurationDlg::ReadSettingsFromDevice(bool queryEncoderCount) {
    device::ReadResult r;
    device::ReadSettingsFromDevice(m_link, m_state, queryEncoderCount, r);
    const device::DeviceSettings& s = m_state.settings;

    if (r.versionReplied) setText(id::FIRMWARE_TEXT, deviceText(r.version));

    if (r.encTypeReplied) {
        for (AxisIndex a : AXES) {
            comboSelect(id::TYPE_COMBO[a], device::typeItemForEncType(s.encType[a]));
            enablePeriodGroup(*this, a, s.encType[a] != device::ENC_TYPE_MR);
        }
        for (AxisIndex a : AXES) {
            if (s.encType[a] == device::ENC_TYPE_TTL) {
                // TTL encoders deliver no amplitude.
                setChecked(id::AMP_CHECK[a], false);
                enableControl(id::AMP_CHECK[a], false);
                ClearAmplitudeDisplay(a);
            } else {
                enableControl(id::AMP_CHECK[a], true);
            }
        }
    }

    if (r.encPeriodReplied) {
        for (AxisIndex a : AXES) setText(id::PERIOD_EDIT[a], fieldQText(s.encPeriod[a]));
    }

    if (r.encDirReplied) {
        for (AxisIndex a : AXES) {
            if (s.encDir[a] == 1) setChecked(id::REVERSE_CHECK[a], true);
            else if (s.encDir[a] == 0) setChecked(id::REVERSE_CHECK[a], false);
        }
    }

    if (r.dimReplied) {
        for (AxisIndex a : AXES) {
            if (!isUnit(s.dim[a])) continue;
            comboSelect(id::UNIT_COMBO[a], s.dim[a]);
            showUnitBesidePosition(*this, a, s.dim[a]);
        }
    }

    if (r.originOffsetReplied) {
        for (AxisIndex a : AXES) setText(id::OFFSET_EDIT[a], fieldQText(s.originOffset[a]));
    }

    for (AxisIndex a : AXES) {
        const int mode = s.originMode[a];
        if (mode < 0 || mode >= device::MACHINE_ZERO_MODE_COUNT) continue;  // a mode no item stands for
        if (r.originModeDerived[a] && mode == device::MODE_NOT_USED) enableOffsetGroup(*this, a, false);
        comboSelect(id::ZERO_MODE_COMBO[a], mode);
    }

    if (r.resolutionReplied && s.resolution >= 0 && s.resolution < device::DECIMAL_PLACES_COUNT)
        comboSelect(id::DECIMALS_COMBO, s.resolution);

    if (r.encNumberQueried && r.encNumberReplied) {
        for (AxisIndex a : AXES) ApplyAxisActiveState(a, s.active[a] == 1);
    }
}

// ---------------------------------------------------------------------------------------------------
// Axis in-use state

void CPelimorvantConfigurationDlg::ApplyAxisActiveState(device::AxisIndex axis, bool inUse) {
    const device::DeviceSettings& s = m_state.settings;

    if (inUse) {
        setChecked(id::ACTIVE_CHECK[axis], true);
        for (int controlId : axisControlsToEnable(axis)) enableControl(controlId, true);
        enablePeriodGroup(*this, axis, s.encType[axis] != device::ENC_TYPE_MR);
        // "Not used" leaves the offset group as it was: a read may have disabled it, nothing enables it.
        if (s.originMode[axis] != device::MODE_NOT_USED) enableOffsetGroup(*this, axis, true);
        for (int controlId : positionRow(axis)) showControl(controlId, true);
        return;
    }

    setChecked(id::ACTIVE_CHECK[axis], false);
    for (int controlId : axisControlsToDisable(axis)) enableControl(controlId, false);
    // After Disconnect the last positions of the axes that were in use stay on screen.
    if (!m_disconnectedByUser) {
        for (int controlId : positionRow(axis)) showControl(controlId, false);
    }
}

// Empties the edit parts of an axis not in use, so that it shows no stale values of its own. Neither the
// lists nor the settings record change.
void CPelimorvantConfigurationDlg::clearAxisControls(device::AxisIndex axis) {
    setText(id::UNIT_COMBO[axis], QString());
    setText(id::ZERO_MODE_COMBO[axis], QString());
    setText(id::OFFSET_EDIT[axis], QString());
    setText(id::TYPE_COMBO[axis], QString());
    setText(id::PERIOD_EDIT[axis], QString());
    setChecked(id::REVERSE_CHECK[axis], false);
}

// ---------------------------------------------------------------------------------------------------
// Sending and saving

void CPelimorvantConfigurationDlg::SendSettingsToDevice(bool save) {
    device::SendInput input;
    for (AxisIndex a : AXES) {
        input.periodText[a] = fieldBytes(text(id::PERIOD_EDIT[a]));
        input.offsetText[a] = fieldBytes(text(id::OFFSET_EDIT[a]));
    }
    device::SendResult r;
    device::SendSettingsToDevice(m_link, m_state, input, save, r);
    const device::DeviceSettings& s = m_state.settings;

    for (AxisIndex a : AXES) {
        if (r.periodRewritten[a]) setText(id::PERIOD_EDIT[a], fieldQText(s.encPeriod[a]));
        if (r.offsetRewritten[a]) setText(id::OFFSET_EDIT[a], fieldQText(s.originOffset[a]));
    }
    for (AxisIndex a : AXES) showUnitBesidePosition(*this, a, s.dim[a]);
}

void CPelimorvantConfigurationDlg::sendAndReadBack(bool save) {
    // The poll cycle enables both buttons again once the pause that the send sets has run out; the
    // focus comes back then.
    for (int button : {id::SEND_SETTINGS, id::SAVE_SETTINGS}) {
        if (hasFocusIn(button)) holdFocus(button);
    }
    enableControl(id::SEND_SETTINGS, false);
    enableControl(id::SAVE_SETTINGS, false);
    SendSettingsToDevice(save);
    // Without X in use the device's encoder count would switch X on in the tool; keep the tool's view.
    ReadSettingsFromDevice(m_state.settings.active[device::AXIS_X] == 1);
}

void CPelimorvantConfigurationDlg::OnSendSettings() { sendAndReadBack(false); }

void CPelimorvantConfigurationDlg::OnSaveSettings() { sendAndReadBack(true); }

// ---------------------------------------------------------------------------------------------------
// Panel handlers. Only activating an axis talks to the device; every other change waits for a send.

void CPelimorvantConfigurationDlg::OnSelectType(device::AxisIndex axis) {
    const int type = device::encTypeForItem(comboSelection(id::TYPE_COMBO[axis]));
    m_state.settings.encType[axis] = type;
    if (type == device::ENC_TYPE_MR) setText(id::PERIOD_EDIT[axis], QString::fromLatin1(device::MR_PERIOD_TEXT));
    enablePeriodGroup(*this, axis, type != device::ENC_TYPE_MR);
}

void CPelimorvantConfigurationDlg::OnReverse(device::AxisIndex axis) {
    m_state.settings.encDir[axis] = isChecked(id::REVERSE_CHECK[axis]) ? 1 : 0;
}

void CPelimorvantConfigurationDlg::OnSelectUnit(device::AxisIndex axis) {
    m_state.settings.dim[axis] = device::dimForItem(comboSelection(id::UNIT_COMBO[axis]));
}

void CPelimorvantConfigurationDlg::OnSelectMachineZero(device::AxisIndex axis) {
    const int mode = device::originModeForItem(comboSelection(id::ZERO_MODE_COMBO[axis]));
    m_state.settings.originMode[axis] = mode;
    // The offset keeps its text, and is still sent, while the group is disabled.
    enableOffsetGroup(*this, axis, mode != device::MODE_NOT_USED);
}

void CPelimorvantConfigurationDlg::OnSelectDecimalPlaces() {
    m_state.settings.resolution = device::resolutionForItem(comboSelection(id::DECIMALS_COMBO));
}

// The Active boxes keep the axes in use a leading run of X, Y, Z. They judge by the neighbouring boxes,
// which the user sees, not by the record.
void CPelimorvantConfigurationDlg::OnActive(device::AxisIndex axis) {
    const bool checked = isChecked(id::ACTIVE_CHECK[axis]);
    const bool hasPrevious = axis != device::AXIS_X;
    const bool hasNext = axis != device::AXIS_Z;

    if (checked) {
        if (hasPrevious && !isChecked(id::ACTIVE_CHECK[axis - 1])) {
            setChecked(id::ACTIVE_CHECK[axis], false);
            return;
        }
        m_state.settings.active[axis] = 1;
        ApplyAxisActiveState(axis, true);
        device::sendActivation(m_link, m_state, axis);
        ReadSettingsFromDevice(false);
        for (int later = axis + 1; later < device::AXIS_COUNT; ++later) {
            if (m_state.settings.active[later] == 0) clearAxisControls(AXES[later]);
        }
        return;
    }

    if (hasNext && isChecked(id::ACTIVE_CHECK[axis + 1])) {
        setChecked(id::ACTIVE_CHECK[axis], true);
        return;
    }
    // The device learns the smaller count with the next send.
    m_state.settings.active[axis] = 0;
    ApplyAxisActiveState(axis, false);
}

}  // namespace ui
