#include "scripted_device.h"

namespace testsupport {

namespace {
// How long the answering thread sleeps at most before it looks at its stop flag again.
constexpr int POLL_MS = 10;
}  // namespace

ScriptedDevice::ScriptedDevice(sim::Simulator& simulator, Script script)
    : m_sim(simulator), m_script(std::move(script)), m_model(simulator.model()),
      m_previousFaults(simulator.faults()), m_commandsAtStart(simulator.commandCount()),
      m_receivedAtStart(simulator.received().size()) {
    sim::Faults silent = m_previousFaults;
    silent.silent = true;
    m_sim.setFaults(silent);
    m_thread = std::thread([this] { run(); });
}

ScriptedDevice::~ScriptedDevice() {
    m_stop = true;
    m_thread.join();
    m_sim.setFaults(m_previousFaults);
}

void ScriptedDevice::run() {
    int handled = 0;
    while (!m_stop) {
        if (!m_sim.waitForCommands(m_commandsAtStart + handled + 1, POLL_MS)) continue;
        // Complete lines since the start; the simulator counts a command per CR, empty lines too.
        const std::string text = m_sim.received().substr(m_receivedAtStart);
        int line = 0;
        std::size_t begin = 0;
        for (std::size_t cr = text.find('\r'); cr != std::string::npos; cr = text.find('\r', begin)) {
            if (line++ >= handled) {
                answer(text.substr(begin, cr - begin));
                ++handled;
            }
            begin = cr + 1;
        }
    }
}

void ScriptedDevice::answer(const std::string& line) {
    const auto scripted = m_script.find(line);
    if (scripted != m_script.end()) {
        if (scripted->second) m_sim.inject(*scripted->second + "\r");
        return;
    }
    std::string reply;
    bool save = false;
    if (sim::handleCommand(m_model, line, reply, save)) m_sim.inject(reply + "\r");
}

}  // namespace testsupport
