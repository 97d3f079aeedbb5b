#pragma once
// What the main window writes on the wire, whichever toolkit draws it: the connection, a tick, a Send.
#include <initializer_list>
#include <string>
#include <utility>

namespace window_test {

// What a settings read writes (resynchronisation, the version and the nine settings queries), without
// and with the encoder count that a read at connection adds.
inline const std::string READ =
    "\r"
    "\r?version\r"
    "\r?enctype\r"
    "\r?encperiod\r"
    "\r?encdir\r"
    "\r?dim\r"
    "\r?originoffset\r"
    "\r?originsw\r"
    "\r?originref\r"
    "\r?resolution\r";
inline const std::string READ_WITH_COUNT = READ + "\r?encnumber\r";

// What a connection writes: identification, then the settings read with the encoder count.
inline const std::string CONNECT_WIRE = "?version\r" + READ_WITH_COUNT;

// One polling tick, without and with the amplitude query.
inline const std::string TICK_WIRE = "\r\r?pos\r\r?encrefstatusl\r\r?swrefstatusl\r\r?err\r";
inline const std::string TICK_WIRE_WITH_AMPLITUDES =
    "\r\r?pos\r\r?encrefstatusl\r\r?swrefstatusl\r\r?encamp\r\r?err\r";

// A Send of the simulator's default settings with all three axes in use.
inline const std::string SEND_DEFAULTS = "\r!encnumber 3\r"
                                         "\r!encperiod 0.0200000000 0.0200000000 0.0200000000\r"
                                         "\r!encdir 0 0 0\r"
                                         "\r!dim 1 1 1\r"
                                         "\r!originoffset 0.0000 0.0000 0.0000\r"
                                         "\r!originsw x 0\r\r!originref x 0\r"
                                         "\r!originsw y 0\r\r!originref y 0\r"
                                         "\r!originsw z 0\r\r!originref z 0\r"
                                         "\r!resolution 3\r";

// SEND_DEFAULTS with commands replaced, each pair (command, replacement) in turn; a replacement may add
// commands after the one it replaces.
std::string sendWith(std::initializer_list<std::pair<std::string, std::string>> replacements);

}  // namespace window_test
