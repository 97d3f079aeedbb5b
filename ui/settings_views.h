#pragma once
// What the window shows of settings files and the history, worked out without the window toolkit: the
// fields a loaded file changes with the device's values for their tooltips, and the words for the
// settings that changed at a step of the history. Texts are UTF-8 in the window's language.
#include <string>
#include <vector>

#include "device/settings.h"
#include "device/settings_compare.h"
#include "device/settings_history.h"
#include "device/settings_io.h"
#include "ui/history_listing.h"

namespace ui {

// A control of the configuration panel whose value differs from the device's, and what the device holds.
struct PanelMark {
    int controlId = 0;
    std::string toolTip;      // "On the device: mm"
    std::string description;  // what a screen reader adds to the field's name: "changes from µm to mm"
};

// The panel's fields that a loaded record (`loaded`) sets otherwise than the device holds them (`device`),
// compared as the fields show them (periods and offsets with six decimals).
std::vector<PanelMark> panelMarks(const device::DeviceSettings& loaded, const device::DeviceSettings& device,
                                  int language);

// The panel's controls that panelMarks may name: every input of the configuration panel.
std::vector<int> markableControls();

// The period and offset fields whose text a send refused (no number): each marked with the text typed and
// the value the device keeps instead, and the one notice that names them all; none and an empty notice
// when every field held a number. `typed` is what the fields held when the send took them.
struct RefusedFields {
    std::vector<PanelMark> marks;
    std::string notice;
};
RefusedFields refusedFields(const device::SendInput& typed, const device::SendResult& sent,
                            const device::DeviceSettings& asSent, int language);

// "Y: Unit, Signal Period; Decimal Places"; the word for "nothing" when there is no change.
std::string changesText(const std::vector<device::SettingChange>& changes, int language);

// The entries of `history`, newest first, with a row of its own where a line of the history breaks off:
// above the newest when `now`, the settings the device holds now (not known when null), is not where the
// history's steps left it. Without a recorded outcome, the newest's changes reach to `now`.
std::vector<HistoryRow> historyRows(const device::UnitHistory& history, const device::DeviceSettings* now,
                                    int language);

// An interface text with "%1", "%2", "%3" replaced by the values given.
std::string withValues(const char* text, const std::vector<std::string>& values);

}  // namespace ui
