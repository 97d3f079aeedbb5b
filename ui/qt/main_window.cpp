#include "ui/qt/main_window.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QTimer>
#include <QTimerEvent>

#include "device/settings_folder.h"
#include "ui/control_ids.h"
#include "ui/qt/about_dialog.h"
#include "ui/qt/resources.h"
#include "ui/qt/settings_history_dialog.h"
#include "ui/qt/signal_check_dialog.h"
#include "ui/settings_files_texts.h"
#include "ui/signal_check_texts.h"

namespace ui {

namespace {

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

class QtOneShotTimer : public OneShotTimer {
  public:
    QtOneShotTimer(QObject* owner, std::function<void()> fire) : m_timer(owner) {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, std::move(fire));
    }
    void start(int ms) override { m_timer.start(ms); }
    void stop() override { m_timer.stop(); }

  private:
    QTimer m_timer;
};

}  // namespace

MainWindow::MainWindow(serial::SerialPort& link, device::DeviceState& state, QWidget* parent)
    : QDialog(parent), CPelimorvantConfigurationDlg(*this, link, state) {
    // A top-level window of its own with minimise and maximise boxes; resizing moves no control.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    m_layer = std::make_unique<DialogLayer>(*this);
    connectHandlers();
}

MainWindow::~MainWindow() {
    stopThreads();
    stopPollTimer();
}

void MainWindow::OnInitDialog() {
    // The lamp images are loaded with the dialog layer; the About item lives in the context menu and F1.
    setWindowIcon(appIcon());
    CPelimorvantConfigurationDlg::OnInitDialog();
}

// --- DialogHost -----------------------------------------------------------------------------------------

void MainWindow::setCaption(std::string_view caption) {
    setWindowTitle(fromUtf8(caption));
}

void MainWindow::repaintNow() {
    // Every control whose look has changed has asked to be painted: painted now, and nothing else (the
    // rest shows what it should already). A repaint of the whole window here cost each polling tick
    // with an amplitude box ticked the painting of all its controls.
    QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
}

void MainWindow::setBusy(bool busy) {
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void MainWindow::showError(std::string_view caption, std::string_view text) {
    QMessageBox box(QMessageBox::Critical, fromUtf8(caption), fromUtf8(text), QMessageBox::Ok, this);
    box.exec();
}

void MainWindow::showNotice(NoticeKind kind, std::string_view caption, std::string_view text) {
    m_notice.show(kind, caption, text);
}

void MainWindow::closeNotice() {
    m_notice.close();
}

void MainWindow::endDialog(bool accepted) {
    if (m_question != nullptr)
        m_question->reject();
    if (accepted)
        QDialog::accept();
    else
        QDialog::reject();
}

// Window-modal and without a loop of its own: the handler that asks returns at once, and the answer
// comes as the box closes.
void MainWindow::ask(const Question& question, std::function<void(bool)> answered) {
    auto* box = new QMessageBox(QMessageBox::Warning, fromUtf8(question.caption), fromUtf8(question.text),
                                QMessageBox::NoButton, this);
    QPushButton* act = box->addButton(fromUtf8(question.act), QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(fromUtf8(question.cancel), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    connect(box, &QDialog::finished, this, [this, box, act, answered = std::move(answered)](int) {
        // Answered: no longer open, whatever the answer leads to (the end of the dialog among it).
        m_question = nullptr;
        answered(box->clickedButton() == act);
    });
    m_question = box;
    box->show();
}

int MainWindow::focusedControl() const {
    const QWidget* focused = focusWidget();
    if (focused == nullptr)
        return 0;
    if (focused == this)
        return WINDOW_ITSELF;
    for (const ControlSpec& spec : controlMap()) {
        const QWidget* control = m_layer->widget(spec.id);
        if (control != nullptr && (control == focused || control->isAncestorOf(focused)))
            return spec.id;
    }
    return 0;
}

void MainWindow::focusControl(int id) {
    if (QWidget* control = m_layer->widget(id))
        control->setFocus(Qt::OtherFocusReason);
}

void MainWindow::focusWindow() {
    setFocus(Qt::OtherFocusReason);
}

void MainWindow::startPollTimer(int periodMs) {
    stopPollTimer();
    m_pollTimerId = startTimer(periodMs);
}

void MainWindow::stopPollTimer() {
    if (m_pollTimerId != 0) {
        killTimer(m_pollTimerId);
        m_pollTimerId = 0;
    }
}

std::unique_ptr<OneShotTimer> MainWindow::makeTimer(std::function<void()> fire) {
    return std::make_unique<QtOneShotTimer>(this, std::move(fire));
}

void MainWindow::post(std::function<void()> work) {
    // Queued to this object: dropped when the window is gone before it runs.
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

std::string MainWindow::chooseFileToSave(const FileChoice& choice) {
    return askFileToSave(this, choice);
}

std::string MainWindow::chooseFileToOpen(const FileChoice& choice) {
    return askFileToOpen(this, choice);
}

std::string MainWindow::rememberedFolder() const {
    return device::rememberedSettingsFolder();
}

void MainWindow::rememberFolder(const std::string& folder) {
    // Not kept (no configuration folder, or it cannot be written): the choosers start where they would
    // have anyway.
    device::rememberSettingsFolder(folder);
}

std::string MainWindow::chooseFromHistory(const HistoryListing& listing) {
    SettingsHistoryDialog dialog(listing, this);
    return dialog.exec() == QDialog::Accepted ? dialog.chosenPath() : std::string();
}

bool MainWindow::askToSendEntryAnyway(std::string_view caption, std::string_view text, std::string_view send,
                                      std::string_view cancel) {
    QMessageBox box(QMessageBox::Warning, fromUtf8(caption), fromUtf8(text), QMessageBox::NoButton, this);
    QPushButton* sendButton = box.addButton(fromUtf8(send), QMessageBox::AcceptRole);
    QPushButton* cancelButton = box.addButton(fromUtf8(cancel), QMessageBox::RejectRole);
    // Enter keeps the device as it is: sending takes a deliberate choice.
    box.setDefaultButton(cancelButton);
    box.setEscapeButton(cancelButton);
    box.exec();
    return box.clickedButton() == sendButton;
}

SignalCheckView* MainWindow::signalCheckWindow(std::function<void(unsigned)> started,
                                               std::function<void(unsigned)> stopped) {
    if (m_signalCheckDialog == nullptr) {
        m_signalCheckDialog = new SignalCheckDialog(uiLanguage(), this);
        connect(m_signalCheckDialog, &SignalCheckDialog::checkStarted, this, std::move(started));
        connect(m_signalCheckDialog, &SignalCheckDialog::checkStopped, this, std::move(stopped));
    }
    return m_signalCheckDialog;
}

// --- Window messages ------------------------------------------------------------------------------------

void MainWindow::reject() {
    OnCancel();
}

void MainWindow::timerEvent(QTimerEvent* event) {
    if (m_pollTimerId != 0 && event->timerId() == m_pollTimerId) {
        OnTimer(id::POLL_TIMER_ID);
        return;
    }
    QDialog::timerEvent(event);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // F1 is where a Linux user looks for the About box; Enter and Esc keep the dialog's own handling.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        showAbout();
        return;
    }
    // Shift+F10 asks for the context menu as the Menu key does (a laptop has none): the menu of the
    // control with the focus, passed on to the window where the control has none of its own.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        QWidget* target = focusWidget() != nullptr ? focusWidget() : this;
        const QPoint at = target->rect().center();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, target->mapToGlobal(at), event->modifiers());
        QCoreApplication::sendEvent(target, &menu);
        return;
    }
    QDialog::keyPressEvent(event);
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* check = menu.addAction(QString::fromUtf8(SignalCheckText[uiLanguage()][SCT_MENU_ITEM]));
    check->setEnabled(signalCheckAvailable());
    connect(check, &QAction::triggered, this, [this] { openSignalCheck(); });
    for (const SettingsMenuEntry& entry : settingsMenuEntries()) {
        QAction* action = menu.addAction(QString::fromUtf8(SettingsFilesText[uiLanguage()][entry.text]));
        action->setEnabled(entry.enabled);
        connect(action, &QAction::triggered, this, [this, handler = entry.choose] { (this->*handler)(); });
    }
    QAction* about = menu.addAction(QString::fromUtf8(ABOUT_ITEM_TEXT));
    about->setData(id::ABOUT_COMMAND_ID);
    connect(about, &QAction::triggered, this, &MainWindow::showAbout);
    menu.exec(event->globalPos());
}

void MainWindow::showAbout() {
    CAboutDlg about(this);
    about.exec();
}

}  // namespace ui
