/*
 * Puts the handlers' UTF-8 texts into Qt's file choosers and into a message box that does not
 * block. The choosers return once the user has answered, whereas Notice::show returns at once and
 * leaves its box open. Notice holds at most one box, through a QPointer that becomes null when the
 * box is deleted, whether by the user closing it, by close() or by the parent.
 */
#include "ui/qt/settings_file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QString>

namespace ui {

namespace {

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// "Settings files (*.json);;All files (*)"
QString filter(const FileChoice& choice) {
    return fromUtf8(choice.typeName) + QStringLiteral(" (") + fromUtf8(choice.typePattern) +
           QStringLiteral(");;") + fromUtf8(choice.allFilesName) + QStringLiteral(" (*)");
}

}  // namespace

// Without a folder the bare name is offered, which leaves the starting directory to Qt. With one
// they are joined: "/data" and "a.json" give "/data/a.json".
std::string askFileToSave(QWidget* parent, const FileChoice& choice) {
    const QString offered = choice.folder.empty()
                                ? fromUtf8(choice.name)
                                : QDir(fromUtf8(choice.folder)).filePath(fromUtf8(choice.name));
    return QFileDialog::getSaveFileName(parent, fromUtf8(choice.title), offered, filter(choice))
        .toStdString();
}

std::string askFileToOpen(QWidget* parent, const FileChoice& choice) {
    return QFileDialog::getOpenFileName(parent, fromUtf8(choice.title), fromUtf8(choice.folder),
                                        filter(choice))
        .toStdString();
}

// Deletes a box still open; if the parent has already deleted it, the pointer is null and nothing
// happens.
Notice::~Notice() {
    close();
}

void Notice::show(NoticeKind kind, std::string_view title, std::string_view text) {
    close();
    const QMessageBox::Icon icon = kind == NoticeKind::Error     ? QMessageBox::Critical
                                   : kind == NoticeKind::Warning ? QMessageBox::Warning
                                                                 : QMessageBox::Information;
    m_box = new QMessageBox(icon, fromUtf8(title), fromUtf8(text), QMessageBox::Ok, m_parent);
    m_box->setAttribute(Qt::WA_DeleteOnClose);
    m_box->setWindowModality(Qt::NonModal);
    // Paths and the device's texts are shown as they are, never as markup.
    m_box->setTextFormat(Qt::PlainText);
    // The kind stays after the box has closed, so it describes a shown message only while text()
    // is not empty.
    m_kind = kind;
    m_box->show();
}

void Notice::close() {
    if (m_box != nullptr) {
        m_box->close();
        delete m_box;  // closed, it would only be deleted later; the next message must not meet it
    }
}

// A box the user has just closed exists until the event loop deletes it, so the pointer alone does
// not tell whether a message is shown.
std::string Notice::text() const {
    return m_box != nullptr && m_box->isVisible() ? m_box->text().toStdString() : std::string();
}

}  // namespace ui
