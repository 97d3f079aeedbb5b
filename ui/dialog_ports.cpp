// The port list that follows the plug, and the reconnection after a pulled cable.
//
// A watcher thread says when the ports may have changed; the list is then made anew on this thread
// (nothing is opened for it) while no device is connected. After "Connection lost!" the window waits
// for the same port (the same adapter, or in the PELIMORVANT_PORTS mode the same entry) to go and come
// back, and then chooses it as the user would; another port is never chosen by itself. The watcher is not
// told of every port: virtual and redirected COM ports (and Wine) send no device-change broadcast, so
// while the window waits the list is also looked at every LOST_PORT_LOOK_MS. A network port
// cannot be seen going and coming back: its connection is tried again after growing pauses (1 s, 2 s,
// 5 s, then every 10 s: device::networkRetryMs; on the session's worker, each try within the open's
// bounds) until its server answers or the time runs out, so that a server that gives its port to the
// newest client does not take it every second from whoever has it now.
#include <algorithm>
#include <cstdio>
#include <string>

#include "device/open_text.h"
#include "ui/control_ids.h"
#include "ui/main_dialog.h"
#include "ui/texts.h"

namespace ui {

namespace {

std::string portText(int language, int index, const std::string& value) {
    return withArgument(PortText[language][index], value);
}

std::string portToolTip(int language, const device::PortEntry& port) {
    std::string tip =
        portText(language, device::isNetworkPort(port) ? PORT_TIP_NETWORK : PORT_TIP_DEVICE, port.path);
    if (!port.maker.empty())
        tip += "\n" + portText(language, PORT_TIP_MAKER, port.maker);
    if (!port.model.empty())
        tip += "\n" + portText(language, PORT_TIP_MODEL, port.model);
    if (!port.serialNumber.empty())
        tip += "\n" + portText(language, PORT_TIP_SERIAL, port.serialNumber);
    if (port.probe != serial::OpenError::None) {
        const auto textLanguage = language == UI_LANG_GERMAN ? device::TextLanguage::German : device::TextLanguage::English;
        tip += "\n" + device::portStateText(port.probe, textLanguage);
    }
    return tip;
}

}  // namespace

void CPelimorvantConfigurationDlg::EnumerateComPorts() {
    m_ports = device::EnumerateComPorts();
    if (const std::string warning = device::takePortMemoryWarning(); !warning.empty()) {
        std::fprintf(stderr, "pelimorvant-config: %s\n", warning.c_str());
    }
    // Items that went are removed, new ones inserted in their sorted place; the item chosen and the
    // edit text stay as they are while they exist.
    std::vector<std::string> names;
    for (const device::PortEntry& port : m_ports) names.push_back(port.name);
    for (int i = controls().comboCount(id::PORT_LIST) - 1; i >= 0; --i) {
        if (std::find(names.begin(), names.end(), controls().comboItem(id::PORT_LIST, i)) == names.end())
            controls().comboRemove(id::PORT_LIST, i);
    }
    for (const device::PortEntry& port : m_ports) {
        const std::string& name = port.name;
        int index = -1;
        for (int i = 0; i < controls().comboCount(id::PORT_LIST) && index < 0; ++i) {
            if (controls().comboItem(id::PORT_LIST, i) == name)
                index = i;
        }
        if (index < 0) {
            controls().comboAppend(id::PORT_LIST, name);
            for (int i = 0; i < controls().comboCount(id::PORT_LIST) && index < 0; ++i) {
                if (controls().comboItem(id::PORT_LIST, i) == name)
                    index = i;
            }
        }
        controls().comboSetItemToolTip(id::PORT_LIST, index, portToolTip(m_uiLanguage, port));
    }
}

void CPelimorvantConfigurationDlg::startPortWatch() {
    // Called on the watcher's thread: only posts the work to this one. The watcher is gone before the
    // window, and a posted call dies with the window.
    m_portWatcher = std::make_unique<device::PortWatcher>([this] { m_host.post([this] { onPortsChanged(); }); });
    if (!m_portWatcher->start()) {
        m_portWatcher.reset();  // the list stays as made at start
    }
}

void CPelimorvantConfigurationDlg::onPortsChanged() {
    // While connected (or connecting) the list is disabled and shows the port in use; it is made anew on
    // Disconnect.
    if (m_connected || m_connectStage != ConnectStage::None) {
        return;
    }
    EnumerateComPorts();
    if (!waitingToReconnect()) {
        return;
    }
    const device::PortEntry* port = device::findByIdentity(m_ports, m_reconnectIdentity);
    if (port == nullptr) {
        m_reconnectSawItGone = true;
    } else if (m_reconnectSawItGone) {
        reconnect(port->name);
    }
}

void CPelimorvantConfigurationDlg::startWaitingToReconnect() {
    if (m_connectedIdentity.empty()) {
        return;
    }
    m_reconnectIdentity = m_connectedIdentity;
    // A pulled adapter is usually gone by now; if not, it must first be seen gone, so that the line
    // that just hung up is not opened again as if it had come back.
    const device::PortEntry* port = device::findByIdentity(m_ports, m_reconnectIdentity);
    const bool network = port != nullptr && device::isNetworkPort(*port);
    m_reconnectSawItGone = port == nullptr || network;
    m_reconnectNetwork = network;
    m_reconnectTries = 0;
    m_reconnectReason = PortText[m_uiLanguage][network ? RECONNECT_WHY_SERVER : RECONNECT_WHY_LINE];
    controls().setToolTip(id::STATE_TEXT, m_reconnectReason);
    if (m_reconnectTimer == nullptr) {
        m_reconnectTimer = m_host.makeTimer([this] { onReconnectTimeout(); });
    }
    m_reconnectTimer->start(RECONNECT_WAIT_MS);
    controls().setText(id::STATE_TEXT,
            withArgument(PortText[m_uiLanguage][STATE_WAITING_FOR_PORT], m_connectedName));
    // Disconnect ends the waiting.
    controls().enable(id::DISCONNECT, true);
    if (network) {
        m_reconnecting = true;
        reconnectFailed({});  // the first try timed as after a failed one
    } else {
        lookForLostPortLater();
    }
}

void CPelimorvantConfigurationDlg::lookForLostPortLater() {
    if (m_lostPortTimer == nullptr) {
        m_lostPortTimer = m_host.makeTimer([this] {
            onPortsChanged();
            if (waitingToReconnect()) {
                lookForLostPortLater();
            }
        });
    }
    m_lostPortTimer->start(LOST_PORT_LOOK_MS);
}

void CPelimorvantConfigurationDlg::stopWaitingToReconnect() {
    if (!waitingToReconnect()) {
        return;
    }
    m_reconnectIdentity.clear();
    m_reconnectSawItGone = false;
    if (m_reconnectTimer != nullptr) {
        m_reconnectTimer->stop();
    }
    if (m_reconnectRetryTimer != nullptr) {
        m_reconnectRetryTimer->stop();
    }
    if (m_lostPortTimer != nullptr) {
        m_lostPortTimer->stop();
    }
    controls().enable(id::DISCONNECT, m_connected);
}

void CPelimorvantConfigurationDlg::onReconnectTimeout() {
    if (!waitingToReconnect()) {
        return;
    }
    stopWaitingToReconnect();
    controls().setText(id::STATE_TEXT, ConnectionLostText[m_uiLanguage]);
}

void CPelimorvantConfigurationDlg::reconnect(const std::string& portName) {
    for (int i = 0; i < controls().comboCount(id::PORT_LIST); ++i) {
        if (controls().comboItem(id::PORT_LIST, i) != portName) {
            continue;
        }
        // Exactly the user's choice of the item, except that the waiting goes on when it fails. The
        // connection ends in finishConnection or reconnectFailed.
        controls().comboSelect(id::PORT_LIST, i);
        m_reconnecting = true;
        OnSelectComPort();
        if (m_connectStage == ConnectStage::None) {
            reconnectFailed({});  // not even begun
        }
        return;
    }
}

// The port came back but would not open or answer yet (udev may still be setting it up, a board that
// resets on open is still starting): tried again, until the time runs out. A network port's server is
// tried with growing pauses, and the state text's tooltip says why the window waits and when it tries
// next.
void CPelimorvantConfigurationDlg::reconnectFailed(const std::string& why) {
    if (!m_reconnecting) {
        return;
    }
    m_reconnecting = false;
    if (!waitingToReconnect()) {
        return;
    }
    if (m_reconnectRetryTimer == nullptr) {
        m_reconnectRetryTimer = m_host.makeTimer([this] { onPortsChanged(); });
    }
    if (!m_reconnectNetwork) {
        m_reconnectRetryTimer->start(RECONNECT_RETRY_MS);
        return;
    }
    if (!why.empty()) {
        m_reconnectReason = why;
    }
    const int pauseMs = device::networkRetryMs(m_reconnectTries++);
    controls().setToolTip(id::STATE_TEXT, m_reconnectReason + "\n" +
                                              withArgument(PortText[m_uiLanguage][RECONNECT_NEXT_TRY],
                                                           std::to_string(pauseMs / 1000)));
    m_reconnectRetryTimer->start(pauseMs);
}

}  // namespace ui
