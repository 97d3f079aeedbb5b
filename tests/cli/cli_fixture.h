#pragma once
// The in-process runs of pelimorvant-cli: the simulated device linked as COM3 in a ports directory of the
// test's own (PELIMORVANT_PORTS), the port left closed for the program to open, and its output kept.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/cli.h"
#include "tests/support/sim_fixture.h"

namespace clitest {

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
        args.insert(args.begin(), "pelimorvant-cli");
        std::vector<const char*> argv;
        for (const std::string& a : args) argv.push_back(a.c_str());
        std::ostringstream out, err;
        const int code = cli::runCli(static_cast<int>(argv.size()), argv.data(), out, err);
        m_out = out.str();
        m_err = err.str();
        return code;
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
