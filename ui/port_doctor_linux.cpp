// The port doctor of Linux (doctor/) for the window's tooltip.
#include "doctor/doctor.h"
#include "ui/open_failure_tip.h"

namespace ui {

std::function<std::string()> portDoctorQuestion(int portNumber, bool german,
                                                const std::vector<int>& listedPorts) {
    // The options hold the port mapping and the user's identity as they are now, and the ports the
    // window's list shows.
    doctor::Options now;
    now.listedPorts = listedPorts;
    return [portNumber, german, options = std::move(now)] {
        return doctor::explainPortFailure(portNumber, options,
                                          german ? device::TextLanguage::German : device::TextLanguage::English);
    };
}

}  // namespace ui
