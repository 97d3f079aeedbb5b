#include "ui/control_layer.h"

#include "ui/control_map.h"
#include "ui/texts.h"

namespace ui {

namespace {

bool g_misuseFatal = true;

}  // namespace

std::string spokenName(std::string_view name, std::string_view text) {
    std::string spoken = withArgument(name, text);
    // An empty text leaves no blank at the end ("Firmware:" before the first connection).
    while (!spoken.empty() && spoken.back() == ' ') spoken.pop_back();
    return spoken;
}

std::string ownDescription(int id) {
    const ControlSpec* spec = findControl(id);
    return spec != nullptr ? std::to_string(id) + " " + spec->role : std::string();
}

void setControlMisuseFatal(bool fatal) {
    g_misuseFatal = fatal;
}

bool controlMisuseFatal() {
    return g_misuseFatal;
}

}  // namespace ui
