/*
 * Gives controls, a timer and menu commands compile-time numbers, by which code outside the
 * window, such as the window driver, can also address them. Controls and menu entries both arrive
 * in the low word of WM_COMMAND, so their numbers must not overlap.
 */
#pragma once
// The fixed numbers of the main window's controls. Per-axis controls are arrays ordered X, Y, Z.
// Kind, rectangle, template text and role of each control are in the control map (control_map.h).
namespace ui::id {

// 1 is also Win32's IDOK, the command a dialog reports for Return when it has no default button.
inline constexpr int EXIT = 1;
// The window driver recognises the main window by this control, so no other dialog of the program
// may use the number.
inline constexpr int PORT_LIST = 1000;
inline constexpr int STATE_TEXT = 1001;
inline constexpr int FIRMWARE_TEXT = 1002;
inline constexpr int STATE_LABEL = 1003;
inline constexpr int POSITIONS_GROUP = 1004;
// Index by axis instead of calculating from another role's number, as the distances vary: Y is
// 1006 here and 1009 in POS_TEXT.
inline constexpr int POS_LABEL[3] = {1005, 1006, 1007};
inline constexpr int POS_TEXT[3] = {1008, 1009, 1010};
inline constexpr int DISCONNECT = 1011;
inline constexpr int PORT_GROUP = 1012;
inline constexpr int LOGO = 1013;
inline constexpr int ZERO_BUTTON[3] = {1014, 1015, 1016};
inline constexpr int CONFIG_GROUP = 1017;
inline constexpr int ENCODER_GROUP[3] = {1018, 1019, 1020};
inline constexpr int TYPE_COMBO[3] = {1021, 1022, 1023};
inline constexpr int PERIOD_EDIT[3] = {1024, 1025, 1026};
inline constexpr int PERIOD_LABEL[3] = {1027, 1028, 1029};
inline constexpr int REVERSE_CHECK[3] = {1030, 1031, 1032};
inline constexpr int TYPE_LABEL[3] = {1037, 1038, 1039};
inline constexpr int PERIOD_UNIT[3] = {1040, 1041, 1042};
inline constexpr int DIRECTION_LABEL[3] = {1043, 1044, 1045};
inline constexpr int UNIT_COMBO[3] = {1046, 1047, 1048};
inline constexpr int UNIT_LABEL[3] = {1049, 1050, 1051};
inline constexpr int GENERAL_GROUP = 1052;
inline constexpr int SAVE_SETTINGS = 1053;
inline constexpr int SEND_SETTINGS = 1054;
inline constexpr int ACTIVE_CHECK[3] = {1055, 1056, 1057};
inline constexpr int ZERO_MODE_COMBO[3] = {1058, 1059, 1060};
inline constexpr int ZERO_MODE_LABEL[3] = {1061, 1062, 1063};
inline constexpr int OFFSET_EDIT[3] = {1064, 1065, 1066};
inline constexpr int OFFSET_LABEL[3] = {1067, 1068, 1069};
inline constexpr int ZERO_GROUP[3] = {1070, 1071, 1072};
inline constexpr int OFFSET_UNIT[3] = {1073, 1074, 1075};
inline constexpr int DECIMALS_COMBO = 1076;
inline constexpr int DECIMALS_LABEL = 1077;
inline constexpr int POS_UNIT_TEXT[3] = {1078, 1079, 1080};
inline constexpr int LAMP[3] = {1084, 1085, 1086};
inline constexpr int AMP_BAR[3] = {1087, 1088, 1089};
inline constexpr int AMP_LABEL[3] = {1090, 1091, 1092};
inline constexpr int AMP_TEXT[3] = {1093, 1094, 1095};
inline constexpr int AMP_CHECK[3] = {1096, 1097, 1098};
inline constexpr int AMPLITUDES_GROUP = 1099;
inline constexpr int FIRMWARE_LABEL = 1100;

// Timer numbers are separate from control numbers, so sharing 1 with EXIT is no clash.
inline constexpr int POLL_TIMER_ID = 1;
// Sent as WM_SYSCOMMAND, whose low four bits the system keeps for itself, so the number must be a
// multiple of 16.
inline constexpr int ABOUT_COMMAND_ID = 16;
// The context menu's settings-file entries, where the window's menus carry command numbers.
inline constexpr int SAVE_TO_FILE_COMMAND_ID = 32;
// Works only as WM_COMMAND: with the low four bits masked, as for WM_SYSCOMMAND, 33 would become
// 32.
inline constexpr int LOAD_FROM_FILE_COMMAND_ID = 33;
inline constexpr int HISTORY_COMMAND_ID = 34;
// The context menu's "Signal check...".
inline constexpr int SIGNAL_CHECK_COMMAND_ID = 35;

}  // namespace ui::id
