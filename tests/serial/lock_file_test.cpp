// The text rules of lock files: their names and the process id they hold.
#include <gtest/gtest.h>

#include "serial/lock_file.h"

namespace {

namespace lockfile = serial::lockfile;

TEST(LockFile, NamedAfterTheDeviceAndHoldingTenCharactersAndANewline) {
    // The path below /dev, each '/' as '_', as other terminal programs name the same lock.
    const struct {
        std::string_view device;
        std::string_view name;
    } names[] = {
        {"/dev/ttyUSB0", "LCK..ttyUSB0"},
        {"/dev/ttyS1", "LCK..ttyS1"},
        {"/dev/pts/7", "LCK..pts_7"},
        {"/dev/serial/ttyX", "LCK..serial_ttyX"},
        {"/tmp/ports/tty3", "LCK..tty3"},  // outside /dev: the base name
        {"ttyACM0", "LCK..ttyACM0"},
    };
    for (const auto& n : names) EXPECT_EQ(lockfile::nameFor(n.device), n.name) << n.device;
    EXPECT_EQ(lockfile::textFor(1234), "      1234\n");
    EXPECT_EQ(lockfile::textFor(2147483647), "2147483647\n");
}

TEST(LockFile, OwnerReadFromTheText) {
    const struct {
        std::string_view text;
        int owner;
    } cases[] = {
        {"      1234\n", 1234},
        {"1234\n", 1234},  // not padded
        {"  77", 77},      // no newline
        {" 812 minicom\n", 812},
        {"\t9\r\n", 9},
        {"", 0},
        {"\n", 0},
        {"abc\n", 0},
        {"12ab\n", 0},
        {"-5\n", 0},
        {"99999999999\n", 0},                          // beyond any process id
        {std::string_view("\x39\x30\x00\x00", 4), 0},  // a binary-format lock
    };
    for (const auto& c : cases) EXPECT_EQ(lockfile::ownerOf(c.text), c.owner) << "\"" << c.text << "\"";
}

}  // namespace
