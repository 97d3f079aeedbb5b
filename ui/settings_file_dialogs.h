#pragma once
// The window toolkit's part of the settings files: the file choosers and the messages beside the window.
// What they offer and say is decided in toolkit-free code (dialog_settings_files.cpp, settings_views.h).
#include <QPointer>
#include <string>

class QMessageBox;
class QWidget;

namespace ui {

// The file chooser for a settings file to write, starting at `suggested` (a folder and a name), and the
// one for a file to read, starting in `folder`. The path chosen (UTF-8); empty when cancelled.
std::string askFileToSave(QWidget* parent, const std::string& title, const std::string& suggested,
                          const std::string& filter);
std::string askFileToLoad(QWidget* parent, const std::string& title, const std::string& folder,
                          const std::string& filter);

// A message beside the window that stops nothing: the window, its polling and the operation that led to
// the message go on while it is shown. A new message takes the place of the one shown.
class Notice {
  public:
    enum class Kind { Information, Warning, Error };

    explicit Notice(QWidget* parent) : m_parent(parent) {}
    ~Notice();
    Notice(const Notice&) = delete;
    Notice& operator=(const Notice&) = delete;

    void show(Kind kind, const std::string& title, const std::string& text);
    void close();
    // The message shown now; empty when none is.
    std::string text() const;
    Kind kind() const { return m_kind; }

  private:
    QWidget* m_parent;
    QPointer<QMessageBox> m_box;
    Kind m_kind = Kind::Information;
};

}  // namespace ui
