/*
 * Backs the end-to-end tests with a simulated device, a lock folder and a temporary folder of COMn
 * links. SetUp() sets the lock folder before it opens the port, and TearDown() closes the port
 * before the simulator stops. The wire checks read the simulator's log: wireIs() waits for enough
 * bytes, then wire() waits for quiet. PortsDir changes environment variables, which the whole
 * process shares, so nested objects must end in reverse order of creation to restore them.
 */
#include "tests/support/sim_fixture.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "serial/linux/lock_files.h"
#include "serial/ports.h"

namespace testsupport {

namespace {
std::string& testLockDir() {
    static std::string dir;
    return dir;
}
}  // namespace

const std::string& useTestLockDirectory() {
    std::string& dir = testLockDir();
    // A failed mkdtemp leaves this empty, so the next call tries again and the link's lock
    // directory stays as it was.
    if (dir.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "peli-locks.XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            dir = pattern;
            // Registered after the static string was constructed, so it runs before that string is
            // destroyed.
            std::atexit([] {
                std::error_code ec;
                std::filesystem::remove_all(testLockDir(), ec);
            });
        }
    }
    if (!dir.empty()) serial::os::setLockDirectory(dir);
    return dir;
}

std::string escapeBytes(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        // Where char is signed, byte 0xE9 is -23 and would print as FFFFFFE9; unsigned, it gives
        // \xE9.
        const auto u = static_cast<unsigned char>(c);
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (u < 0x20 || u >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

PortsDir::PortsDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "peli-ports.XXXXXX").string();
    if (::mkdtemp(pattern.data())) m_path = pattern;
    // The value is copied because setenv may invalidate getenv's pointer; the flag tells a
    // variable set to nothing from an unset one.
    if (const char* previous = std::getenv(serial::PORTS_DIR_ENV)) {
        m_hadPrevious = true;
        m_previous = previous;
    }
    ::setenv(serial::PORTS_DIR_ENV, m_path.c_str(), 1);
    serial::resetPortMapping();
    if (const char* previous = std::getenv("XDG_DATA_HOME")) {
        m_hadDataHome = true;
        m_previousDataHome = previous;
    }
    ::setenv("XDG_DATA_HOME", dataHome().c_str(), 1);
}

PortsDir::~PortsDir() {
    if (m_hadPrevious)
        ::setenv(serial::PORTS_DIR_ENV, m_previous.c_str(), 1);
    else
        ::unsetenv(serial::PORTS_DIR_ENV);
    if (m_hadDataHome)
        ::setenv("XDG_DATA_HOME", m_previousDataHome.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    serial::resetPortMapping();
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    // These links lie outside m_path, so remove_all does not reach them. A number linked twice is
    // listed twice; the second removal finds nothing, which is no error.
    for (const std::string& deviceLink : m_deviceLinks) std::filesystem::remove(deviceLink, ec);
}

std::string PortsDir::entry(int comNumber) const {
    return m_path + "/COM" + std::to_string(comNumber);
}

bool PortsDir::link(int comNumber, const std::string& target) {
    const std::string name = entry(comNumber);
    std::error_code ec;
    // create_symlink fails on an existing name, so an earlier link goes first. Its own result then
    // overwrites ec, so only a failed creation counts.
    std::filesystem::remove(name, ec);
    std::filesystem::create_symlink(target, name, ec);
    serial::resetPortMapping();
    const char* devices = std::getenv(COM_DEVICES_ENV);
    if (ec || devices == nullptr || *devices == '\0')
        return !ec;
    const std::string deviceLink = std::string(devices) + "/com" + std::to_string(comNumber);
    std::filesystem::remove(deviceLink, ec);
    std::filesystem::create_symlink(target, deviceLink, ec);
    m_deviceLinks.push_back(deviceLink);
    return !ec;
}

sim::Options SimLinkTest::simOptions() const {
    sim::Options options;
    options.movePositions = false;
    return options;
}

void SimLinkTest::SetUp() {
    useTestLockDirectory();
    m_sim = std::make_unique<sim::Simulator>(simOptions());
    ASSERT_TRUE(m_sim->start()) << "the simulator could not make its pseudo-terminal";
    if (openPortAtSetUp()) {
        ASSERT_TRUE(m_port.OpenDevice(m_sim->ttyPath()))
            << "cannot open " << m_sim->ttyPath() << ": " << serial::describe(m_port.lastOpenError());
    }
}

void SimLinkTest::TearDown() {
    m_port.Close();
    if (m_sim) m_sim->stop();
}

std::string SimLinkTest::wire() {
    // A pty hands written bytes over on a kernel worker: wait until nothing more comes for QUIET_MS.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
    std::string seen = m_sim->received();
    // Asks for one byte more than seen: after 9 bytes it waits for a tenth. A writer that never
    // pauses is cut off at the deadline.
    while (std::chrono::steady_clock::now() < deadline && m_sim->waitForReceived(seen.size() + 1, QUIET_MS))
        seen = m_sim->received();
    return m_sim->received();
}

::testing::AssertionResult SimLinkTest::wireIs(const std::string& expected) {
    // Without this wait, a reply slower to start than QUIET_MS would pass for silence. A timeout
    // needs no check, as the comparison reports it.
    m_sim->waitForReceived(expected.size(), WAIT_MS);
    const std::string actual = wire();
    if (actual == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the tool wrote \"" << escapeBytes(actual) << "\"\n"
                                         << "         expected \"" << escapeBytes(expected) << "\"";
}

void SimLinkTest::clearWire() {
    // Lets late bytes arrive first, or they would land in the cleared log.
    wire();
    m_sim->clearLog();
    m_commandsAtClear = m_sim->commandCount();
}

bool SimLinkTest::waitForCommands(int count, int timeoutMs) {
    // With 7 commands counted at the clear, a count of 2 waits for a total of 9.
    return m_sim->waitForCommands(m_commandsAtClear + count, timeoutMs);
}

void SimLinkTest::setFaults(const std::function<void(sim::Faults&)>& change) {
    // Changes a copy of the current faults, so those the callback leaves alone stay in force.
    sim::Faults faults = m_sim->faults();
    change(faults);
    m_sim->setFaults(faults);
}

}  // namespace testsupport
