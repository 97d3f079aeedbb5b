#pragma once
// What a screen reader says of the main window's controls, in the interface's language: the names of the
// access map (control_map.h) with their texts (AccessText, texts.h), worked out without the window
// toolkit. The handlers give them to the control layer, which puts a live text's text where "%1" stands.
#include <string>

#include "ui/control_map.h"

namespace ui {

// A control's accessible name, "%1" where its own text goes; empty for a control named by its own text.
// `labelText`: the text of its label as the window shows it (a control spoken with its label).
std::string accessibleNameOf(const AccessSpec& spec, int language, const std::string& labelText);

// A position text's name with its unit ("X position %1 mm"); without one, "X position %1".
std::string positionName(int axis, const std::string& unit, int language);

// A reference lamp's name, lit or dark: "X reference mark found", "X reference mark not found".
std::string referenceLampName(int axis, bool on, int language);

}  // namespace ui
