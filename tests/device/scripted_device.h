#pragma once
// Replies the simulator cannot give by itself: a short reply, a comma decimal, a text without a
// number, or no reply to one query only. While a ScriptedDevice lives, the simulator stays silent (it
// still carries and records the wire) and this answers each command: scripted lines from the script,
// every other query as the simulated device would from its own copy of the model.
//
// Create it after the fixture's clearWire() and let it go before the next one.
#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "sim/simulator.h"

namespace testsupport {

// Command line (without CR) -> reply line (without CR); std::nullopt: no reply at all.
using Script = std::map<std::string, std::optional<std::string>>;

class ScriptedDevice {
public:
    ScriptedDevice(sim::Simulator& simulator, Script script);
    ~ScriptedDevice();
    ScriptedDevice(const ScriptedDevice&) = delete;
    ScriptedDevice& operator=(const ScriptedDevice&) = delete;

private:
    void run();
    void answer(const std::string& line);

    sim::Simulator& m_sim;
    const Script m_script;
    sim::DeviceModel m_model;
    sim::Faults m_previousFaults;
    int m_commandsAtStart;
    std::size_t m_receivedAtStart;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace testsupport
