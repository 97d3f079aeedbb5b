#pragma once
// How many decimals the period and offset commands carry, and a value as they carry it. A file may give
// more decimals than a command can: the device then gets the value rounded, which `write` reports and
// which its read-back comparison has to start from.
namespace device {

// Decimals of the period command and of the offset command, as their formats in the command table give.
int periodDecimals();
int offsetDecimals();

// `value` written with `decimals` decimals, as a command writes it, and read back.
double asSent(double value, int decimals);

}  // namespace device
