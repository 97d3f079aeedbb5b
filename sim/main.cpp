// pelimorvant-sim: serves a simulated Pelimorvant 3D on a pseudo-terminal until SIGINT or SIGTERM.
// Prints the tty path on the first line of its output and, with --ports and --com, the COMn link on
// the second, so that a script can wait for them. SIGUSR1 unplugs the device (a hang-up, its link
// removed; the line "unplugged" follows), SIGUSR2 plugs it in again (a new pty under the same link;
// its path follows as a line).
#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <string>

#include "sim/line_link.h"
#include "sim/simulator.h"
#include "sim/state_file.h"

namespace {

// Printed on two ways out: --help sends it to stdout and exits with 0, usageError() sends it to
// stderr after its message and exits with 2. An option appears in four places that must agree:
// here, in OptionId, in LONG_OPTIONS and in the switch in main.
const char USAGE[] =
    "usage: pelimorvant-sim [options]\n"
    "Serves a simulated Pelimorvant 3D on a pseudo-terminal until interrupted.\n"
    "  --ports DIR          with --com: create DIR/COMn linked to the pseudo-terminal (refused when\n"
    "                       DIR/COMn exists, unless a simulator left it behind)\n"
    "  --com N              the port number n of DIR/COMn\n"
    "  --baud N             pace the line at N baud, 8N1 (e.g. 115200); default: no pacing\n"
    "  --state FILE         load the settings from FILE at start; \"!save\" writes them to it\n"
    "  --still              positions do not move\n"
    "  --latency-ms N       think time before each reply\n"
    "  --jitter-ms MIN-MAX  think time drawn anew for each reply, uniformly from MIN to MAX\n"
    "  --seed N             seed of the --jitter-ms draws (default 1: runs repeat)\n"
    "  --byte-gap-ms N      replies leave one byte at a time, N ms apart\n"
    "  --save-delay-ms N    \"!save\" is acknowledged after storing for N ms\n"
    "  --slow-replies N:LATE:GAP  every Nth reply begins LATE ms after its command and leaves\n"
    "                       one byte every GAP ms (a Bluetooth adapter forwarding byte by byte)\n"
    "  --trickle-ms N       answer nothing; send a byte every N ms instead, never a CR\n"
    "  --stop-reading       never read the line: what the tool writes piles up\n"
    "  --silent             answer nothing\n"
    "  --silent-after N     answer nothing once N commands have been handled (empty lines count)\n"
    "  --no-cr              replies without their CR\n"
    "  --overlong           replies padded past 63 characters\n"
    "  --comma              a comma as decimal separator in replies\n"
    "  --garbage            replies of binary bytes\n"
    "  --split              replies written one byte at a time\n"
    "  --unasked TEXT       send the line TEXT unasked before the first reply\n"
    "  --hang-up-after N    close the line after N commands (empty lines count)\n"
    "  --hang-up-bytes K    with --hang-up-after: close it after K bytes of the next reply\n"
    "  --stall N:MS         after N commands, answer nothing for MS ms, then answer every command\n"
    "                       that came meanwhile, late and in order (a device busy for a moment)\n"
    "  --travel A:LOW:HIGH:SPEED  axis A (x, y, z) travels back and forth between LOW and HIGH at\n"
    "                       SPEED units per second; its amplitude and reference mark follow it\n"
    "  --weak A:FROM:TO:PERCENT   with --travel: the amplitude is PERCENT between FROM and TO\n"
    "  --mark A:POSITION    with --travel: a reference mark at POSITION (repeatable)\n"
    "  --help\n"
    "Signals: SIGUSR1 unplugs the device (hang-up, COMn link removed; prints \"unplugged\"),\n"
    "SIGUSR2 plugs it in again (a new pseudo-terminal under the same COMn link; prints its path).\n";

// The demo's axes drift slowly, each in its own direction, so that live values visibly change.
constexpr double DEMO_VELOCITY[3] = {0.5, -0.25, 0.05};  // units per second

// Reads a whole decimal number and leaves `value` alone when it fails. An empty text fails because
// strtol consumes nothing (end == text), "12x" because the character after the 12 is not the end
// of the text. The bound of one thousand million keeps the cast to a 32-bit int lossless where
// long is wider.
bool toInt(const char* text, int& value) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a leftover value would
    // make a good number fail the test below.
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < -1000000000L || v > 1000000000L) return false;
    value = static_cast<int>(v);
    return true;
}

// The codes start above the range of a char, so that none of them equals the '?' that getopt_long
// returns for an option it cannot take.
enum OptionId {
    OPT_PORTS = 1000, OPT_COM, OPT_BAUD, OPT_STATE, OPT_STILL, OPT_LATENCY, OPT_SILENT, OPT_NO_CR,
    OPT_OVERLONG, OPT_COMMA, OPT_GARBAGE, OPT_SPLIT, OPT_UNASKED, OPT_HANG_UP_AFTER, OPT_HANG_UP_BYTES, OPT_SILENT_AFTER, OPT_HELP,
    OPT_JITTER, OPT_SEED, OPT_BYTE_GAP, OPT_SAVE_DELAY, OPT_TRICKLE, OPT_STOP_READING,
    OPT_TRAVEL, OPT_WEAK, OPT_MARK, OPT_SLOW_REPLIES, OPT_STALL,
};

// Because the flag pointers are null, getopt_long returns the last column, the OptionId. The row
// of zeros ends the table and must stay last.
const option LONG_OPTIONS[] = {
    {"ports", required_argument, nullptr, OPT_PORTS},
    {"com", required_argument, nullptr, OPT_COM},
    {"baud", required_argument, nullptr, OPT_BAUD},
    {"state", required_argument, nullptr, OPT_STATE},
    {"still", no_argument, nullptr, OPT_STILL},
    {"latency-ms", required_argument, nullptr, OPT_LATENCY},
    {"jitter-ms", required_argument, nullptr, OPT_JITTER},
    {"seed", required_argument, nullptr, OPT_SEED},
    {"byte-gap-ms", required_argument, nullptr, OPT_BYTE_GAP},
    {"save-delay-ms", required_argument, nullptr, OPT_SAVE_DELAY},
    {"slow-replies", required_argument, nullptr, OPT_SLOW_REPLIES},
    {"trickle-ms", required_argument, nullptr, OPT_TRICKLE},
    {"stop-reading", no_argument, nullptr, OPT_STOP_READING},
    {"silent", no_argument, nullptr, OPT_SILENT},
    {"no-cr", no_argument, nullptr, OPT_NO_CR},
    {"overlong", no_argument, nullptr, OPT_OVERLONG},
    {"comma", no_argument, nullptr, OPT_COMMA},
    {"garbage", no_argument, nullptr, OPT_GARBAGE},
    {"split", no_argument, nullptr, OPT_SPLIT},
    {"unasked", required_argument, nullptr, OPT_UNASKED},
    {"hang-up-after", required_argument, nullptr, OPT_HANG_UP_AFTER},
    {"silent-after", required_argument, nullptr, OPT_SILENT_AFTER},
    {"hang-up-bytes", required_argument, nullptr, OPT_HANG_UP_BYTES},
    {"stall", required_argument, nullptr, OPT_STALL},
    {"help", no_argument, nullptr, OPT_HELP},
    {"travel", required_argument, nullptr, OPT_TRAVEL},
    {"weak", required_argument, nullptr, OPT_WEAK},
    {"mark", required_argument, nullptr, OPT_MARK},
    {nullptr, 0, nullptr, 0},
};

// "MIN-MAX" with 0 <= MIN <= MAX.
bool toRange(const char* text, int& low, int& high) {
    // The first dash divides the text: "20-50" gives 20 and 50. A text that begins with a dash is
    // refused at once, which rules out a negative MIN.
    const char* dash = std::strchr(text, '-');
    if (dash == nullptr || dash == text) return false;
    const std::string first(text, static_cast<std::size_t>(dash - text));
    // The last condition also refuses "0-0". One or both numbers may already be stored when this
    // fails; main exits on a false result, so they are not used then.
    return toInt(first.c_str(), low) && toInt(dash + 1, high) && low >= 0 && high >= low && high > 0;
}

// "N:LATE:GAP" with N >= 1 and LATE, GAP >= 0.
bool toSlowReplies(const char* text, sim::Faults& faults) {
    // "3:200:15" has its colons at 1 and 5 and gives every = 3, late = 200, gap = 15. A third
    // colon would stay in the last part, where toInt refuses it.
    const std::string all = text;
    const std::size_t first = all.find(':');
    // Without a first colon `second` becomes npos as well, so the one test below covers both.
    const std::size_t second = first == std::string::npos ? first : all.find(':', first + 1);
    if (second == std::string::npos) return false;
    int every = 0, late = 0, gap = 0;
    const std::string lateText = all.substr(first + 1, second - first - 1);
    if (!toInt(all.substr(0, first).c_str(), every) || !toInt(lateText.c_str(), late) ||
        !toInt(all.substr(second + 1).c_str(), gap) || every < 1 || late < 0 || gap < 0)
        return false;
    // Stored only after all three numbers have passed, so a refused text leaves the faults as they
    // were.
    faults.slowEvery = every;
    faults.slowLatencyMs = late;
    faults.slowByteGapMs = gap;
    return true;
}

// "N:MS" with N >= 0 and MS >= 1.
bool toStall(const char* text, sim::Faults& faults) {
    // "5:2000" gives after = 5 and ms = 2000. A second colon would stay in the text for ms and
    // fail there. N may be 0, but a stall of 0 ms is refused.
    const std::string all = text;
    const std::size_t colon = all.find(':');
    if (colon == std::string::npos) return false;
    int after = 0, ms = 0;
    if (!toInt(all.substr(0, colon).c_str(), after) || !toInt(all.substr(colon + 1).c_str(), ms) || after < 0 ||
        ms < 1)
        return false;
    faults.stallAfterCommands = after;
    faults.stallMs = ms;
    return true;
}

// The result is main's exit status: 2 for a wrong command line, as against 1 when the simulator
// cannot start.
int usageError(const char* message) {
    std::fprintf(stderr, "pelimorvant-sim: %s\n%s", message, USAGE);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    sim::Options options;
    options.recordWire = false;
    sim::Faults faults;
    bool still = false;
    sim::DeviceModel motion;  // only the motion options' fields are taken from it
    int opt = 0;
    while ((opt = getopt_long(argc, argv, "", LONG_OPTIONS, nullptr)) != -1) {
        bool ok = true;
        switch (opt) {
        case OPT_PORTS: options.portsDir = optarg; break;
        // 0 has to be refused here, because the check after the loop takes comNumber == 0 to mean
        // that --com was not given.
        case OPT_COM: ok = toInt(optarg, options.comNumber) && options.comNumber > 0; break;
        case OPT_BAUD: ok = toInt(optarg, options.baud) && options.baud >= 0; break;
        case OPT_STATE: options.stateFile = optarg; break;
        // `still` keeps the demo velocities from being set further down. An axis given with
        // --travel is still copied into the model.
        case OPT_STILL: still = true; options.movePositions = false; break;
        case OPT_LATENCY: ok = toInt(optarg, faults.latencyMs) && faults.latencyMs >= 0; break;
        case OPT_JITTER: ok = toRange(optarg, faults.jitterMinMs, faults.jitterMaxMs); break;
        case OPT_SEED: {
            int seed = 0;
            ok = toInt(optarg, seed) && seed >= 0;
            // The cast keeps the value: a negative seed clears `ok`, and the program then ends
            // below the switch.
            faults.jitterSeed = static_cast<unsigned>(seed);
            break;
        }
        case OPT_BYTE_GAP: ok = toInt(optarg, faults.byteGapMs) && faults.byteGapMs >= 0; break;
        case OPT_SLOW_REPLIES: ok = toSlowReplies(optarg, faults); break;
        case OPT_STALL: ok = toStall(optarg, faults); break;
        case OPT_SAVE_DELAY: ok = toInt(optarg, faults.saveDelayMs) && faults.saveDelayMs >= 0; break;
        case OPT_TRICKLE: ok = toInt(optarg, faults.trickleMs) && faults.trickleMs >= 0; break;
        case OPT_STOP_READING: faults.stopReading = true; break;
        case OPT_SILENT: faults.silent = true; break;
        case OPT_NO_CR: faults.noCr = true; break;
        case OPT_OVERLONG: faults.overlong = true; break;
        case OPT_COMMA: faults.commaDecimals = true; break;
        case OPT_GARBAGE: faults.garbage = true; break;
        case OPT_SPLIT: faults.splitBytes = true; break;
        case OPT_UNASKED: faults.unasked = optarg; break;
        case OPT_HANG_UP_AFTER: ok = toInt(optarg, faults.hangUpAfterCommands) && faults.hangUpAfterCommands >= 0; break;
        case OPT_SILENT_AFTER: ok = toInt(optarg, faults.silentAfterCommands) && faults.silentAfterCommands >= 0; break;
        case OPT_HANG_UP_BYTES: ok = toInt(optarg, faults.hangUpAfterReplyBytes) && faults.hangUpAfterReplyBytes >= 0; break;
        // The three motion options collect in `motion`, since the simulator does not exist yet.
        // They fill different fields of an axis, so their order on the command line does not
        // matter. Only --travel enables an axis; --weak or --mark without it is dropped when the
        // axes are copied below.
        case OPT_TRAVEL: ok = sim::parseTravelOption(optarg, motion); break;
        case OPT_WEAK: ok = sim::parseWeakOption(optarg, motion); break;
        case OPT_MARK: ok = sim::parseMarkOption(optarg, motion); break;
        // Takes effect as soon as it is reached: options after it are not looked at, while a bad
        // one before it has already ended the program.
        case OPT_HELP: std::fputs(USAGE, stdout); return 0;
        // getopt_long also returns '?' when an option lacks its argument, so that case ends here
        // too, after getopt's own message on stderr.
        default: return usageError("unknown option");
        }
        // One exit for every option whose text was refused; `ok` starts out true in each round, so
        // options without a number pass.
        if (!ok) return usageError("bad number");
    }
    if (optind < argc) return usageError("unexpected argument");
    // True when exactly one of the two was given. An empty directory name counts as not given.
    if (options.portsDir.empty() != (options.comNumber == 0)) return usageError("--ports and --com go together");

    if (!options.stateFile.empty()) {
        // This load serves only the warning: `probe` is thrown away, and an unreadable file does
        // not stop the program.
        sim::DeviceModel probe;
        if (sim::loadState(options.stateFile, probe) == sim::StateLoad::Unreadable)
            std::fprintf(stderr, "pelimorvant-sim: cannot read %s; starting with defaults\n",
                         options.stateFile.c_str());
    }

    // The serving thread inherits this mask, so the signals reach sigwait below and nothing else.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGUSR1);
    sigaddset(&stopSignals, SIGUSR2);
    // Must come before any thread is created, since a thread takes over the mask of its creator.
    // Unblocked, the default action of each of these signals would end the process without
    // reaching simulator.stop(). A signal that arrives before the loop below stays pending until
    // sigwait collects it.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    sim::Simulator simulator(options);
    // Set before start(), so that the faults are in place when serving begins.
    simulator.setFaults(faults);
    if (!still)
        simulator.update([](sim::DeviceModel& m) {
            for (int a = 0; a < 3; ++a) m.axis[a].velocity = DEMO_VELOCITY[a];
        });
    // Runs after the demo velocities are set, because it has to clear them on the travelling axes.
    // With only "--travel x:0:100:10", x starts at 0 with velocity 0 and its motion enabled, while
    // y and z keep their drift.
    simulator.update([&motion](sim::DeviceModel& m) {
        for (int a = 0; a < 3; ++a) {
            if (!motion.axis[a].motion.enabled) continue;
            m.axis[a].motion = motion.axis[a].motion;
            m.axis[a].position = motion.axis[a].position;
            m.axis[a].velocity = 0.0;
        }
    });
    if (!simulator.start()) {
        // Saved first: the calls inside lineLinkConflict() may change errno before the message is
        // printed.
        const int error = errno;
        const std::string conflict =
            options.portsDir.empty() ? std::string() : sim::lineLinkConflict(options.portsDir, options.comNumber);
        // A taken port name is explained in a full sentence, where errno would only say that the
        // file exists. For other failures the saved errno gives the reason.
        if (!conflict.empty())
            std::fprintf(stderr, "pelimorvant-sim: %s\n", conflict.c_str());
        else
            std::fprintf(stderr, "pelimorvant-sim: cannot start: %s\n", std::strerror(error));
        return 1;
    }
    std::printf("%s\n", simulator.ttyPath().c_str());
    if (!simulator.portLink().empty()) std::printf("%s\n", simulator.portLink().c_str());
    // Output to a pipe or file is buffered in blocks, so without the flush a script waiting for
    // the path would not see it.
    std::fflush(stdout);

    for (;;) {
        int signal = 0;
        // Takes one pending signal at a time, so the actions below run one after another in this
        // thread and may use printf, which a signal handler may not.
        sigwait(&stopSignals, &signal);
        if (signal == SIGUSR1) {
            simulator.hangUp();
            std::printf("unplugged\n");
        } else if (signal == SIGUSR2) {
            // plugIn() returns false in two cases, told apart by hungUp(): when the device is not
            // unplugged there was nothing to do, otherwise the attempt itself failed.
            if (simulator.plugIn())
                std::printf("%s\n", simulator.ttyPath().c_str());
            else if (!simulator.hungUp())
                std::fprintf(stderr, "pelimorvant-sim: already plugged in\n");
            else
                std::fprintf(stderr, "pelimorvant-sim: cannot plug in again: %s\n", std::strerror(errno));
        } else {
            // SIGINT and SIGTERM end up here and lead to the orderly stop below, with exit status
            // 0.
            break;
        }
        std::fflush(stdout);
    }
    simulator.stop();
    return 0;
}
