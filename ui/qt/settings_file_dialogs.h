#pragma once
// The Qt side of the settings files: the file choosers and the messages beside the window. What they
// offer and say is decided by the handlers (dialog_settings_files.cpp) and reaches this through the
// dialog host (dialog_host.h).
#include <QPointer>
#include <string>
#include <string_view>

#include "ui/dialog_host.h"

class QMessageBox;
class QWidget;

namespace ui {

// The file chooser for a settings file to write, offering the choice's folder and name, and the one for
// a file to read, in the choice's folder. The path chosen (UTF-8); empty when cancelled.
std::string askFileToSave(QWidget* parent, const FileChoice& choice);
std::string askFileToOpen(QWidget* parent, const FileChoice& choice);

// A message beside the window that stops nothing: the window, its polling and the operation that led to
// the message go on while it is shown. A new message takes the place of the one shown.
class Notice {
  public:
    explicit Notice(QWidget* parent) : m_parent(parent) {}
    ~Notice();
    Notice(const Notice&) = delete;
    Notice& operator=(const Notice&) = delete;

    void show(NoticeKind kind, std::string_view title, std::string_view text);
    void close();
    // The message shown now; empty when none is.
    std::string text() const;
    NoticeKind kind() const { return m_kind; }

  private:
    QWidget* m_parent;
    QPointer<QMessageBox> m_box;
    NoticeKind m_kind = NoticeKind::Information;
};

}  // namespace ui
