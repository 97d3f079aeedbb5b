#include "ui/open_failure_tip.h"

#include <mutex>
#include <thread>

#include "device/open_text.h"
#include "device/port_list.h"
#include "ui/control_layer.h"
#include "ui/dialog_host.h"
#include "ui/texts.h"

namespace ui {

// Where the doctor's threads leave their findings. Each question has a number; only the newest
// question's finding is shown, and none once the explainer has gone.
struct FailedOpenExplainer::Mailbox {
    std::mutex mutex;
    bool open = true;
    unsigned long question = 0;
};

FailedOpenExplainer::FailedOpenExplainer(DialogHost& host) : m_host(host), m_mailbox(std::make_shared<Mailbox>()) {}

FailedOpenExplainer::~FailedOpenExplainer() {
    const std::lock_guard<std::mutex> lock(m_mailbox->mutex);
    m_mailbox->open = false;
}

void FailedOpenExplainer::explain(int controlId, int portNumber, const serial::OpenFailure& failure,
                                  int uiLanguage, const std::vector<int>& listedPorts) {
    const bool german = uiLanguage == UI_LANG_GERMAN;
    const std::string shown = device::explainOpenFailure(
        failure, portNumber, german ? device::TextLanguage::German : device::TextLanguage::English);
    m_host.controls().setToolTip(controlId, shown);
    unsigned long question = 0;
    {
        const std::lock_guard<std::mutex> lock(m_mailbox->mutex);
        question = ++m_mailbox->question;
    }
    // A network port's doctor would only connect to the server again and say the same words, while the
    // window's reconnection tries it too. An older question's finding is dropped all the same.
    if (device::isNetworkPortNumber(portNumber))
        return;
    // The thread shares nothing with the window but the mailbox; what it finds reaches the window's
    // thread through the host, and is shown only while the tooltip still shows this question's words.
    std::function<std::string()> doctor = portDoctorQuestion(portNumber, german, listedPorts);
    if (!doctor)
        return;
    std::thread([mailbox = m_mailbox, &host = m_host, controlId, question, shown, doctor = std::move(doctor)] {
        const std::string finding = doctor();
        if (finding.empty())
            return;
        const std::lock_guard<std::mutex> lock(mailbox->mutex);
        if (!mailbox->open || mailbox->question != question)
            return;
        host.post([mailbox, &host, controlId, question, shown, finding] {
            {
                const std::lock_guard<std::mutex> inner(mailbox->mutex);
                if (!mailbox->open || mailbox->question != question)
                    return;
            }
            if (host.controls().toolTip(controlId) == shown)
                host.controls().setToolTip(controlId, shown + "\n\n" + finding);
        });
    }).detach();
}

}  // namespace ui
