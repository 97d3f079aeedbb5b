#pragma once
// The main window on Qt Widgets: the dialog around the handlers (CPelimorvantConfigurationDlg) and their
// host. It makes the controls from the control map (DialogLayer), gives the handlers the window's
// services (dialog_host.h) and routes the window's own events to them: the poll timer, the keys F1 (the
// About box), Enter and Esc, the context menu (the signal check, the settings files and their history,
// the About box; the Menu key and Shift+F10 open it too) and the close box.
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <memory>

#include "ui/dialog_host.h"
#include "ui/main_dialog.h"
#include "ui/qt/dialog_layer.h"
#include "ui/qt/settings_file_dialogs.h"

namespace ui {

class SignalCheckDialog;

class MainWindow : public QDialog, public DialogHost, public CPelimorvantConfigurationDlg {
    Q_OBJECT
  public:
    MainWindow(serial::SerialPort& link, device::DeviceState& state, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The handlers' start-up, with the window's icon.
    void OnInitDialog();
    void showAbout();

    // DialogHost; the Qt control layer, with each control's widget for the window's own code and its
    // tests.
    DialogLayer& controls() override { return *m_layer; }
    const DialogLayer& controls() const override { return *m_layer; }
    void setCaption(std::string_view caption) override;
    void repaintNow() override;
    void setBusy(bool busy) override;
    void showError(std::string_view caption, std::string_view text) override;
    void showNotice(NoticeKind kind, std::string_view caption, std::string_view text) override;
    void closeNotice() override;
    void endDialog(bool accepted) override;
    void ask(const Question& question, std::function<void(bool)> answered) override;
    int focusedControl() const override;
    void focusControl(int id) override;
    void focusWindow() override;
    void startPollTimer(int periodMs) override;
    void stopPollTimer() override;
    std::unique_ptr<OneShotTimer> makeTimer(std::function<void()> fire) override;
    void post(std::function<void()> work) override;
    std::string chooseFileToSave(const FileChoice& choice) override;
    std::string chooseFileToOpen(const FileChoice& choice) override;
    std::string rememberedFolder() const override;
    void rememberFolder(const std::string& folder) override;
    std::string chooseFromHistory(const HistoryListing& listing) override;
    bool askToSendEntryAnyway(std::string_view caption, std::string_view text, std::string_view send,
                              std::string_view cancel) override;
    SignalCheckView* signalCheckWindow(std::function<void(unsigned)> started,
                                       std::function<void(unsigned)> stopped) override;
    // The signal check's window once it has been made (the tests drive it).
    SignalCheckDialog* signalCheckDialog() const { return m_signalCheckDialog; }
    // The message shown beside the window (a save's outcome, a refused file, a history not kept); empty
    // when none is shown.
    std::string noticeText() const { return m_notice.text(); }
    NoticeKind noticeKind() const { return m_notice.kind(); }

  public slots:
    void reject() override;  // Esc and the close box: the handlers' cancel path

  protected:
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    std::unique_ptr<DialogLayer> m_layer;
    int m_pollTimerId = 0;
    SignalCheckDialog* m_signalCheckDialog = nullptr;  // a child window, made on first use
    Notice m_notice{this};
    QPointer<QMessageBox> m_question;  // the question open over the window, if any
};

}  // namespace ui
