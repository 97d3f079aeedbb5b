/*
 * Places each widget by hand in dialog units, which the dialog's font turns into pixels, so the
 * constructor sets the font before it measures anything. The widgets are children of the dialog,
 * which deletes them.
 */
#include "ui/qt/about_dialog.h"

#include <QLabel>
#include <QPushButton>

#include "ui/qt/dialog_layer.h"
#include "ui/qt/resources.h"

namespace ui {

namespace {
// In dialog units: across, one is a quarter of the font's base width; down, an eighth of its
// height. With a base width of 6, 227 units give 340.5, rounded to 341 pixels.
constexpr int ABOUT_WIDTH_DLU = 227;
constexpr int ABOUT_HEIGHT_DLU = 63;
}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setFont(dialogFont());
    setWindowTitle(QString::fromUtf8(ABOUT_CAPTION));
    setWindowIcon(appIcon());
    const DialogBaseUnits units = baseUnitsFor(font());
    setFixedSize(units.toPixels(0, 0, ABOUT_WIDTH_DLU, ABOUT_HEIGHT_DLU).size());

    // Template order: icon, product line, second line, OK.
    auto* icon = new QLabel(this);
    const QPixmap iconImage = QPixmap::fromImage(appIconImage());
    icon->setPixmap(iconImage);
    // Only the corner comes from the units; the label takes the image's own size.
    icon->setGeometry(QRect(units.toPixels(14, 14, 20, 20).topLeft(), iconImage.size()));
    icon->setAccessibleName(QStringLiteral("icon"));

    auto* product = new QLabel(this);
    product->setTextFormat(Qt::PlainText);
    product->setText(QString::fromUtf8(ABOUT_PRODUCT_LINE_PREFIX) + versionText());
    product->setGeometry(units.toPixels(42, 14, 170, 8));

    auto* second = new QLabel(this);
    second->setTextFormat(Qt::PlainText);
    second->setText(QString::fromUtf8(ABOUT_SECOND_LINE));
    second->setGeometry(units.toPixels(42, 26, 114, 8));

    auto* ok = new QPushButton(QString::fromUtf8(ABOUT_OK_TEXT), this);
    ok->setDefault(true);
    ok->setGeometry(units.toPixels(170, 42, 50, 14));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    ok->setFocus();
}

}  // namespace ui
