// The words for a port that did not open, in both languages: what the window's tooltip and the
// command-line program's message say.
#include "device/open_text.h"

#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using serial::OpenError;
using serial::OpenFailure;
using device::TextLanguage;

TEST(OpenText, EachCauseInBothLanguages) {
    struct Case {
        OpenFailure failure;
        const char* path;
        const char* english;
        const char* german;
    };
    const Case cases[] = {
        {{OpenError::NoSuchPort, ENOENT, 0}, "", "COM4 is not present: no serial device has that number.",
         "COM4 ist nicht vorhanden: kein serielles Gerät hat diese Nummer."},
        {{OpenError::NoSuchPort, ENOENT, 0}, "/dev/ttyUSB7",
         "COM4 (/dev/ttyUSB7) is not present: the device does not exist.",
         "COM4 (/dev/ttyUSB7) ist nicht vorhanden: das Gerät existiert nicht."},
        {{OpenError::NotSerial, ENOTTY, 0}, "/dev/null", "COM4 (/dev/null) is not a serial device.",
         "COM4 (/dev/null) ist kein serielles Gerät."},
        {{OpenError::Busy, EBUSY, 0}, "", "COM4 is held by another program",
         "COM4 ist von einem anderen Programm belegt"},
        {{OpenError::LineSettings, EINVAL, 0}, "", "COM4 refused the line settings (115200 baud, 8N1).",
         "COM4 hat die Leitungseinstellungen abgelehnt (115200 Baud, 8N1)."},
        {{OpenError::System, EIO, 0}, "", "COM4 could not be opened: Input/output error",
         "COM4 konnte nicht geöffnet werden: "},
        {{OpenError::None, 0, 0}, "", "COM4 could not be opened.", "COM4 konnte nicht geöffnet werden."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        const std::string english = device::explainOpenFailure(c.failure, "COM4", c.path);
        const std::string german = device::explainOpenFailure(c.failure, "COM4", c.path, TextLanguage::German);
        EXPECT_EQ(english.rfind(c.english, 0), 0u) << english;
        EXPECT_EQ(german.rfind(c.german, 0), 0u) << german;
    }
}

TEST(OpenText, PermissionNamesTheGroupThatOwnsTheDevice) {
    char path[] = "/tmp/peli-open-text-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // Root hands the file to a usual serial group; anyone else owns it with a group of their own.
    if (::geteuid() == 0) {
        const group* serialGroup = ::getgrnam("dialout");
        if (serialGroup == nullptr)
            GTEST_SKIP() << "no group dialout on this machine";
        ASSERT_EQ(::chown(path, static_cast<uid_t>(-1), serialGroup->gr_gid), 0);
    }
    struct stat info {};
    ASSERT_EQ(::stat(path, &info), 0);
    const group* owner = ::getgrgid(info.st_gid);
    const std::string groupName = owner != nullptr ? owner->gr_name : std::to_string(info.st_gid);
    const OpenFailure denied{OpenError::PermissionDenied, EACCES, 0};
    const std::string message = device::explainOpenFailure(denied, "COM3", path);
    ::unlink(path);
    EXPECT_NE(message.find("Permission denied on COM3 (" + std::string(path) + ")"), std::string::npos) << message;
    EXPECT_NE(message.find("must be in the group '" + groupName + "'"), std::string::npos) << message;
    EXPECT_NE(message.find("usermod -aG " + groupName + " $USER"), std::string::npos) << message;
    EXPECT_NE(message.find("log out and in again"), std::string::npos) << message;
    // Without a device to look at, the usual group is named.
    EXPECT_NE(device::explainOpenFailure(denied, "COM3", "").find("'dialout'"), std::string::npos);
    // A device of the group root: joining root is no advice.
    const std::string rootOwned = device::explainOpenFailure(denied, "COM3", "/", TextLanguage::German);
    EXPECT_EQ(rootOwned.find("usermod"), std::string::npos) << rootOwned;
    EXPECT_NE(rootOwned.find("Gruppe 'root'"), std::string::npos) << rootOwned;
}

TEST(OpenText, PortStatesOfTheList) {
    EXPECT_EQ(device::portStateText(OpenError::None), "");
    EXPECT_EQ(device::portStateText(OpenError::Busy), "held by another program");
    EXPECT_EQ(device::portStateText(OpenError::PermissionDenied), "permission denied");
    EXPECT_EQ(device::portStateText(OpenError::System), "cannot be opened");
    EXPECT_EQ(device::portStateText(OpenError::Busy, TextLanguage::German), "von einem anderen Programm belegt");
}

}  // namespace
