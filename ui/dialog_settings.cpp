// Settings read and send into the controls, the configuration panel's handlers, axis in-use state.
#include "ui/main_dialog.h"

namespace ui {

void CPelimorvantConfigurationDlg::ReadSettingsFromDevice(bool) {}
void CPelimorvantConfigurationDlg::ApplyAxisActiveState(device::AxisIndex, bool) {}
void CPelimorvantConfigurationDlg::SendSettingsToDevice(bool) {}
void CPelimorvantConfigurationDlg::OnSendSettings() {}
void CPelimorvantConfigurationDlg::OnSaveSettings() {}
void CPelimorvantConfigurationDlg::OnSelectType(device::AxisIndex) {}
void CPelimorvantConfigurationDlg::OnReverse(device::AxisIndex) {}
void CPelimorvantConfigurationDlg::OnSelectUnit(device::AxisIndex) {}
void CPelimorvantConfigurationDlg::OnSelectMachineZero(device::AxisIndex) {}
void CPelimorvantConfigurationDlg::OnActive(device::AxisIndex) {}
void CPelimorvantConfigurationDlg::OnSelectDecimalPlaces() {}

}  // namespace ui
