#pragma once
// The words for a port that did not open: one explainer for the window's state-text tooltip and the
// command-line program's message, so that both say the same. English and German, from one table.
#include <initializer_list>
#include <string>

#include "serial/open_error.h"

namespace device {

enum class TextLanguage { English, German };

// Why `portName` (the name the user chose, "COM3", or a path typed on the command line) did not open.
// `devicePath` is the device behind it, empty when no device has that number.
std::string explainOpenFailure(const serial::OpenFailure& failure, const std::string& portName,
                               const std::string& devicePath, TextLanguage language = TextLanguage::English);

// The same for COMn as the port numbering maps it.
std::string explainOpenFailure(const serial::OpenFailure& failure, int portNumber,
                               TextLanguage language = TextLanguage::English);

// A few words for a port of the list that will not open now ("held by another program"); empty for
// a free port.
std::string portStateText(serial::OpenError probe, TextLanguage language = TextLanguage::English);

// `text` with every "{name}" of `fields` replaced by its value; the texts tables of the device layer and
// the port doctor write their varying parts this way, so that each language can place them.
struct TextField {
    const char* name;  // "{where}"
    std::string value;
};
std::string fillText(std::string text, std::initializer_list<TextField> fields);

}  // namespace device
