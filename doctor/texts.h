#pragma once
// The doctor's texts in English and German, one row per text. The varying parts are "{name}" fields
// (device::fillText), so that each language can place them where its grammar wants them.
#include <initializer_list>
#include <string>

#include "device/open_text.h"

namespace doctor {

enum DoctorText : int {
    // Findings about the device node.
    LINK_LOOP,
    FIX_LINK_LOOP,
    LINK_DANGLING,
    FIX_LINK_DANGLING,
    NODE_MISSING,
    FIX_PLUG_IN_AGAIN,
    NOT_SERIAL,
    FIX_NOT_SERIAL,
    NO_UART,
    FIX_NO_UART,
    // Access.
    NODE_WITH_GROUP,
    GROUP_NOT_ACTIVE,
    FIX_GROUP_NOT_ACTIVE,
    NOT_IN_GROUP,
    FIX_NOT_IN_GROUP,
    NO_PERMISSION,
    FIX_INSTALL_UDEV_RULES,
    FIX_PTY_OWNER,
    FIX_GIVE_TO_DIALOUT,
    // Other programs.
    THIS_PROGRAM,
    HELD_BY,
    HOW_OPEN_AND_LOCKED,
    HOW_LOCKED,
    HOW_OPEN,
    WITH_LOCK_FILE,
    BY_LOCK_FILE,
    FIX_QUIT_HOLDER,
    FIX_DISCONNECT_HERE,
    FIX_MODEM_MANAGER_RULE,
    HOLDERS_UNKNOWN,
    FIX_HOLDERS_UNKNOWN,
    STALE_LOCK,
    STALE_LOCK_PROCESS,
    STALE_LOCK_NO_PROCESS,
    MODEM_MANAGER,
    BRLTTY_PORT,
    BRLTTY_NO_PORT,
    FIX_BRLTTY,
    // Timing.
    LATENCY_TIMER,
    FIX_LATENCY_TIMER,
    LOW_LATENCY_OFF,
    FIX_LOW_LATENCY_OFF,
    // Port numbers.
    PORT_OUT_OF_RANGE,
    FIX_PORT_OUT_OF_RANGE,
    PORT_HAS_NO_DEVICE,
    NO_PORT_AT_ALL,
    PORTS_FOUND,
    FIX_PORTS_DIR_ENTRY,
    CHOOSE_PORT,
    CHOOSE_ONE_OF,
    OR,
    FIX_PLUG_IN,
    HEALTHY,
    HEALTHY_USB,
    DOCTOR_TEXT_COUNT,
};

// The text in `language` with its fields filled in.
std::string say(DoctorText text, device::TextLanguage language,
                std::initializer_list<device::TextField> fields = {});

}  // namespace doctor
