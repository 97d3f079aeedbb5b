#pragma once
// The single checks of the doctor, each on the facts gathered about one port. Internal to the doctor.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "doctor/doctor.h"
#include "doctor/system_view.h"
#include "doctor/texts.h"
#include "doctor/udev_rules.h"

namespace doctor {

// Where the package installs the udev rules example (set by the build from the install prefix).
extern const char* const UDEV_EXAMPLE_PATH;

struct PortFacts {
    int portNumber = 0;
    std::string device;    // the path the port maps to, as given
    std::string resolved;  // the same with links followed
    std::string ttyName;   // "ttyUSB0", "pts/3" for a pseudo-terminal
    bool pseudoTerminal = false;
    bool linkLoop = false;          // the links never reach a file
    std::optional<UsbAdapter> usb;  // set for USB adapters
    std::string label;              // "COM3 (/dev/ttyUSB0)", for the texts
};

class Checks {
  public:
    Checks(const SystemView& sys, const Options& options, const PortFacts& facts, std::vector<Finding>& out)
        : m_sys(sys), m_options(options), m_facts(facts), m_out(out) {}

    // False when the node is missing or no serial device: nothing else can be judged then.
    bool node();
    void access();
    void holders();
    void modemManager();
    void brltty();
    void latency();

  private:
    void add(Severity severity, Cause cause, std::string explanation, std::string fix);
    // A text in the options' language, with the port's {label}, {device} and {resolved} filled in too.
    std::string text(DoctorText id, std::initializer_list<device::TextField> fields = {}) const;
    bool heldBy(const std::string& processName) const;
    void lockFile(const std::function<void(int pid, const std::string& path)>& held);
    // The pseudo-terminal number behind a /dev/ptmx descriptor (its fdinfo), empty when unknown.
    std::string ptyIndexOf(const std::string& pid, const std::string& fd) const;

    const SystemView& m_sys;
    const Options& m_options;
    const PortFacts& m_facts;
    std::vector<Finding>& m_out;
    std::vector<std::string> m_holders;  // names of the other programs found holding the port
};

// The rule line that makes ModemManager leave a USB adapter alone.
std::string modemManagerIgnoreRule(const UsbAdapter& adapter);

// The finding for a USB device that brltty's rules claim; nullopt when they do not.
std::optional<Finding> brlttyFinding(const SystemView& sys, const UsbAdapter& adapter, int portNumber,
                                     const std::string& label, bool hasPort, device::TextLanguage language);

}  // namespace doctor
