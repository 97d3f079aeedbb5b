#pragma once
// The folder where the window's file choosers for settings files start: the one a settings file was last
// saved to or loaded from, kept in the user's configuration folder from one run to the next.
#include <string>

namespace device {

// Empty when none is remembered, or when the folder remembered is gone.
std::string rememberedSettingsFolder();
// False when it could not be kept (no configuration folder, or it cannot be written); the choosers then
// start where they would have started anyway.
bool rememberSettingsFolder(const std::string& folder);

}  // namespace device
