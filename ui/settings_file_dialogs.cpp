/*
 * Wraps Qt's file choosers and a non-blocking message box behind std::string. Notice holds one box
 * at most, and its show, close and destructor all remove the current box first.
 */
#include "ui/settings_file_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QString>

namespace ui {

std::string askFileToSave(QWidget* parent, const std::string& title, const std::string& suggested,
                          const std::string& filter) {
    return QFileDialog::getSaveFileName(parent, QString::fromStdString(title),
                                        QString::fromStdString(suggested), QString::fromStdString(filter))
        .toStdString();
}

std::string askFileToLoad(QWidget* parent, const std::string& title, const std::string& folder,
                          const std::string& filter) {
    return QFileDialog::getOpenFileName(parent, QString::fromStdString(title), QString::fromStdString(folder),
                                        QString::fromStdString(filter))
        .toStdString();
}

Notice::~Notice() {
    close();
}

void Notice::show(Kind kind, const std::string& title, const std::string& text) {
    close();
    const QMessageBox::Icon icon = kind == Kind::Error     ? QMessageBox::Critical
                                   : kind == Kind::Warning ? QMessageBox::Warning
                                                           : QMessageBox::Information;
    m_box = new QMessageBox(icon, QString::fromStdString(title), QString::fromStdString(text),
                            QMessageBox::Ok, m_parent);
    // A box the user closes deletes itself, and the QPointer m_box then turns null, so later calls
    // find no dangling pointer.
    m_box->setAttribute(Qt::WA_DeleteOnClose);
    m_box->setWindowModality(Qt::NonModal);
    // Paths and the device's texts are shown as they are, never as markup.
    m_box->setTextFormat(Qt::PlainText);
    m_kind = kind;
    m_box->show();
}

void Notice::close() {
    // Null when no box was shown, or when the closed box or its parent has already been deleted;
    // the delete below resets m_box by itself.
    if (m_box != nullptr) {
        m_box->close();
        delete m_box;  // closed, it would only be deleted later; the next message must not meet it
    }
}

std::string Notice::text() const {
    // A box just closed by the user can exist until the event loop deletes it, so visibility is
    // tested as well.
    return m_box != nullptr && m_box->isVisible() ? m_box->text().toStdString() : std::string();
}

}  // namespace ui
