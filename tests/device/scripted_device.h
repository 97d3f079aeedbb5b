#pragma once
// Replies the simulator cannot give by itself: a short reply, a text without a number, or no reply
// to one query only. A ScriptedDevice serves a pseudo-terminal of its own with the simulated
// device's command interpreter and model, except that the commands of its script get the scripted
// reply (or none). Like the simulator it answers from one thread that waits on the line itself, so its
// replies come as promptly as the simulator's.
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "sim/pty.h"
#include "sim/simulator.h"

namespace testsupport {

// Command line (without CR) -> reply line (without CR); std::nullopt: no reply at all.
using Script = std::map<std::string, std::optional<std::string>>;

class ScriptedDevice {
  public:
    ScriptedDevice(const sim::DeviceModel& model, Script script);
    ~ScriptedDevice();
    ScriptedDevice(const ScriptedDevice&) = delete;
    ScriptedDevice& operator=(const ScriptedDevice&) = delete;

    bool started() const { return m_started; }
    // The tool's side of the line.
    const std::string& ttyPath() const { return m_pty.ttyPath; }
    // Waits until the tool has written at least `bytes` bytes (or `timeoutMs` passed), then returns
    // everything it wrote.
    std::string received(std::size_t bytes, int timeoutMs);

  private:
    void serve();
    void answer(const std::string& line);

    sim::DeviceModel m_model;
    const Script m_script;
    sim::PtyPair m_pty;
    int m_wakeFd = -1;
    bool m_started = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_received;  // guarded by m_mutex
    std::thread m_thread;
};

}  // namespace testsupport
