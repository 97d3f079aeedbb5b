#pragma once
// The program's own resources: the application icon, the logo and the two reference-lamp images, all
// drawn here in code, and the fixed texts of the About box and its menu item. The numbers are the
// resource numbers the control map refers to.
#include <QIcon>
#include <QImage>
#include <QString>
#include <QVector>

#include "ui/resources_ids.h"

namespace ui {

// The classic palette (CLASSIC_PALETTE) as the image toolkit takes a colour table.
const QVector<QRgb>& classicPalette();

// The image of a bitmap resource (131, 134, 135); a null image for any other number.
QImage bitmapImage(int resourceId);
QImage lampImage(bool on);
QImage logoImage();
QImage appIconImage();
QIcon appIcon();

// The program's version as shown to the user ("1.03").
QString versionText();

}  // namespace ui
