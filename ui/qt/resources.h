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

// Lamp colours: white top row and left column, dark grey bottom row and right column, a light grey
// ring inside them and a 13 x 13 centre, green when on and dark grey when off.
inline constexpr QRgb LAMP_HIGHLIGHT = 0xFFFFFFFF;
inline constexpr QRgb LAMP_SHADOW = 0xFF808080;
inline constexpr QRgb LAMP_RING = 0xFFC0C0C0;
inline constexpr QRgb LAMP_CENTRE_ON = 0xFF00FF00;
inline constexpr QRgb LAMP_CENTRE_OFF = 0xFF808080;

// The sixteen colours of the classic palette, in the classic order: the icon and the lamps use nothing
// else.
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
