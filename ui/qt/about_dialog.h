#pragma once
// The About box (template 100): the application icon, the product line with the version, a second
// line and OK. German in every interface language. OK, Esc and the close box end it; nothing else
// happens.
#include <QDialog>

namespace ui {

class CAboutDlg : public QDialog {
  public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace ui
