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

// Runs each failure through explainOpenFailure twice, once per language, and compares only the
// beginning of the message. A row may therefore stop in the middle of a sentence, and advice that
// follows the checked part can be reworded without touching the table.
TEST(OpenText, EachCauseInBothLanguages) {
    struct Case {
        // Initialised in the rows as the cause, the errno value, a number that is 0 throughout,
        // and the words received from the server or the resolver. The network causes found without
        // a system error carry errno 0.
        OpenFailure failure;
        // An empty path leaves the port name alone at the start of the message, as in "COM4 is not
        // present"; a path is added in brackets, as in "COM4 (/dev/ttyUSB7)".
        const char* path;
        const char* english;
        const char* german;
    };
    // The same cause can need different words: NoSuchPort and LineSettings appear once with an
    // empty path and once with a path, TurnedAway once with the server's words and once without.
    // The German rows for EIO and ENETUNREACH end at the colon, so the system's own error text
    // after it is checked in English only.
    const Case cases[] = {
        {{OpenError::NoSuchPort, ENOENT, 0, {}},
         "",
         "COM4 is not present: no serial device has that number.",
         "COM4 ist nicht vorhanden: kein serielles Gerät hat diese Nummer."},
        {{OpenError::NoSuchPort, ENOENT, 0, {}},
         "/dev/ttyUSB7",
         "COM4 (/dev/ttyUSB7) is not present: the device does not exist.",
         "COM4 (/dev/ttyUSB7) ist nicht vorhanden: das Gerät existiert nicht."},
        {{OpenError::NotSerial, ENOTTY, 0, {}},
         "/dev/null",
         "COM4 (/dev/null) is not a serial device.",
         "COM4 (/dev/null) ist kein serielles Gerät."},
        {{OpenError::Busy, EBUSY, 0, {}},
         "",
         "COM4 is held by another program",
         "COM4 ist von einem anderen Programm belegt"},
        {{OpenError::LineSettings, EINVAL, 0, {}},
         "",
         "COM4 refused the line settings (115200 baud, 8N1).",
         "COM4 hat die Leitungseinstellungen abgelehnt (115200 Baud, 8N1)."},
        {{OpenError::System, EIO, 0, {}},
         "",
         "COM4 could not be opened: Input/output error",
         "COM4 konnte nicht geöffnet werden: "},
        {{OpenError::None, 0, 0, {}}, "", "COM4 could not be opened.", "COM4 konnte nicht geöffnet werden."},
        // Network ports: the cause, and the server's or the resolver's own words where there are any.
        {{OpenError::NameNotResolved, 0, 0, "Name or service not known"},
         "tcp://cabinet:4001",
         "COM4 (tcp://cabinet:4001): the server's name was not found (Name or service not known). Check",
         "COM4 (tcp://cabinet:4001): der Name des Servers wurde nicht gefunden (Name or service not known)."},
        {{OpenError::Refused, ECONNREFUSED, 0, {}},
         "tcp://cabinet:4001",
         "COM4 (tcp://cabinet:4001): the server refused the connection: nothing accepts connections at that "
         "TCP",
         "COM4 (tcp://cabinet:4001): der Server hat die Verbindung abgelehnt"},
        {{OpenError::TimedOut, ETIMEDOUT, 0, {}},
         "rfc2217://cabinet:4001",
         "COM4 (rfc2217://cabinet:4001): the server did not answer within 3 s.",
         "COM4 (rfc2217://cabinet:4001): der Server hat nicht innerhalb von 3 s geantwortet."},
        {{OpenError::Unreachable, ENETUNREACH, 0, {}},
         "tcp://10.1.2.3:4001",
         "COM4 (tcp://10.1.2.3:4001): the server cannot be reached: Network is unreachable.",
         "COM4 (tcp://10.1.2.3:4001): der Server ist nicht erreichbar: "},
        {{OpenError::TurnedAway, 0, 0, "Port already in use"},
         "tcp://cabinet:4001",
         "COM4 (tcp://cabinet:4001): the server turned the connection away (\"Port already in use\"): "
         "another "
         "client has its serial port.",
         "COM4 (tcp://cabinet:4001): der Server hat die Verbindung abgewiesen (\"Port already in use\")"},
        // Without a word the server may not have the port in use at all.
        {{OpenError::TurnedAway, 0, 0, {}},
         "tcp://cabinet:4001",
         "COM4 (tcp://cabinet:4001): the server closed the connection at once, without a word: another "
         "client may have its serial port, or the server could not open it.",
         "COM4 (tcp://cabinet:4001): der Server hat die Verbindung sofort und wortlos geschlossen"},
        {{OpenError::ServerPortFailed, 0, 0, "Device open failure: Value or file not found"},
         "tcp://cabinet:4001",
         "COM4 (tcp://cabinet:4001): the server closed the connection at once, saying \"Device open failure: "
         "Value or file not found\": it could not use its own serial port. Check the serial device the "
         "server is set up for",
         "COM4 (tcp://cabinet:4001): der Server hat die Verbindung sofort geschlossen und dabei \"Device "
         "open failure: Value or file not found\" gemeldet"},
        {{OpenError::NameLookupTimedOut, 0, 0, {}},
         "tcp://cabinet:4001",
         "COM4 (tcp://cabinet:4001): the server's name could not be looked up within 3 s: the name server "
         "did not answer.",
         "COM4 (tcp://cabinet:4001): der Name des Servers konnte nicht innerhalb von 3 s nachgeschlagen"},
        {{OpenError::SilentServer, 0, 0, {}},
         "rfc2217://cabinet:4001",
         "COM4 (rfc2217://cabinet:4001): the server took the connection but did not answer RFC 2217 within "
         "3 s. If its port passes the bytes through as they are (a raw port), use tcp://",
         "COM4 (rfc2217://cabinet:4001): der Server hat die Verbindung angenommen"},
        {{OpenError::ComPortRefused, 0, 0, {}},
         "rfc2217://cabinet:4001",
         "COM4 (rfc2217://cabinet:4001): the server speaks Telnet without RFC 2217 (it refused the COM Port "
         "Control option). For rfc2217:// its accepter needs RFC 2217 (ser2net: telnet(rfc2217) instead of "
         "telnet); or give it a raw accepter (ser2net: tcp) and use tcp://.",
         "COM4 (rfc2217://cabinet:4001): der Server spricht Telnet ohne RFC 2217"},
        {{OpenError::NoTelnet, 0, 0, "?"},
         "rfc2217://cabinet:4001",
         "COM4 (rfc2217://cabinet:4001): the server answered without Telnet: it passes the bytes through as "
         "they are, so RFC 2217 cannot set up its serial port. Use tcp:// instead of rfc2217://.",
         "COM4 (rfc2217://cabinet:4001): der Server hat ohne Telnet geantwortet"},
        {{OpenError::LineSettings, 0, 0, {}},
         "rfc2217://cabinet:4001",
         "COM4 (rfc2217://cabinet:4001): the server did not set up its serial port as asked (RFC 2217: "
         "115200 baud, 8N1, no flow control): it answered a setting with another value, or not at all.",
         "COM4 (rfc2217://cabinet:4001): der Server hat seinen seriellen Port nicht wie verlangt "
         "eingestellt"},
    };
    for (const Case& c : cases) {
        // The rows have no name, so the expected English text identifies the one that failed.
        SCOPED_TRACE(c.english);
        // Leaving out the language selects English; German has to be asked for.
        const std::string english = device::explainOpenFailure(c.failure, "COM4", c.path);
        const std::string german = device::explainOpenFailure(c.failure, "COM4", c.path, TextLanguage::German);
        // With a start position of 0, rfind can match only at index 0, so this tests for a prefix;
        // text found further on gives npos and fails.
        EXPECT_EQ(english.rfind(c.english, 0), 0u) << english;
        EXPECT_EQ(german.rfind(c.german, 0), 0u) << german;
    }
}

// Uses a real file, because the message is built from the group that owns the path. The test looks
// that group up itself and expects its name in the explanation and in the suggested command.
TEST(OpenText, PermissionNamesTheGroupThatOwnsTheDevice) {
    // A writable array, since mkstemp replaces the six X characters in place with the name it
    // chose.
    char path[] = "/tmp/peli-open-text-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // Root hands the file to a usual serial group; anyone else owns it with a group of their own.
    if (::geteuid() == 0) {
        // A file made by root would usually belong to the group root, for which the message gives
        // different advice, as the end of this test shows. Handing it to dialout keeps the
        // ordinary wording under test.
        const group* serialGroup = ::getgrnam("dialout");
        if (serialGroup == nullptr)
            GTEST_SKIP() << "no group dialout on this machine";
        // An owner of -1 leaves the user as it is, so only the group changes.
        ASSERT_EQ(::chown(path, static_cast<uid_t>(-1), serialGroup->gr_gid), 0);
    }
    // The group is read back from the file instead of assumed, so the expectation holds for root
    // and for ordinary users alike.
    struct stat info {};
    ASSERT_EQ(::stat(path, &info), 0);
    const group* owner = ::getgrgid(info.st_gid);
    // A group id without an entry in the group database is expected as its number, for example
    // '1005'. The name is copied here because getgrgid returns static storage that a later group
    // lookup may overwrite.
    const std::string groupName = owner != nullptr ? owner->gr_name : std::to_string(info.st_gid);
    // The failure is written by hand and the file is not opened, so the test does not depend on
    // the rights of the user who runs it.
    const OpenFailure denied{OpenError::PermissionDenied, EACCES, 0, {}};
    // Has to come before the unlink: the group can only be found while the file exists.
    const std::string message = device::explainOpenFailure(denied, "COM3", path);
    ::unlink(path);
    EXPECT_NE(message.find("Permission denied on COM3 (" + std::string(path) + ")"), std::string::npos) << message;
    EXPECT_NE(message.find("must be in the group '" + groupName + "'"), std::string::npos) << message;
    // The command must keep -a, since usermod -G alone would replace the user's other
    // supplementary groups. $USER stays as it is in the text, for the reader's shell to fill in.
    EXPECT_NE(message.find("usermod -aG " + groupName + " $USER"), std::string::npos) << message;
    // A running session keeps the groups it got at login, so the command alone would not help yet.
    EXPECT_NE(message.find("log out and in again"), std::string::npos) << message;
    // Without a device to look at, the usual group is named.
    EXPECT_NE(device::explainOpenFailure(denied, "COM3", "").find("'dialout'"), std::string::npos);
    // A device of the group root: joining root is no advice.
    const std::string rootOwned = device::explainOpenFailure(denied, "COM3", "/", TextLanguage::German);
    // The root directory stands in for such a device, as it belongs to the group root on a usual
    // Linux system. The group is still named, but no command to join it may appear.
    EXPECT_EQ(rootOwned.find("usermod"), std::string::npos) << rootOwned;
    EXPECT_NE(rootOwned.find("Gruppe 'root'"), std::string::npos) << rootOwned;
}

// Short forms for a list of ports, without port name, path or advice, compared in full here. A
// port without an error gets an empty text, and System gets a general phrase without the errno
// text.
TEST(OpenText, PortStatesOfTheList) {
    EXPECT_EQ(device::portStateText(OpenError::None), "");
    EXPECT_EQ(device::portStateText(OpenError::Busy), "held by another program");
    EXPECT_EQ(device::portStateText(OpenError::PermissionDenied), "permission denied");
    EXPECT_EQ(device::portStateText(OpenError::System), "cannot be opened");
    EXPECT_EQ(device::portStateText(OpenError::Busy, TextLanguage::German), "von einem anderen Programm belegt");
}

}  // namespace
