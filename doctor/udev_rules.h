#pragma once
// Just enough of udev's rule files to answer two questions about a USB serial adapter: does a rule tell
// ModemManager to leave it alone, and do brltty's rules claim it. A rule line counts when every match
// key we understand fits the adapter; keys we cannot judge (ACTION, SUBSYSTEM, other ENV values) are
// taken to fit, since the question is whether a rule can apply at all.
#include <string>
#include <vector>

#include "doctor/system_view.h"

namespace doctor {

// What the rules can match on. Ids are four hex digits in lower case, as sysfs shows them.
struct UsbAdapter {
    std::string usbDir;      // the USB device's folder in /sys (system path)
    std::string vendorId;    // "0403"
    std::string productId;   // "6001"
    std::string bcdDevice;   // "0600", empty when unknown
    std::string driver;      // driver of the port's parent: "ftdi_sio", "cp210x", "cdc_acm" ...
    std::string kernelName;  // the port's name, "ttyUSB0"; empty for a USB device without a port

    std::string usbId() const { return vendorId + ":" + productId; }
};

struct RuleFile {
    std::string path;  // system path
    std::string name;  // file name, which decides order and overriding
};

// The rule files udev reads, in the order it reads them. A file in /etc overrides one of the same name
// in /run, /lib or /usr/lib; a file that is empty or a link to /dev/null masks the name.
std::vector<RuleFile> activeRuleFiles(const SystemView& sys);

// True when an active rule sets ENV{ID_MM_DEVICE_IGNORE}="1" on a line that fits the adapter's port.
bool modemManagerIgnores(const SystemView& sys, const UsbAdapter& adapter);

// The name of brltty's rule file that claims the adapter's USB id; empty when none does.
std::string brlttyRuleClaiming(const SystemView& sys, const UsbAdapter& adapter);

// USB devices of the system (with their ids read from sysfs; driver and kernelName left empty).
std::vector<UsbAdapter> usbDevices(const SystemView& sys);

// True when some interface of the USB device has a tty (ttyUSBn, ttyACMn ...).
bool usbDeviceHasTty(const SystemView& sys, const UsbAdapter& device);

}  // namespace doctor
