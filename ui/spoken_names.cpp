/*
 * Builds spoken names by filling rows of AccessText with an axis letter, leaving a "%1" in live
 * texts for the control layer. `language` indexes the table unchecked, so it must be a valid
 * UiLanguage.
 */
#include "ui/spoken_names.h"

#include "device/settings.h"
#include "ui/settings_views.h"
#include "ui/texts.h"

namespace ui {

namespace {

// An axis out of range gives an empty letter instead of reading past AXIS_NAME.
std::string axisLetter(int axis) {
    return axis >= 0 && axis < device::AXIS_COUNT ? std::string(1, device::AXIS_NAME[axis]) : std::string();
}

}  // namespace

std::string accessibleNameOf(const AccessSpec& spec, int language, const std::string& labelText) {
    if (spec.name == SPOKEN_WITH_LABEL)
        return labelText + " %1";
    if (spec.name < 0 || spec.name >= ACC_TEXT_COUNT)
        return {};
    // "%2" is where a live text's own text goes: the control layer's "%1".
    return withValues(AccessText[language][spec.name], {axisLetter(spec.axis), "%1"});
}

// In German with "mm", "Position %1 %2" becomes "Position X %1 mm".
std::string positionName(int axis, const std::string& unit, int language) {
    return withValues(AccessText[language][ACC_POSITION],
                      {axisLetter(axis), unit.empty() ? "%1" : "%1 " + unit});
}

std::string referenceLampName(int axis, bool on, int language) {
    return withValues(AccessText[language][on ? ACC_REFERENCE_FOUND : ACC_REFERENCE_NOT_FOUND],
                      {axisLetter(axis)});
}

}  // namespace ui
