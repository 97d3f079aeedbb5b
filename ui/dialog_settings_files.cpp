// Settings files and the history of the port's settings: "Save settings to file...", "Load settings from
// file..." and "Settings history..." of the context menu, the marks of the fields a loaded file changes,
// the history entry kept before every Send and Save with what the step left on the device, and the
// question before an entry goes to a device that does not follow on it.
//
// What the device holds is kept apart from the panel: the panel's record takes the user's edits, while
// m_deviceSettings is the device's as last read (at the connection, after each Send and Save, after an
// axis was switched on, and by the read of a save to a file). History entries and the marks come from it.
#include <ctime>
#include <filesystem>
#include <optional>
#include <utility>

#include "device/device_text.h"
#include "device/settings_compare.h"
#include "device/settings_file.h"
#include "ui/control_ids.h"
#include "ui/main_dialog.h"
#include "ui/settings_files_texts.h"
#include "ui/settings_views.h"

namespace ui {

namespace {

// A file of faults is refused with the first few, as the command-line program lists them.
constexpr std::size_t MAX_SHOWN_FAULTS = 20;

std::string folderOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

// The details of a message one per line, as the shared checks word them.
std::string lines(const std::vector<std::string>& details) {
    std::string text;
    for (std::size_t i = 0; i < details.size() && i < MAX_SHOWN_FAULTS; ++i)
        text += (i == 0 ? "" : "\n") + details[i];
    if (details.size() > MAX_SHOWN_FAULTS)
        text += "\n... and " + std::to_string(details.size() - MAX_SHOWN_FAULTS) + " more faults";
    return text;
}

// "<head>: <why>", then the details.
std::string message(const std::string& head, const std::string& why,
                    const std::vector<std::string>& details = {}) {
    return head + ": " + why + (details.empty() ? std::string() : ":\n" + lines(details));
}

// A menu item's text without its "...", as the title of what it opens.
std::string titleOf(const char* item) {
    std::string title = item;
    while (!title.empty() && title.back() == '.') title.pop_back();
    return title;
}

}  // namespace

std::string CPelimorvantConfigurationDlg::filesText(int index) const {
    return SettingsFilesText[m_uiLanguage][index];
}

// A file chooser for settings files, titled as the menu entry that opens it, in the folder used last.
FileChoice CPelimorvantConfigurationDlg::fileChoice(int menuEntry) const {
    FileChoice choice;
    choice.title = titleOf(filesText(menuEntry).c_str());
    choice.folder = m_host.rememberedFolder();
    choice.typeName = filesText(SFT_FILE_TYPE);
    choice.typePattern = "*.json";
    choice.allFilesName = filesText(SFT_ALL_FILES);
    return choice;
}

bool CPelimorvantConfigurationDlg::settingsFilesAvailable() const {
    return m_connected && m_connectStage == ConnectStage::None;
}

device::HistoryUnit CPelimorvantConfigurationDlg::historyUnit() const {
    return {m_connectedIdentity.empty() ? m_connectedName : m_connectedIdentity, m_firmwareBytes};
}

void CPelimorvantConfigurationDlg::showNotice(NoticeKind kind, const std::string& text) {
    m_host.showNotice(kind, uiString(TXT_TITLE), text);
}

// ---------------------------------------------------------------------------------------------------
// What the device holds

void CPelimorvantConfigurationDlg::noteDeviceRead(const device::ReadResult& read,
                                                  const device::DeviceSettings& settings) {
    // A read that missed a setting leaves the panel's value in its place: not the device's, so no entry
    // of the history comes from it. The marks of a loaded file still compare with it, never with what an
    // earlier read (of another unit, perhaps) found.
    m_deviceSettingsKnown = device::missingFromRead(read, read.encNumberQueried).empty();
    m_deviceSettings = settings;
}

// Before a Send or Save: the device's settings as last read become an entry of the port's history. A
// history that cannot be written is reported beside the window; the send goes on.
std::string CPelimorvantConfigurationDlg::keepSettingsInHistory() {
    m_keptEntry.clear();
    const std::string head = filesText(SFT_NOT_KEPT);
    std::vector<std::string> faults;
    std::string warning;
    if (!m_deviceSettingsKnown) {
        warning = message(head, filesText(SFT_NOT_ALL_READ));
    } else if (!device::checkBackup(m_deviceSettings, faults)) {
        warning = message(head, filesText(SFT_NOT_RESTORABLE), faults);
    } else {
        const device::KeepResult kept = device::keepSettings(device::historyRoot(), historyUnit(),
                                                             m_deviceSettings, device::HistoryClock::now());
        if (kept.ok)
            m_keptEntry = kept.path;
        else
            warning = message(head, kept.error);
    }
    if (!warning.empty())
        showNotice(NoticeKind::Warning, warning);
    return warning;
}

// The device read at the connection is where the port's history left it, or not: another unit on the
// same adapter, or settings changed elsewhere. Only in the first case does what the window changes on
// it belong to the history's newest step.
void CPelimorvantConfigurationDlg::followHistoryAtConnection() {
    m_keptEntry.clear();
    m_loadedEntry.clear();
    m_followedEntry.clear();
    if (!m_deviceSettingsKnown)
        return;
    std::vector<std::string> notes;
    const device::UnitHistory history = device::listUnitHistory(device::historyRoot(), historyUnit(), notes);
    if (device::continuityNow(history, m_deviceSettings) == device::Continuity::Follows)
        m_followedEntry = history.entries.back().path;
}

// What a step left on the device, as the outcome of `entry`; a warning beside the window when it cannot
// be written.
bool CPelimorvantConfigurationDlg::notedInHistory(const std::string& entry, bool saved) {
    std::string error;
    if (device::noteStepOutcome(entry, m_firmwareBytes, m_deviceSettings, saved, error))
        return true;
    showNotice(NoticeKind::Warning, message(filesText(SFT_OUTCOME_NOT_NOTED), error));
    return false;
}

// After a Send or Save: the read-back is what the step of the entry kept before it left. Without an
// entry, or without a complete read-back, the history no longer knows where the device stands.
void CPelimorvantConfigurationDlg::noteSendInHistory(bool readBack, bool saved) {
    const std::string entry = std::exchange(m_keptEntry, std::string());
    m_followedEntry.clear();
    if (!entry.empty() && readBack && m_deviceSettingsKnown && notedInHistory(entry, saved))
        m_followedEntry = entry;
}

// An axis switched on changes the device's encoder count at once: part of the newest step's outcome
// while the device is where that step left it.
void CPelimorvantConfigurationDlg::noteActivationInHistory() {
    if (m_followedEntry.empty())
        return;
    if (!m_deviceSettingsKnown || !notedInHistory(m_followedEntry, false))
        m_followedEntry.clear();
}

bool CPelimorvantConfigurationDlg::entrySendConfirmed() {
    if (m_loadedEntry.empty() || !m_deviceSettingsKnown)
        return true;
    std::vector<std::string> notes;
    const device::UnitHistory history = device::listUnitHistory(device::historyRoot(), historyUnit(), notes);
    const std::optional<std::size_t> index = device::findEntry(history, m_loadedEntry);
    if (!index.has_value() ||
        device::entryFollows(history, *index, m_deviceSettings) != device::Continuity::NotMadeHere)
        return true;
    return m_host.askToSendEntryAnyway(uiString(TXT_TITLE), filesText(SFT_ENTRY_NOT_FOLLOWED),
                                       filesText(SFT_SEND_ANYWAY), filesText(SFT_CANCEL));
}

// ---------------------------------------------------------------------------------------------------
// Save to a file

void CPelimorvantConfigurationDlg::OnSaveSettingsToFile() {
    if (!settingsFilesAvailable() || savingToFile())
        return;
    FileChoice choice = fileChoice(SFT_MENU_SAVE);
    choice.name = device::settingsFileName(m_firmwareBytes, std::time(nullptr));
    const std::string path = m_host.chooseFileToSave(choice);
    if (path.empty())
        return;
    m_host.rememberFolder(folderOf(path));
    saveSettingsToFile(path);
}

bool CPelimorvantConfigurationDlg::saveSettingsToFile(const std::string& path) {
    if (!settingsFilesAvailable() || savingToFile() || path.empty())
        return false;
    // A read of its own: what the device holds now, not what the panel shows.
    m_fileSavePath = path;
    operationQueued();
    m_worker->readSettings(true, {m_deviceSettings, m_state.displayDecimals}, device::worker::ReadFor::Copy);
    return true;
}

void CPelimorvantConfigurationDlg::onReadForFile(const device::worker::ReadDone& done) {
    const std::string path = std::exchange(m_fileSavePath, std::string());
    const std::string head = withValues(filesText(SFT_NOT_SAVED).c_str(), {path});
    operationLanded();
    showRoundTrip(done.roundTripMs);
    if (done.read.linkLost) {
        checkHangUp(true);
        showNotice(NoticeKind::Error, message(head, filesText(SFT_LINK_LOST)));
        return;
    }
    const device::ReadResult& read = done.read.result;
    const device::DeviceSettings& settings = done.state.settings;
    noteDeviceRead(read, settings);
    std::vector<std::string> faults = device::missingFromRead(read, true);
    if (!faults.empty()) {
        showNotice(NoticeKind::Error, message(head, filesText(SFT_NOT_ALL_READ), faults));
        return;
    }
    if (!device::checkBackup(settings, faults)) {
        showNotice(NoticeKind::Error, message(head, filesText(SFT_NOT_RESTORABLE), faults));
        return;
    }
    std::string error;
    if (!device::writeSettingsFile(path, device::settingsToText(settings, read.version), error)) {
        showNotice(NoticeKind::Error, message(head, error));
        return;
    }
    showNotice(NoticeKind::Information, withValues(filesText(SFT_SAVED).c_str(), {path}));
}

// A save waiting for its read when the session ends: the read's result never comes.
void CPelimorvantConfigurationDlg::abandonSaveToFile() {
    if (!savingToFile())
        return;
    const std::string path = std::exchange(m_fileSavePath, std::string());
    showNotice(NoticeKind::Error,
               message(withValues(filesText(SFT_NOT_SAVED).c_str(), {path}), filesText(SFT_LINK_LOST)));
}

// ---------------------------------------------------------------------------------------------------
// Load from a file, or from the history

void CPelimorvantConfigurationDlg::OnLoadSettingsFromFile() {
    if (!loadAvailable())
        return;
    const std::string path = m_host.chooseFileToOpen(fileChoice(SFT_MENU_LOAD));
    if (path.empty())
        return;
    m_host.rememberFolder(folderOf(path));
    loadSettingsFromFile(path);
}

bool CPelimorvantConfigurationDlg::loadAvailable() const {
    // While a settings read is on its way the panel is held: the read would overwrite what is loaded.
    return settingsFilesAvailable() && m_settingsReadsInFlight == 0;
}

std::array<CPelimorvantConfigurationDlg::SettingsMenuEntry, 3> CPelimorvantConfigurationDlg::settingsMenuEntries()
    const {
    return {{
        {SFT_MENU_SAVE, id::SAVE_TO_FILE_COMMAND_ID, settingsFilesAvailable() && !savingToFile(),
         &CPelimorvantConfigurationDlg::OnSaveSettingsToFile},
        {SFT_MENU_LOAD, id::LOAD_FROM_FILE_COMMAND_ID, loadAvailable(), &CPelimorvantConfigurationDlg::OnLoadSettingsFromFile},
        {SFT_MENU_HISTORY, id::HISTORY_COMMAND_ID, settingsFilesAvailable(), &CPelimorvantConfigurationDlg::OnSettingsHistory},
    }};
}

bool CPelimorvantConfigurationDlg::loadSettingsFromFile(const std::string& path) {
    if (!loadAvailable())
        return false;
    const std::string head = withValues(filesText(SFT_NOT_LOADED).c_str(), {path});
    std::string text;
    std::string error;
    if (!device::readSettingsFileText(path, text, error)) {
        showNotice(NoticeKind::Error, message(head, error));
        return false;
    }
    // The command-line program's checks, against what the device holds: a value outside the ranges is
    // taken when the device holds it already.
    device::SettingsFile file;
    std::vector<std::string> faults;
    if (!device::parseSettingsFile(text, file, faults) ||
        !device::checkAgainstDevice(file, m_deviceSettings, faults)) {
        showNotice(NoticeKind::Error, head + ":\n" + lines(faults));
        return false;
    }
    device::DeviceSettings loaded = file.settings;
    for (int axis = 0; axis < device::AXIS_COUNT; ++axis)
        loaded.deviceEncType[axis] = m_state.settings.deviceEncType[axis];
    m_state.settings = loaded;
    applyLoaded(loaded);
    markPanel(panelMarks(loaded, m_deviceSettings, m_uiLanguage));
    // An entry of this port's history, from the history window or chosen as a file: its Send asks when
    // the device does not follow on it.
    if (device::isHistoryEntryOf(device::historyRoot(), historyUnit(), path))
        m_loadedEntry = path;
    const std::string firmware = device::windows1252ToUtf8(m_firmwareBytes);
    if (!file.firmware.empty() && file.firmware != firmware)
        showNotice(NoticeKind::Warning,
                   withValues(filesText(SFT_OTHER_FIRMWARE).c_str(), {path, file.firmware, firmware}));
    else
        m_host.closeNotice();
    return true;
}

void CPelimorvantConfigurationDlg::markPanel(const std::vector<PanelMark>& marks) {
    clearPanelMarks();
    for (const PanelMark& mark : marks) controls().mark(mark.controlId, true, mark.toolTip);
    m_panelMarked = !marks.empty();
}

// The panel shows the device's settings again (a read, a send, Disconnect), or another file's: the loaded
// entry has had its day too.
void CPelimorvantConfigurationDlg::clearPanelMarks() {
    m_loadedEntry.clear();
    if (!m_panelMarked)
        return;
    for (int controlId : markableControls()) controls().mark(controlId, false, {});
    m_panelMarked = false;
}

void CPelimorvantConfigurationDlg::OnSettingsHistory() {
    if (!settingsFilesAvailable())
        return;
    std::vector<std::string> notes;
    const device::UnitHistory history = device::listUnitHistory(device::historyRoot(), historyUnit(), notes);
    HistoryListing listing;
    listing.language = m_uiLanguage;
    listing.unit = withValues(filesText(SFT_HISTORY_UNIT).c_str(), {history.firmware, m_connectedName});
    listing.rows = historyRows(history, m_deviceSettingsKnown ? &m_deviceSettings : nullptr, m_uiLanguage);
    listing.notes = std::move(notes);
    const std::string chosen = m_host.chooseFromHistory(listing);
    if (!chosen.empty())
        loadSettingsFromFile(chosen);
}

}  // namespace ui
