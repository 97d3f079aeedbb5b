// Platforms without a port doctor: the tooltip keeps the words for the failed open.
#include "ui/open_failure_tip.h"

namespace ui {

std::function<std::string()> portDoctorQuestion(int, bool, const std::vector<int>&) {
    return {};
}

}  // namespace ui
