#pragma once
// The signal check's plot as PNG bytes, for a program without a window (the command-line program).
// No Qt in this interface: the caller needs no Qt headers.
#include <string>

#include "device/signal_check.h"

namespace ui {

// Draws the plot (signal_plot.h) offscreen. Creates a QApplication on the offscreen platform for the
// call when the process has none. Empty on failure, with the reason in `error`.
std::string signalPlotPng(const device::SignalRecorder& recorder, const std::string unit[device::AXIS_COUNT],
                          std::string& error);

}  // namespace ui
