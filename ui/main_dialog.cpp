// Construction, initialisation, the control accessors, keys, the About box.
#include "ui/main_dialog.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaObject>
#include <QTimerEvent>
#include <algorithm>
#include <iterator>

#include "ui/about_dialog.h"
#include "ui/control_ids.h"
#include "ui/dialog_layer.h"
#include "ui/resources.h"
#include "ui/settings_files_texts.h"
#include "ui/signal_check_texts.h"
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

CPelimorvantConfigurationDlg::CPelimorvantConfigurationDlg(serial::SerialPort& link,
                                                           device::DeviceState& state, QWidget* parent)
    : QDialog(parent), m_state(state) {
    // A top-level window of its own with minimise and maximise boxes; resizing moves no control.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    m_layer = std::make_unique<DialogLayer>(*this);
    m_notice = std::make_unique<Notice>(this);
    // Called on the worker's thread: only posts the work to this one. A posted call dies with the window.
    m_worker = std::make_unique<device::SessionWorker>(link, [this] {
        QMetaObject::invokeMethod(
            this, [this] { drainSessionResults(); }, Qt::QueuedConnection);
    });
    connectHandlers();
}

CPelimorvantConfigurationDlg::~CPelimorvantConfigurationDlg() {
    m_portWatcher.reset();  // its thread ends before anything it posts to could go
    stopPollTimer();
    // Ends the session's waits at once and closes the port; a store being confirmed is let finish.
    m_worker.reset();
}

// --- Start-up -----------------------------------------------------------------------------------------

void CPelimorvantConfigurationDlg::OnInitDialog() {
    // The lamp images are loaded with the dialog layer; the About item lives in the context menu and F1.
    setWindowIcon(appIcon());
    m_uiLanguage = selectUiLanguage();
    assignStartupTexts();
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
    controls().widget(id::EXIT)->setFocus();
}

QString CPelimorvantConfigurationDlg::uiString(int textIndex) const {
    return QString::fromUtf8(UiText[m_uiLanguage][textIndex]);
}

void CPelimorvantConfigurationDlg::assignStartupTexts() {
    setWindowTitle(uiString(TXT_TITLE));
    for (const TextAssignment& assignment : STARTUP_TEXTS) {
        controls().setText(assignment.controlId, uiString(assignment.text));
    }
}

void CPelimorvantConfigurationDlg::fillConfigurationLists() {
    for (AxisIndex axis : AXES) {
        controls().comboReset(id::TYPE_COMBO[axis]);
        for (const char* item : device::EncoderTypeList) {
            controls().comboAppend(id::TYPE_COMBO[axis], QString::fromUtf8(item));
        }
    }
    for (AxisIndex axis : AXES) {
        controls().comboReset(id::UNIT_COMBO[axis]);
        for (const char* item : device::UnitList) {
            controls().comboAppend(id::UNIT_COMBO[axis], QString::fromUtf8(item));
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
        controls().comboAppend(id::DECIMALS_COMBO, QString::fromUtf8(item));
    }
}

// --- Handlers -------------------------------------------------------------------------------------------

void CPelimorvantConfigurationDlg::connectHandlers() {
    DialogLayer& layer = *m_layer;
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

// --- Window messages ------------------------------------------------------------------------------------

void CPelimorvantConfigurationDlg::timerEvent(QTimerEvent* event) {
    if (m_pollTimerId != 0 && event->timerId() == m_pollTimerId) {
        OnTimer(id::POLL_TIMER_ID);
        return;
    }
    QDialog::timerEvent(event);
}

void CPelimorvantConfigurationDlg::keyPressEvent(QKeyEvent* event) {
    // F1 is where a Linux user looks for the About box; Enter and Esc keep the dialog's own handling.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        showAbout();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CPelimorvantConfigurationDlg::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* check = menu.addAction(QString::fromUtf8(SignalCheckText[m_uiLanguage][SCT_MENU_ITEM]));
    check->setEnabled(signalCheckAvailable());
    connect(check, &QAction::triggered, this, &CPelimorvantConfigurationDlg::openSignalCheck);
    const struct {
        int text;
        bool enabled;
        void (CPelimorvantConfigurationDlg::*handler)();
    } settingsItems[] = {
        {SFT_MENU_SAVE, settingsFilesAvailable() && !savingToFile(),
         &CPelimorvantConfigurationDlg::OnSaveSettingsToFile},
        {SFT_MENU_LOAD, loadAvailable(), &CPelimorvantConfigurationDlg::OnLoadSettingsFromFile},
        {SFT_MENU_HISTORY, settingsFilesAvailable(), &CPelimorvantConfigurationDlg::OnSettingsHistory},
    };
    for (const auto& item : settingsItems) {
        QAction* action = menu.addAction(QString::fromUtf8(SettingsFilesText[m_uiLanguage][item.text]));
        action->setEnabled(item.enabled);
        connect(action, &QAction::triggered, this, item.handler);
    }
    QAction* about = menu.addAction(QString::fromUtf8(ABOUT_ITEM_TEXT));
    about->setData(id::ABOUT_COMMAND_ID);
    connect(about, &QAction::triggered, this, &CPelimorvantConfigurationDlg::showAbout);
    menu.exec(event->globalPos());
}

void CPelimorvantConfigurationDlg::showAbout() {
    CAboutDlg about(this);
    about.exec();
}

// --- Keyboard focus -------------------------------------------------------------------------------------
//
// A disabled control cannot keep the focus, and Qt hands it to the next enabled tab stop: after Send,
// the Active box of X (the next Space switched the axis off); after connecting or disconnecting, Exit
// (the next Space ended the program). A handler that disables the control with the focus lets the window
// itself hold it instead, where Space does nothing, Enter is Exit as anywhere outside a push button and
// Tab starts again at Exit; the focus goes back to the control named when that is enabled again, unless
// the user has moved it meanwhile.

bool CPelimorvantConfigurationDlg::hasFocusIn(int controlId) const {
    QWidget* focused = focusWidget();
    QWidget* target = controls().widget(controlId);
    return focused != nullptr && target != nullptr && (focused == target || target->isAncestorOf(focused));
}

void CPelimorvantConfigurationDlg::holdFocus(int returnTo) {
    m_focusReturnsTo = returnTo;
    setFocus(Qt::OtherFocusReason);
}

void CPelimorvantConfigurationDlg::returnHeldFocus() {
    const int target = m_focusReturnsTo;
    if (target == 0 || !controls().isEnabled(target)) {
        return;
    }
    m_focusReturnsTo = 0;
    if (focusWidget() == this) {
        controls().widget(target)->setFocus(Qt::OtherFocusReason);
    }
}

void CPelimorvantConfigurationDlg::repaintNow() {
    repaint();
}

}  // namespace ui
