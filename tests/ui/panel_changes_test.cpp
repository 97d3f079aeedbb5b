// What counts as a change the device does not hold, the question before closing: the panel's record and
// the texts of its period and offset fields against the device's settings as last read.
#include <gtest/gtest.h>

#include <functional>

#include "device/settings_io.h"
#include "ui/panel_changes.h"

namespace {

using device::AXIS_X;
using device::AXIS_Y;
using device::AXIS_Z;

// Each row edits copies of the panel's record and of the field texts, which both start equal to
// the device's settings, and says whether the comparison must then find something to send. The
// edit gets both by reference, so a row can change one alone or let the two disagree.
struct PanelCase {
    const char* what;
    std::function<void(device::DeviceSettings&, device::SendInput&)> change;
    bool changed;
};

TEST(PanelChanges, CountWhatASendWouldChange) {
    device::DeviceSettings held{};
    for (int a = 0; a < device::AXIS_COUNT; ++a) {
        // Z is the one axis switched off, so a row can empty its fields without that counting; X
        // and Y are in use and carry the other edits of an axis.
        held.active[a] = a == AXIS_Z ? 0 : 1;
        held.encType[a] = held.deviceEncType[a] = 1;
        held.encPeriod[a] = 0.02;
        held.dim[a] = 1;
        held.originOffset[a] = -12.5;
    }
    held.resolution = 3;
    const PanelCase cases[] = {
        {"nothing", [](auto&, auto&) {}, false},
        {"the same value typed otherwise", [](auto&, auto& f) { f.periodText[AXIS_X] = "0.02"; }, false},
        {"the offset typed with fewer decimals", [](auto&, auto& f) { f.offsetText[AXIS_Y] = "-12.5"; },
         false},
        {"a period typed", [](auto&, auto& f) { f.periodText[AXIS_X] = "0.025"; }, true},
        {"an offset typed", [](auto&, auto& f) { f.offsetText[AXIS_Y] = "3"; }, true},
        {"a value out of range typed", [](auto&, auto& f) { f.periodText[AXIS_X] = "12"; }, true},
        {"text that gives no number", [](auto&, auto& f) { f.periodText[AXIS_X] = "abc"; }, true},
        {"the empty fields of an axis not in use",
         [](auto&, auto& f) {
             f.periodText[AXIS_Z].clear();
             f.offsetText[AXIS_Z].clear();
         },
         false},
        {"a unit chosen", [](auto& s, auto&) { s.dim[AXIS_Y] = 2; }, true},
        {"decimal places chosen", [](auto& s, auto&) { s.resolution = 4; }, true},
        {"an axis switched off", [](auto& s, auto&) { s.active[AXIS_Y] = 0; }, true},
        {"a file loaded",
         [](auto& s, auto& f) {
             // A loaded file changes the record and the text together: 0.05 in both against the
             // 0.02 held.
             s.encPeriod[AXIS_Y] = 0.05;
             f.periodText[AXIS_Y] = device::fieldText(0.05);
         },
         true},
        {"the same value with the decimal comma of a German interface",
         [](auto&, auto& f) {
             // With the flag set, "0,02" has to read as 0.02, which equals the period held.
             f.decimalComma = true;
             f.periodText[AXIS_X] = "0,02";
         },
         false},
        {"another value with the decimal comma",
         [](auto&, auto& f) {
             f.decimalComma = true;
             f.periodText[AXIS_X] = "0,025";
         },
         true},
        {"a file loaded, then its value typed back",
         [](auto& s, auto& f) {
             // The record still says 0.05 but the field says 0.02, the period held, and no change
             // is expected: for a period the text decides, not the record.
             s.encPeriod[AXIS_Y] = 0.05;
             f.periodText[AXIS_Y] = device::fieldText(0.02);
         },
         false},
    };
    for (const PanelCase& c : cases) {
        // Every row starts from fresh copies, so no edit reaches the next row.
        device::DeviceSettings panel = held;
        device::SendInput fields;
        for (int a = 0; a < device::AXIS_COUNT; ++a) {
            fields.periodText[a] = device::fieldText(held.encPeriod[a]);
            fields.offsetText[a] = device::fieldText(held.originOffset[a]);
        }
        c.change(panel, fields);
        EXPECT_EQ(ui::panelHoldsUnsentChanges(panel, fields, held), c.changed) << c.what;
    }
}

}  // namespace
