#pragma once
// What the main window's handlers need of the window around their controls: the window toolkit's side
// of the dialog (the caption, painting, the keyboard focus, a modal message, the end of the dialog), its
// timers and its thread. Like the control layer (control_layer.h), one implementation per toolkit.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ui/history_listing.h"
#include "ui/signal_check_view.h"

namespace ui {

class ControlLayer;

// A timer that fires once, on the window's thread, `start` after it was started; started again, it
// starts over. Stopped when it goes.
class OneShotTimer {
  public:
    virtual ~OneShotTimer() = default;
    virtual void start(int ms) = 0;
    virtual void stop() = 0;
};

// What a message beside the window says: how its box looks.
enum class NoticeKind { Information, Warning, Error };

// A file chooser: where it starts and which files it offers (the type's files, and all files).
struct FileChoice {
    std::string title;
    std::string folder;        // where it starts; empty: where the toolkit starts it
    std::string name;          // the name offered (a chooser of a file to write)
    std::string typeName;      // "Settings files"
    std::string typePattern;   // "*.json"
    std::string allFilesName;  // "All files"
};

// A question with two answers: `act` does what the question proposes, `cancel` leaves everything as it was.
struct Question {
    std::string caption;
    std::string text;
    std::string act;
    std::string cancel;
};

class DialogHost {
  public:
    // The keyboard focus on the window itself, on no control (focusedControl()).
    static constexpr int WINDOW_ITSELF = -1;

    virtual ~DialogHost() = default;

    virtual ControlLayer& controls() = 0;
    virtual const ControlLayer& controls() const = 0;

    virtual void setCaption(std::string_view caption) = 0;
    // Paints the window now, as far as it has changed (Win32: the whole window).
    virtual void repaintNow() = 0;
    // The busy cursor over the window, while the device works on something the user asked for.
    virtual void setBusy(bool busy) = 0;
    // A modal error message over the window, with an OK button.
    virtual void showError(std::string_view caption, std::string_view text) = 0;
    // A message beside the window that stops nothing: the window, its polling and the operation that led
    // to it go on while it is shown. A new message takes the place of the one shown; closeNotice takes
    // it away.
    virtual void showNotice(NoticeKind kind, std::string_view caption, std::string_view text) = 0;
    virtual void closeNotice() = 0;
    // Ends the dialog: Exit's OK result, or the cancel result of Esc and the close box. A question still
    // open is answered with its cancel.
    virtual void endDialog(bool accepted) = 0;
    // The question over the window, modal: the user answers it before working the window again, while the
    // window's timers and the session's results go on. `cancel` is the default button (Enter, Esc and the
    // question's close box choose it), so that a key meant for the window never acts. `answered` runs on
    // the window's thread with true for `act`, once the user has chosen: after ask has returned, or before
    // where the toolkit's question runs a loop of its own.
    virtual void ask(const Question& question, std::function<void(bool)> answered) = 0;

    // The control that has the keyboard focus (a combo box's edit part counts as its combo box), 0 when
    // none has it, WINDOW_ITSELF when the window holds it itself.
    virtual int focusedControl() const = 0;
    virtual void focusControl(int id) = 0;
    // The window takes the focus itself, from a control that is about to be disabled.
    virtual void focusWindow() = 0;

    // The poll timer: OnTimer(POLL_TIMER_ID) every `periodMs` from now until stopPollTimer.
    virtual void startPollTimer(int periodMs) = 0;
    virtual void stopPollTimer() = 0;
    virtual std::unique_ptr<OneShotTimer> makeTimer(std::function<void()> fire) = 0;
    // Runs `work` on the window's thread soon; may be called from any thread. Work posted to a window
    // that has gone is dropped.
    virtual void post(std::function<void()> work) = 0;

    // Modal file choosers: the path chosen (UTF-8), empty when the user cancelled. The folder that
    // settings files were last saved to or loaded from, kept from one run to the next (empty when none
    // is, or it has gone), and the folder to remember.
    virtual std::string chooseFileToSave(const FileChoice& choice) = 0;
    virtual std::string chooseFileToOpen(const FileChoice& choice) = 0;
    virtual std::string rememberedFolder() const = 0;
    virtual void rememberFolder(const std::string& folder) = 0;
    // The history window, modal: the path of the entry the user chose to load; empty when none was.
    virtual std::string chooseFromHistory(const HistoryListing& listing) = 0;
    // A modal question before a history entry goes to a device that does not follow on it: true when
    // the user chose to send it all the same (`send`), false for `cancel`, Esc or the close box.
    virtual bool askToSendEntryAnyway(std::string_view caption, std::string_view text, std::string_view send,
                                      std::string_view cancel) = 0;

    // The signal check's window, made on first use; nullptr where the window has none.
    virtual SignalCheckView* signalCheckWindow(std::function<void(unsigned)> started,
                                               std::function<void(unsigned)> stopped) = 0;
};

}  // namespace ui
