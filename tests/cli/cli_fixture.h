#pragma once
// The runs of pelimorvant-cli: the simulated device linked as COM3 in a ports directory of the test's
// own (PELIMORVANT_PORTS), the port left closed for the program to open, and its output kept.
//
// The program runs in-process (runCli), unless CLI_COMMAND_ENV names a program to run instead, with the
// words of a command prefix ("wine64 /path/pelimorvant-cli.exe"): then each run is a process of its
// own, and the same tests check that build (the Windows one under Wine, with PELI_COM_DEVICES set so
// that its COM3 is the simulator's line too).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/cli/cli.h"
#include "tests/support/child_process.h"
#include "tests/support/sim_fixture.h"

namespace clitest {

inline constexpr const char* CLI_COMMAND_ENV = "PELI_CLI_COMMAND";

// The words of CLI_COMMAND_ENV (separated by blanks); empty when it is not set.
inline std::vector<std::string> externalCommand() {
    std::vector<std::string> words;
    std::istringstream in(std::getenv(CLI_COMMAND_ENV) != nullptr ? std::getenv(CLI_COMMAND_ENV) : "");
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Runs the program in this process with `args` (without its name); its output goes to `out` and `err`.
inline int runInProcess(std::vector<std::string> args, std::string& out, std::string& err) {
    args.insert(args.begin(), "pelimorvant-cli");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream o, e;
    const int code = cli::runCli(static_cast<int>(argv.size()), argv.data(), o, e);
    out = o.str();
    err = e.str();
    return code;
}

class CliFixture : public testsupport::SimLinkTest {
  protected:
    bool openPortAtSetUp() const override { return false; }

    void SetUp() override {
        SimLinkTest::SetUp();
        m_ports = std::make_unique<testsupport::PortsDir>();
        ASSERT_TRUE(m_ports->link(3, sim().ttyPath()));
    }
    void TearDown() override {
        m_ports.reset();
        SimLinkTest::TearDown();
    }

    // Runs the program with `args` (without its name); its output is in m_out and m_err.
    int run(std::vector<std::string> args) {
        if (std::vector<std::string> command = externalCommand(); !command.empty()) {
            command.insert(command.end(), args.begin(), args.end());
            testsupport::Child child(command);
            const int code = child.wait();
            m_out = child.out();
            m_err = child.err();
            return code;
        }
        return runInProcess(std::move(args), m_out, m_err);
    }

    static std::string slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::unique_ptr<testsupport::PortsDir> m_ports;
    std::string m_out;
    std::string m_err;
};

}  // namespace clitest
