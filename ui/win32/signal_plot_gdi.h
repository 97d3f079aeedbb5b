#pragma once
// The signal check's plot drawn with GDI from its plain data (ui/signal_plot_data.h): the Windows
// window's live plot and the report's PNG on Windows (written with the system's image encoder, WIC).
#include <windows.h>

#include <string>
#include <vector>

#include "device/signal_check.h"
#include "ui/signal_plot_data.h"

namespace ui::win32 {

// The charts of `plots` one above the other in `place`, on white.
void drawSignalPlot(HDC dc, const RECT& place, const std::vector<AxisPlot>& plots);

// The charts of the recorder's checked axes, as plain data.
std::vector<AxisPlot> signalPlots(const device::SignalRecorder& recorder,
                                  const std::string unit[device::AXIS_COUNT]);

// The report's picture as PNG bytes: every checked axis's chart, PLOT_IMAGE_WIDTH_PX wide and
// PLOT_IMAGE_AXIS_HEIGHT_PX high each. Empty on failure, with the reason in `error`.
std::string signalPlotPng(const device::SignalRecorder& recorder, const std::string unit[device::AXIS_COUNT],
                          std::string& error);

}  // namespace ui::win32
