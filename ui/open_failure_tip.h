#pragma once
// The state text's tooltip after "Connection error!": the words for the failed open at once, and the
// port doctor's finding added when it has looked at the system. The doctor reads /proc and sysfs, which
// can take a while on a busy machine, so it runs on a thread of its own and never holds up the window;
// a later connection attempt or the window's end simply drops its finding.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/open_text.h"

namespace ui {

class DialogHost;

class FailedOpenExplainer {
  public:
    explicit FailedOpenExplainer(DialogHost& host);
    // A finding still to come is dropped.
    ~FailedOpenExplainer();
    FailedOpenExplainer(const FailedOpenExplainer&) = delete;
    FailedOpenExplainer& operator=(const FailedOpenExplainer&) = delete;

    // Sets control `controlId`'s tooltip to the explanation of the failed open of COMn and asks the
    // doctor about it. `uiLanguage` is the window's row of the texts table; `listedPorts` the port
    // numbers the window's list shows (the doctor names no other port).
    void explain(int controlId, int portNumber, const serial::OpenFailure& failure, int uiLanguage,
                 const std::vector<int>& listedPorts);

  private:
    struct Mailbox;
    DialogHost& m_host;
    std::shared_ptr<Mailbox> m_mailbox;
};

// The port doctor's question about a port that did not open, in the language given, naming only the
// ports `listedPorts` as the ports there are: made on the window's thread (it takes what it needs of the
// process's state now), answered on any thread (it may take a while). Empty where the platform has no
// doctor.
std::function<std::string()> portDoctorQuestion(int portNumber, bool german,
                                                const std::vector<int>& listedPorts);

}  // namespace ui
