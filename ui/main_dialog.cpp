// Construction, initialisation, the handlers on the controls, the keyboard focus.
#include "ui/main_dialog.h"

#include <algorithm>
#include <iterator>

#include "ui/control_ids.h"
#include "ui/control_map.h"
#include "ui/spoken_names.h"
#include "ui/texts.h"

namespace ui {

namespace {

using device::AxisIndex;

constexpr AxisIndex AXES[device::AXIS_COUNT] = {device::AXIS_X, device::AXIS_Y, device::AXIS_Z};

struct TextAssignment {
    int controlId;
    int text;
};

// The language-dependent texts of the controls, in the order of assignment (the caption goes first).
constexpr TextAssignment STARTUP_TEXTS[] = {
    {id::STATE_LABEL, TXT_STATE},
    {id::DISCONNECT, TXT_DISCONNECT},
    {id::EXIT, TXT_EXIT},
    {id::STATE_TEXT, TXT_SELECT_COM_PORT},
    {id::PORT_GROUP, TXT_COM_PORT},
    {id::SAVE_SETTINGS, TXT_SAVE_SETTINGS},
    {id::SEND_SETTINGS, TXT_SEND_SETTINGS},
    {id::POSITIONS_GROUP, TXT_POSITIONS},
    {id::CONFIG_GROUP, TXT_CONFIGURATION},
    {id::PERIOD_LABEL[0], TXT_SIGNAL_PERIOD},
    {id::PERIOD_LABEL[1], TXT_SIGNAL_PERIOD},
    {id::PERIOD_LABEL[2], TXT_SIGNAL_PERIOD},
    {id::REVERSE_CHECK[0], TXT_REVERSE},
    {id::REVERSE_CHECK[1], TXT_REVERSE},
    {id::REVERSE_CHECK[2], TXT_REVERSE},
    {id::ACTIVE_CHECK[0], TXT_ACTIVE},
    {id::ACTIVE_CHECK[1], TXT_ACTIVE},
    {id::ACTIVE_CHECK[2], TXT_ACTIVE},
    {id::DIRECTION_LABEL[0], TXT_COUNTING_DIRECTION},
    {id::DIRECTION_LABEL[1], TXT_COUNTING_DIRECTION},
    {id::DIRECTION_LABEL[2], TXT_COUNTING_DIRECTION},
    {id::UNIT_LABEL[0], TXT_UNIT},
    {id::UNIT_LABEL[1], TXT_UNIT},
    {id::UNIT_LABEL[2], TXT_UNIT},
    {id::GENERAL_GROUP, TXT_GENERAL_SETTINGS},
    {id::TYPE_LABEL[0], TXT_TYPE},
    {id::TYPE_LABEL[1], TXT_TYPE},
    {id::TYPE_LABEL[2], TXT_TYPE},
    {id::ZERO_MODE_LABEL[0], TXT_MACHINE_ZERO},
    {id::ZERO_MODE_LABEL[1], TXT_MACHINE_ZERO},
    {id::ZERO_MODE_LABEL[2], TXT_MACHINE_ZERO},
    {id::OFFSET_LABEL[0], TXT_MACHINE_ZERO_OFFSET},
    {id::OFFSET_LABEL[1], TXT_MACHINE_ZERO_OFFSET},
    {id::OFFSET_LABEL[2], TXT_MACHINE_ZERO_OFFSET},
    {id::ZERO_GROUP[0], TXT_MACHINE_ZERO_SETTINGS},
    {id::ZERO_GROUP[1], TXT_MACHINE_ZERO_SETTINGS},
    {id::ZERO_GROUP[2], TXT_MACHINE_ZERO_SETTINGS},
    {id::DECIMALS_LABEL, TXT_DECIMAL_PLACES},
    {id::POS_TEXT[0], TXT_WAIT},
    {id::POS_TEXT[1], TXT_WAIT},
    {id::POS_TEXT[2], TXT_WAIT},
    {id::AMPLITUDES_GROUP, TXT_AMPLITUDES},
};

// The controls that stay enabled at start-up; every other control is disabled.
constexpr int STARTUP_ENABLED[] = {
    id::EXIT,    id::PORT_GROUP, id::PORT_LIST, id::STATE_TEXT, id::STATE_LABEL, id::LOGO,
    id::LAMP[0], id::LAMP[1],    id::LAMP[2],   id::AMP_BAR[0], id::AMP_BAR[1],  id::AMP_BAR[2],
};

}  // namespace

CPelimorvantConfigurationDlg::CPelimorvantConfigurationDlg(DialogHost& host, serial::SerialPort& link,
                                                           device::DeviceState& state)
    : m_host(host), m_state(state), m_failedOpen(host) {
    // Called on the worker's thread: only posts the work to the window's.
    m_worker = std::make_unique<device::SessionWorker>(link, [this] {
        m_host.post([this] { drainSessionResults(); });
    });
}

CPelimorvantConfigurationDlg::~CPelimorvantConfigurationDlg() {
    stopThreads();
}

void CPelimorvantConfigurationDlg::stopThreads() {
    m_portWatcher.reset();  // its thread ends before anything it posts to could go
    // Ends the session's waits at once and closes the port; a store being confirmed is let finish.
    m_worker.reset();
}

// --- Start-up -----------------------------------------------------------------------------------------

void CPelimorvantConfigurationDlg::OnInitDialog() {
    m_uiLanguage = selectUiLanguage();
    assignStartupTexts();
    nameControls();
    controls().enable(id::FIRMWARE_LABEL, false);
    fillConfigurationLists();
    controls().enable(id::PORT_LIST, true);
    for (const ControlSpec& spec : controlMap()) {
        const bool keep = std::find(std::begin(STARTUP_ENABLED), std::end(STARTUP_ENABLED), spec.id) !=
                          std::end(STARTUP_ENABLED);
        if (!keep) {
            controls().enable(spec.id, false);
        }
    }
    for (AxisIndex axis : AXES) {
        controls().setBarRange(id::AMP_BAR[axis], 0, 100);
        controls().setBarPosition(id::AMP_BAR[axis], 0);
        controls().show(id::AMP_BAR[axis], true);
        controls().enable(id::AMP_BAR[axis], true);
    }
    repaintNow();
    EnumerateComPorts();
    controls().setText(id::PORT_LIST, uiString(TXT_SELECT_PORT));
    startPortWatch();
    // The first tab stop takes the focus when the window is shown.
    m_host.focusControl(id::EXIT);
}

std::string CPelimorvantConfigurationDlg::uiString(int textIndex) const {
    return UiText[m_uiLanguage][textIndex];
}

void CPelimorvantConfigurationDlg::assignStartupTexts() {
    m_host.setCaption(uiString(TXT_TITLE));
    for (const TextAssignment& assignment : STARTUP_TEXTS) {
        controls().setText(assignment.controlId, uiString(assignment.text));
    }
}

void CPelimorvantConfigurationDlg::nameControls() {
    for (const AccessSpec& spec : accessMap()) {
        const std::string label =
            spec.name == SPOKEN_WITH_LABEL ? controls().text(spec.label) : std::string();
        const std::string name = accessibleNameOf(spec, m_uiLanguage, label);
        if (!name.empty()) {
            controls().setAccessibleName(spec.id, name);
        }
    }
}

void CPelimorvantConfigurationDlg::fillConfigurationLists() {
    for (AxisIndex axis : AXES) {
        controls().comboReset(id::TYPE_COMBO[axis]);
        for (const char* item : device::EncoderTypeList) {
            controls().comboAppend(id::TYPE_COMBO[axis], item);
        }
    }
    for (AxisIndex axis : AXES) {
        controls().comboReset(id::UNIT_COMBO[axis]);
        for (const char* item : device::UnitList) {
            controls().comboAppend(id::UNIT_COMBO[axis], item);
        }
    }
    for (AxisIndex axis : AXES) {
        controls().comboReset(id::ZERO_MODE_COMBO[axis]);
        for (int mode = 0; mode < device::MACHINE_ZERO_MODE_COUNT; ++mode) {
            controls().comboAppend(id::ZERO_MODE_COMBO[axis], uiString(MACHINE_ZERO_MODE_FIRST_TEXT + mode));
        }
    }
    controls().comboReset(id::DECIMALS_COMBO);
    for (const char* item : device::DecimalPlacesList) {
        controls().comboAppend(id::DECIMALS_COMBO, item);
    }
}

// --- Handlers -------------------------------------------------------------------------------------------

void CPelimorvantConfigurationDlg::connectHandlers() {
    ControlLayer& layer = controls();
    layer.onListChoice(id::PORT_LIST, [this] { OnSelectComPort(); });
    layer.onClicked(id::DISCONNECT, [this] { OnDisconnect(); });
    layer.onClicked(id::EXIT, [this] { OnExit(); });
    for (AxisIndex axis : AXES) {
        layer.onClicked(id::ZERO_BUTTON[axis], [this, axis] { OnZero(axis); });
        layer.onClicked(id::AMP_CHECK[axis], [this, axis] { OnAmplitude(axis); });
        layer.onListChoice(id::TYPE_COMBO[axis], [this, axis] { OnSelectType(axis); });
        layer.onClicked(id::REVERSE_CHECK[axis], [this, axis] { OnReverse(axis); });
        layer.onClicked(id::ACTIVE_CHECK[axis], [this, axis] { OnActive(axis); });
        layer.onListChoice(id::UNIT_COMBO[axis], [this, axis] { OnSelectUnit(axis); });
        layer.onListChoice(id::ZERO_MODE_COMBO[axis], [this, axis] { OnSelectMachineZero(axis); });
    }
    layer.onListChoice(id::DECIMALS_COMBO, [this] { OnSelectDecimalPlaces(); });
    layer.onClicked(id::SEND_SETTINGS, [this] { OnSendSettings(); });
    layer.onClicked(id::SAVE_SETTINGS, [this] { OnSaveSettings(); });
}

// --- Keyboard focus -------------------------------------------------------------------------------------
//
// A disabled control cannot keep the focus, and the toolkit hands it to the next enabled tab stop: after
// Send, the Active box of X (the next Space switched the axis off); after connecting or disconnecting,
// Exit (the next Space ended the program). A handler that disables the control with the focus lets the
// window itself hold it instead, where Space does nothing, Enter is Exit as anywhere outside a push
// button and Tab starts again at Exit; the focus goes back to the control named when that is enabled
// again, unless the user has moved it meanwhile.

bool CPelimorvantConfigurationDlg::hasFocusIn(int controlId) const {
    return m_host.focusedControl() == controlId;
}

void CPelimorvantConfigurationDlg::holdFocus(int returnTo) {
    m_focusReturnsTo = returnTo;
    m_host.focusWindow();
}

void CPelimorvantConfigurationDlg::returnHeldFocus() {
    const int target = m_focusReturnsTo;
    if (target == 0 || !controls().isEnabled(target)) {
        return;
    }
    m_focusReturnsTo = 0;
    if (m_host.focusedControl() == DialogHost::WINDOW_ITSELF) {
        m_host.focusControl(target);
    }
}

}  // namespace ui
