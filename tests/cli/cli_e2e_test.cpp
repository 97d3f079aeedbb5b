// pelimorvant-cli against the simulated device through the real serial link: the program is run
// in-process (runCli) with PELIMORVANT_PORTS naming a directory in which COM3 is the simulator's line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/cli/cli.h"
#include "app/cli/exit_codes.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/sim_fixture.h"

namespace {

using cli::ExitCode;
using Json = nlohmann::ordered_json;

// A configuration unlike the simulator's default in every field, with every machine-zero mode.
sim::DeviceModel variedModel() {
    sim::DeviceModel m;
    m.encNumber = 3;
    m.resolution = 4;
    m.axis[0] = {};
    m.axis[0].encType = 3;
    m.axis[0].encPeriod = 0.02;
    m.axis[0].dim = 1;
    m.axis[0].originRef = 1;  // per reference mark
    m.axis[0].originOffset = 2.5;
    m.axis[1].encType = 2;
    m.axis[1].encPeriod = 0.5;
    m.axis[1].encDir = 1;
    m.axis[1].dim = 0;
    m.axis[1].originSw = 1;  // per reference switch
    m.axis[1].originOffset = -12.125;
    m.axis[2].encType = 1;
    m.axis[2].encPeriod = 0.04;
    m.axis[2].dim = 4;
    m.axis[2].originOffset = 0.75;  // per instruction
    return m;
}

void expectSameSettings(const sim::DeviceModel& a, const sim::DeviceModel& b) {
    EXPECT_EQ(a.encNumber, b.encNumber);
    EXPECT_EQ(a.resolution, b.resolution);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a.axis[i].encType, b.axis[i].encType);
        EXPECT_EQ(a.axis[i].encDir, b.axis[i].encDir);
        EXPECT_EQ(a.axis[i].dim, b.axis[i].dim);
        EXPECT_EQ(a.axis[i].encPeriod, b.axis[i].encPeriod);
        EXPECT_EQ(a.axis[i].originOffset, b.axis[i].originOffset);
        EXPECT_EQ(a.axis[i].originSw, b.axis[i].originSw);
        EXPECT_EQ(a.axis[i].originRef, b.axis[i].originRef);
    }
}

// The set commands ("\r!..." and "!pos") among everything the tool wrote, in order.
std::vector<std::string> setCommands(const std::string& wire) {
    std::vector<std::string> commands;
    std::size_t at = 0;
    while ((at = wire.find('!', at)) != std::string::npos) {
        const std::size_t end = wire.find('\r', at);
        commands.push_back(wire.substr(at, end - at));
        at = end;
    }
    return commands;
}

class CliTest : public clitest::CliFixture {
  protected:
    std::string file(const std::string& name, const std::string& content = {}) {
        const std::string path = m_ports->path() + "/" + name;
        if (!content.empty())
            std::ofstream(path, std::ios::binary) << content;
        return path;
    }
};

// The round trip of the identification, in tenths of a millisecond as the program writes it.
bool isRoundTripText(const std::string& text) {
    const std::size_t point = text.find('.');
    return point != std::string::npos && point > 0 && point + 2 == text.size() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

TEST_F(CliTest, IdentifyPrintsTheVersionReplyAndTheRoundTrip) {
    EXPECT_EQ(run({"identify", "com3"}), 0) << m_err;
    const std::string head = "Pelimorvant 3D V1.03\nround trip: ";
    ASSERT_EQ(m_out.substr(0, head.size()), head) << m_out;
    ASSERT_EQ(m_out.substr(m_out.size() - 4), " ms\n") << m_out;
    EXPECT_TRUE(isRoundTripText(m_out.substr(head.size(), m_out.size() - 4 - head.size()))) << m_out;
    EXPECT_TRUE(wireIs("?version\r"));

    clearWire();
    EXPECT_EQ(run({"identify", "COM3", "--format", "json"}), 0) << m_err;
    const Json doc = Json::parse(m_out);
    EXPECT_EQ(doc.size(), 3u) << m_out;
    EXPECT_EQ(doc["firmware"], "Pelimorvant 3D V1.03");
    EXPECT_EQ(doc["pelimorvant"], true);
    ASSERT_TRUE(doc["round_trip_ms"].is_number()) << m_out;
    EXPECT_GE(doc["round_trip_ms"].get<double>(), 0.0);
    EXPECT_EQ(m_out.back(), '\n');
    EXPECT_TRUE(wireIs("?version\r"));
}

// A version reply with escape sequences, a bell and C1 bytes reaches the terminal escaped; the backup
// keeps the device's Windows-1252 text exactly.
TEST_F(CliTest, DeviceTextIsEscapedForPeopleAndExactInJson) {
    sim().update([](sim::DeviceModel& m) { m.version = "Pelimorvant 3D \x1b[2J\x07V1\x9b\x80\xb5"; });
    EXPECT_EQ(run({"identify", "COM3"}), 0) << m_err;
    EXPECT_EQ(m_out.substr(0, m_out.find('\n') + 1), "Pelimorvant 3D \\x1b[2J\\x07V1\\x9b\\x80\u00b5\n");
    EXPECT_EQ(run({"identify", "COM3", "-f", "json"}), 0) << m_err;
    EXPECT_EQ(Json::parse(m_out)["firmware"], "Pelimorvant 3D \x1b[2J\x07V1\u203a\u20ac\u00b5");
    EXPECT_NE(m_out.find("\\u001b[2J\\u0007V1"), std::string::npos) << m_out;

    ASSERT_EQ(run({"read", "COM3"}), 0) << m_err;
    EXPECT_EQ(Json::parse(m_out)["firmware"], "Pelimorvant 3D \x1b[2J\x07V1\u203a\u20ac\u00b5");
    EXPECT_NE(m_out.find("\\u001b[2J\\u0007V1"), std::string::npos) << m_out;

    sim().update([](sim::DeviceModel& m) { m.version = "Acme\x1b]0;owned\x07"; });
    EXPECT_EQ(run({"zero", "COM3", "x"}), cli::toInt(ExitCode::NOT_PELIMORVANT));
    EXPECT_NE(m_err.find("(it answered \"Acme\\x1b]0;owned\\x07\")"), std::string::npos) << m_err;
}

TEST_F(CliTest, ExitCodesNameTheCause) {
    EXPECT_EQ(run({"identify", "COM4"}), cli::toInt(ExitCode::PORT_ABSENT));
    EXPECT_NE(m_err.find("COM4 is not present"), std::string::npos) << m_err;

    ASSERT_TRUE(port().OpenDevice(sim().ttyPath()));  // another program holds the line
    EXPECT_EQ(run({"read", "COM3"}), cli::toInt(ExitCode::PORT_BUSY));
    EXPECT_NE(m_err.find("held by another program"), std::string::npos) << m_err;
    port().Close();
    EXPECT_EQ(wire(), "");

    sim().update([](sim::DeviceModel& m) { m.version = "Acme Widget 2.0"; });
    EXPECT_EQ(run({"identify", "COM3"}), cli::toInt(ExitCode::NOT_PELIMORVANT));
    EXPECT_EQ(m_out.substr(0, m_out.find('\n')), "Acme Widget 2.0");
    EXPECT_NE(m_err.find("not a Pelimorvant 3D (it answered \"Acme Widget 2.0\")"), std::string::npos)
        << m_err;
    EXPECT_EQ(run({"zero", "COM3", "x"}), cli::toInt(ExitCode::NOT_PELIMORVANT));
    EXPECT_EQ(setCommands(wire()), std::vector<std::string>{});

    setFaults([](sim::Faults& f) { f.silent = true; });
    EXPECT_EQ(run({"identify", "COM3"}), cli::toInt(ExitCode::NO_ANSWER));
    EXPECT_EQ(m_out, "");
    EXPECT_NE(m_err.find("no answer on COM3"), std::string::npos) << m_err;
}

TEST_F(CliTest, ReadPrintsTheDocumentedJson) {
    ASSERT_EQ(run({"read", "COM3"}), 0) << m_err;
    Json axis = {
        {"in_use", true},   {"type", 3},    {"signal_period_mm", 0.02},
        {"reverse", false}, {"unit", "mm"}, {"machine_zero", {{"mode", "not_used"}, {"offset_mm", 0.0}}}};
    const Json expected = {{"firmware", "Pelimorvant 3D V1.03"},
                           {"decimal_places", 3},
                           {"axes", {{"x", axis}, {"y", axis}, {"z", axis}}}};
    EXPECT_EQ(m_out, expected.dump(2) + "\n");

    const std::string backup = file("backup.json");
    ASSERT_EQ(run({"read", "COM3", "--output", backup}), 0) << m_err;
    EXPECT_EQ(m_out, "");
    EXPECT_EQ(slurp(backup), expected.dump(2) + "\n");
    EXPECT_EQ(run({"read", "COM3", "-o", m_ports->path() + "/no-such-dir/backup.json"}),
              cli::toInt(ExitCode::OUTPUT_FAILED));
}

TEST_F(CliTest, ReadThatMissesAReplyGivesNoDocument) {
    // The machine-zero pair 1, 1 is none of the four modes: a backup could not say what the axis uses.
    sim().update([](sim::DeviceModel& m) { m.axis[1].originSw = m.axis[1].originRef = 1; });
    EXPECT_EQ(run({"read", "COM3"}), cli::toInt(ExitCode::NO_ANSWER));
    EXPECT_EQ(m_out, "");
    EXPECT_NE(m_err.find("the machine-zero mode of axis Y"), std::string::npos) << m_err;
}

// A value that no command can send, or that `write` would refuse, makes no backup: a backup must restore.
TEST_F(CliTest, ReadRefusesValuesABackupCouldNotRestore) {
    struct Case {
        const char* message;
        std::function<void(sim::DeviceModel&)> change;
    };
    const Case cases[] = {
        {"axes.x.signal_period_mm: the device reports nan",
         [](sim::DeviceModel& m) { m.axis[0].encPeriod = std::nan(""); }},
        {"axes.z.machine_zero.offset_mm: the device reports -inf",
         [](sim::DeviceModel& m) { m.axis[2].originOffset = -HUGE_VAL; }},
        // "per instruction" by its offset, but the offset command would send 0, making it "not used".
        {"axes.y.machine_zero.offset_mm: 4e-05 goes out as 0",
         [](sim::DeviceModel& m) { m.axis[1].originOffset = 0.00004; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        sim().setModel(sim::DeviceModel{});
        sim().update(c.change);
        const std::string backup = file("backup.json");
        EXPECT_EQ(run({"read", "COM3", "-o", backup}), cli::toInt(ExitCode::NO_ANSWER));
        EXPECT_NE(m_err.find("a backup could not restore; nothing was written:\n  " + std::string(c.message)),
                  std::string::npos)
            << m_err;
        EXPECT_FALSE(std::ifstream(backup).good());
        EXPECT_EQ(run({"read", "COM3"}), cli::toInt(ExitCode::NO_ANSWER));
        EXPECT_EQ(m_out, "");
    }
}

// Backup, change everything, restore: the device ends exactly as it began, and the restore sends the
// window's Send sequence with an "!enctype" only for the axes whose type changes.
TEST_F(CliTest, BackupAndRestoreRoundTrip) {
    const sim::DeviceModel original = variedModel();
    sim().setModel(original);
    const std::string backup = file("backup.json");
    ASSERT_EQ(run({"read", "COM3", "-o", backup}), 0) << m_err;
    const std::string backupText = slurp(backup);

    Json changed = Json::parse(backupText);
    changed["decimal_places"] = 2;
    changed["axes"]["x"]["machine_zero"] = {{"mode", "not_used"}, {"offset_mm", 0.0}};
    changed["axes"]["x"]["reverse"] = true;
    changed["axes"]["y"]["in_use"] = false;
    changed["axes"]["z"]["in_use"] = false;
    changed["axes"]["y"]["type"] = 3;
    changed["axes"]["y"]["signal_period_mm"] = 0.004;
    changed["axes"]["y"]["unit"] = "cm";
    changed["axes"]["z"]["machine_zero"] = {{"mode", "per_reference_switch"}, {"offset_mm", 999.5}};
    const std::string changedPath = file("changed.json", changed.dump(2));
    clearWire();
    ASSERT_EQ(run({"write", "COM3", changedPath}), 0) << m_err;
    const std::vector<std::string> sent = {
        "!encnumber 1",  "!enctype y 3",   "!encperiod 0.0200000000 0.0040000000 0.0400000000",
        "!encdir 1 1 0", "!dim 1 2 4",     "!originoffset 0.0000 -12.1250 999.5000",
        "!originsw x 0", "!originref x 0", "!originref y 0",
        "!originsw y 1", "!originref z 0", "!originsw z 1",
        "!resolution 2",
    };
    EXPECT_EQ(setCommands(wire()), sent);
    EXPECT_EQ(sim().saveCount(), 0);
    ASSERT_EQ(run({"read", "COM3"}), 0) << m_err;
    EXPECT_EQ(Json::parse(m_out), changed);

    ASSERT_EQ(run({"write", "COM3", backup, "--save"}), 0) << m_err;
    EXPECT_NE(m_out.find("saved"), std::string::npos);
    EXPECT_EQ(sim().saveCount(), 1);
    expectSameSettings(sim().model(), original);
    ASSERT_EQ(run({"read", "COM3"}), 0) << m_err;
    EXPECT_EQ(m_out, backupText);
}

// A device whose every 7th reply begins 60 ms late and then trickles at 10 ms a byte: a query whose reply
// is cut by the line bound is asked again once the line is in step, so every backup is the device's
// exact settings, and so is a restore's read-back.
TEST_F(CliTest, BackupsOfAnOccasionallySlowDeviceAreExact) {
    sim().setModel(variedModel());
    ASSERT_EQ(run({"read", "COM3"}), 0) << m_err;
    const std::string prompt = m_out;
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        setFaults([](sim::Faults& f) { f.slowEvery = 0; });  // the countdown starts again with each run
        setFaults([](sim::Faults& f) {
            f.slowEvery = 7;
            f.slowLatencyMs = 60;
            f.slowByteGapMs = 10;
        });
        ASSERT_EQ(run({"read", "COM3"}), 0) << m_err;
        EXPECT_EQ(m_out, prompt);
    }
    const std::string backup = file("backup.json", prompt);
    EXPECT_EQ(run({"write", "COM3", backup, "--save"}), 0) << m_err;
    EXPECT_EQ(sim().saveCount(), 1);
}

// A device holding values the window would refuse (a period of 12.5, unit 7, nine decimals) restores
// from its own backup all the same; so does one whose periods are too large for the period command.
TEST_F(CliTest, BackupOfOutOfRangeValuesRestores) {
    sim().update([](sim::DeviceModel& m) {
        m.axis[0].encPeriod = 12.5;
        m.axis[1].dim = 7;
        m.axis[2].encDir = 2;
        m.resolution = 9;
    });
    const sim::DeviceModel before = sim().model();
    const std::string backup = file("odd.json");
    ASSERT_EQ(run({"read", "COM3", "-o", backup}), 0) << m_err;
    EXPECT_NE(slurp(backup).find("\"unit\": 7"), std::string::npos);
    ASSERT_EQ(run({"write", "COM3", backup}), 0) << m_err;
    expectSameSettings(sim().model(), before);

    sim().update([](sim::DeviceModel& m) {
        for (sim::AxisModel& a : m.axis) a.encPeriod = 123456.5;
    });
    ASSERT_EQ(run({"read", "COM3", "-o", backup}), 0) << m_err;
    clearWire();
    EXPECT_EQ(run({"write", "COM3", backup}), 0) << m_err;
    EXPECT_EQ(wire().find("!encperiod"), std::string::npos);
    EXPECT_EQ(sim().model().axis[2].encPeriod, 123456.5);
}

// More decimals than a command carries: sent rounded, each rounding named with the key, the file's value
// and the value sent, and a code of its own instead of success. Decimals the command does carry go out
// exactly, not cut to the six of the window's fields.
TEST_F(CliTest, WriteNamesValuesSentRounded) {
    ASSERT_EQ(run({"read", "COM3"}), 0);
    Json doc = Json::parse(m_out);
    doc["axes"]["x"]["signal_period_mm"] = 0.0123456789012;
    doc["axes"]["y"]["signal_period_mm"] = 0.0000004;
    doc["axes"]["z"]["machine_zero"] = {{"mode", "per_instruction"}, {"offset_mm", -12.34567}};
    clearWire();
    EXPECT_EQ(run({"write", "COM3", file("fine.json", doc.dump())}), cli::toInt(ExitCode::ROUNDED)) << m_err;
    const std::vector<std::string> commands = setCommands(wire());
    EXPECT_NE(
        std::find(commands.begin(), commands.end(), "!encperiod 0.0123456789 0.0000004000 0.0200000000"),
        commands.end());
    EXPECT_NE(std::find(commands.begin(), commands.end(), "!originoffset 0.0000 0.0000 -12.3457"),
              commands.end());
    EXPECT_EQ(m_err,
              "pelimorvant-cli: " + file("fine.json") +
                  " gives values with more decimals than the device commands carry; they were sent rounded:\n"
                  "  axes.x.signal_period_mm: 0.0123456789012 in the file, sent as 0.0123456789 (the command "
                  "carries 10 decimals)\n"
                  "  axes.z.machine_zero.offset_mm: -12.34567 in the file, sent as -12.3457 (the command "
                  "carries 4 decimals)\n");
    EXPECT_EQ(m_out.find("every setting as sent"), std::string::npos) << m_out;
    EXPECT_NE(m_out.find("2 values of the file went out rounded"), std::string::npos) << m_out;
    EXPECT_EQ(sim().model().axis[1].encPeriod, 0.0000004);

    // The device's own values, backed up and restored, are no rounding.
    const std::string backup = file("backup.json");
    ASSERT_EQ(run({"read", "COM3", "-o", backup}), 0) << m_err;
    EXPECT_EQ(run({"write", "COM3", backup}), 0) << m_err;
    EXPECT_EQ(m_err, "");
}

struct BadFile {
    const char* name;
    const char* key;   // named in the message
    bool needsDevice;  // refused only after the device was read (its queries are on the wire)
};

TEST_F(CliTest, RefusedFilesSendNothing) {
    ASSERT_EQ(run({"read", "COM3"}), 0);
    const Json good = Json::parse(m_out);
    const sim::DeviceModel before = sim().model();
    const auto with = [&](const std::function<void(Json&)>& change) {
        Json doc = good;
        change(doc);
        return doc.dump(2);
    };
    const std::vector<std::pair<BadFile, std::string>> cases = {
        {{"syntax", "(file): not valid JSON", false}, "{\"decimal_places\": 3"},
        {{"unknown key", "axes.x.colour: unknown key", false},
         with([](Json& d) { d["axes"]["x"]["colour"] = 1; })},
        {{"wrong type", "axes.y.reverse: must be true or false", false},
         with([](Json& d) { d["axes"]["y"]["reverse"] = "yes"; })},
        {{"chain", "axes.z.in_use: axis Z can be in use only when axis Y is", false},
         with([](Json& d) { d["axes"]["y"]["in_use"] = false; })},
        {{"period range", "axes.y.signal_period_mm: 10.5 is outside 0 to 10", true},
         with([](Json& d) { d["axes"]["y"]["signal_period_mm"] = 10.5; })},
        {{"offset range", "axes.z.machine_zero.offset_mm: 1000.5 is outside", true}, with([](Json& d) {
             d["axes"]["z"]["machine_zero"] = {{"mode", "per_instruction"}, {"offset_mm", 1000.5}};
         })},
        {{"decimals range", "decimal_places: 7 is outside 0 to 6", true},
         with([](Json& d) { d["decimal_places"] = 7; })},
        // Once a crash (the nesting) and a message of half a megabyte (the value).
        {{"deep nesting", "[0][0][0][0][0][0][0][0]: nested deeper than 8 levels", false},
         std::string(200000, '[') + std::string(200000, ']')},
        {{"huge value", "axes.x.unit: must be one of", false},
         with([](Json& d) { d["axes"]["x"]["unit"] = Json::array({std::string(500000, 'A')}); })},
    };
    for (const auto& [bad, text] : cases) {
        SCOPED_TRACE(bad.name);
        clearWire();
        EXPECT_EQ(run({"write", "COM3", file("bad.json", text)}), cli::toInt(ExitCode::INVALID_FILE));
        EXPECT_NE(m_err.find(std::string("bad.json: ") + bad.key), std::string::npos) << m_err;
        EXPECT_NE(m_err.find("nothing was sent"), std::string::npos) << m_err;
        EXPECT_LT(m_err.size(), 1000u);
        const std::string seen = wire();
        if (bad.needsDevice)
            EXPECT_EQ(setCommands(seen), std::vector<std::string>{}) << testsupport::escapeBytes(seen);
        else
            EXPECT_EQ(seen, "") << "the port must not even be opened";
    }
    EXPECT_EQ(run({"write", "COM3", file("absent.json")}), cli::toInt(ExitCode::INVALID_FILE));
    expectSameSettings(sim().model(), before);
}

TEST_F(CliTest, WriteReportsWhatTheDeviceDidNotTake) {
    const std::string backup = file("backup.json");
    ASSERT_EQ(run({"read", "COM3", "-o", backup}), 0);
    // Replies with decimal commas: every period and offset reads back cut at the comma.
    setFaults([](sim::Faults& f) { f.commaDecimals = true; });
    EXPECT_EQ(run({"write", "COM3", backup}), cli::toInt(ExitCode::NOT_TAKEN));
    EXPECT_NE(m_err.find("axes.x.signal_period_mm: sent 0.02, the device reports 0.0"), std::string::npos)
        << m_err;
}

TEST_F(CliTest, WriteStopsWhenTheDeviceDoesNotAnswerTheRead) {
    const std::string backup = file("backup.json");
    ASSERT_EQ(run({"read", "COM3", "-o", backup}), 0);
    setFaults([](sim::Faults& f) { f.silent = true; });
    clearWire();
    EXPECT_EQ(run({"write", "COM3", backup}), cli::toInt(ExitCode::NO_ANSWER));
    EXPECT_EQ(setCommands(wire()), std::vector<std::string>{});
}

TEST_F(CliTest, ZeroSendsTheAxisCommand) {
    EXPECT_EQ(run({"zero", "COM3", "Y"}), 0) << m_err;
    EXPECT_TRUE(wireIs("?version\r!pos y 0\r"));
}

TEST_F(CliTest, PortsListsTheMappedPorts) {
    ASSERT_TRUE(m_ports->link(12, "/dev/null"));  // no serial device: left out
    EXPECT_EQ(run({"ports"}), 0) << m_err;
    EXPECT_EQ(m_out, "COM3\t" + m_ports->entry(3) + "\n");
}

class CliMonitorTest : public CliTest {
  protected:
    void SetUp() override {
        CliTest::SetUp();
        sim().update([](sim::DeviceModel& m) {
            m.encNumber = 2;
            m.resolution = 2;
            m.axis[0].position = 12.5;
            m.axis[0].encRefStatus = 1;
            m.axis[1].position = -3.25;
            m.axis[1].dim = 0;
            m.axis[1].amplitude = 57;
        });
    }
};

TEST_F(CliMonitorTest, TextLinesForEachPolledTick) {
    ASSERT_EQ(run({"monitor", "COM3", "--count", "3", "--amplitudes"}), 0) << m_err;
    const std::string line =
        "X:        12.50 mm   REF  60 %  |  Y:        -3.25 \u00b5m   ---  57 %  |  OK\n";
    EXPECT_EQ(m_out, line + line + line);
    // Polling starts straight after the settings read, with the amplitude query on every tick.
    const std::string tick = "\r\r?pos\r\r?encrefstatusl\r\r?swrefstatusl\r\r?encamp\r\r?err\r";
    const std::string seen = wire();
    ASSERT_GE(seen.size(), 3 * tick.size());
    EXPECT_EQ(seen.substr(seen.size() - 3 * tick.size()), tick + tick + tick)
        << testsupport::escapeBytes(seen);
}

TEST_F(CliMonitorTest, CsvAndJsonLines) {
    ASSERT_EQ(run({"monitor", "COM3", "-n", "2", "--format", "csv"}), 0) << m_err;
    std::istringstream csv(m_out);
    std::string header, first, second, rest;
    std::getline(csv, header);
    std::getline(csv, first);
    std::getline(csv, second);
    EXPECT_FALSE(std::getline(csv, rest));
    EXPECT_EQ(header, "tick,time_ms,x_position,x_unit,x_ref,y_position,y_unit,y_ref,error");
    EXPECT_EQ(first.substr(0, 2), "1,");
    EXPECT_EQ(first.substr(first.find(',', 2)), ",12.50,mm,1,-3.25,\u00b5m,0,0");

    ASSERT_EQ(run({"monitor", "COM3", "-n", "2", "-f", "json", "-a"}), 0) << m_err;
    std::istringstream json(m_out);
    for (int i = 1; std::getline(json, first); ++i) {
        const Json line = Json::parse(first);
        EXPECT_EQ(line["tick"], i);
        EXPECT_EQ(line["axes"]["x"]["position"], 12.5);
        EXPECT_EQ(line["axes"]["y"]["amplitude"], 57);
        EXPECT_EQ(line["error"], 0);
        EXPECT_FALSE(line["axes"].contains("z"));
    }
}

// A device that falls silent once monitoring has begun: every value of its ticks is missing, and shown
// as missing in every format, never as the zero a tick starts with.
TEST_F(CliMonitorTest, ValuesThatNeverCameAreMissingInEveryFormat) {
    for (const char* format : {"text", "csv", "json"}) {
        SCOPED_TRACE(format);
        setFaults([](sim::Faults& f) { f.silentAfterCommands = -1; });
        clearWire();  // the last run's commands all handled, so that the count below is theirs
        const int handled = sim().commandCount();
        // Silent once the identification (1 command) and the settings read have been answered: its
        // resynchronisation and its ten queries, each with the empty command its leading CR ends (21).
        setFaults([&](sim::Faults& f) { f.silentAfterCommands = handled + 1 + 21; });
        ASSERT_EQ(run({"monitor", "COM3", "-n", "2", "-a", "--format", format}), 0) << m_err;
        std::istringstream lines(m_out);
        std::string line;
        if (std::string(format) == "csv")
            std::getline(lines, line);  // the header
        int count = 0;
        for (; std::getline(lines, line); ++count) {
            if (std::string(format) == "text") {
                EXPECT_EQ(line,
                          "X:            ? mm    ?      ?  |  Y:            ? \u00b5m    ?      ?  |  ?");
            } else if (std::string(format) == "csv") {
                EXPECT_EQ(line.substr(line.find(',', line.find(',') + 1)), ",,mm,,,,\u00b5m,,,");
            } else {
                const Json tick = Json::parse(line);
                for (const char* axis : {"x", "y"}) {
                    EXPECT_TRUE(tick["axes"][axis]["position"].is_null()) << axis;
                    EXPECT_TRUE(tick["axes"][axis]["ref"].is_null()) << axis;
                    EXPECT_TRUE(tick["axes"][axis]["amplitude"].is_null()) << axis;
                }
                EXPECT_TRUE(tick["error"].is_null());
            }
        }
        EXPECT_EQ(count, 2);
    }
}

TEST_F(CliMonitorTest, StopsWithTheLinkLostCodeWhenTheLineHangsUp) {
    // Commands as the simulator counts them (the leading CR of a query ends an empty one): identification 1,
    // settings read 24, each tick 9. The line hangs up after the third tick.
    setFaults([](sim::Faults& f) { f.hangUpAfterCommands = 1 + 24 + 3 * 9; });
    EXPECT_EQ(run({"monitor", "COM3"}), cli::toInt(ExitCode::LINK_LOST));
    EXPECT_NE(m_err.find("link to the device on COM3 was lost"), std::string::npos) << m_err;
    EXPECT_EQ(std::count(m_out.begin(), m_out.end(), '\n'), 3) << m_out;
    EXPECT_EQ(m_out.back(), '\n');
}

}  // namespace
