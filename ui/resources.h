#pragma once
// The program's own resources: the application icon, the logo and the two reference-lamp images, all
// drawn here in code, and the fixed texts of the About box and its menu item. The numbers are the
// resource numbers the control map refers to.
#include <QIcon>
#include <QImage>
#include <QString>

namespace ui {

inline constexpr int TEMPLATE_ABOUT = 100;
inline constexpr int STRING_ABOUT_ITEM = 101;
inline constexpr int TEMPLATE_MAIN = 102;
inline constexpr int ICON_APP = 128;
inline constexpr int BITMAP_LOGO = 131;
inline constexpr int BITMAP_LAMP_ON = 134;
inline constexpr int BITMAP_LAMP_OFF = 135;

inline constexpr int APP_ICON_SIZE_PX = 32;
inline constexpr int LOGO_WIDTH_PX = 200;
inline constexpr int LOGO_HEIGHT_PX = 77;
inline constexpr int LAMP_SIZE_PX = 17;

// Lamp colours: white top row and left column, dark grey bottom row and right column, a light grey
// ring inside them and a 13 x 13 centre, green when on and dark grey when off.
inline constexpr QRgb LAMP_HIGHLIGHT = 0xFFFFFFFF;
inline constexpr QRgb LAMP_SHADOW = 0xFF808080;
inline constexpr QRgb LAMP_RING = 0xFFC0C0C0;
inline constexpr QRgb LAMP_CENTRE_ON = 0xFF00FF00;
inline constexpr QRgb LAMP_CENTRE_OFF = 0xFF808080;

// The image of a bitmap resource (131, 134, 135); a null image for any other number.
QImage bitmapImage(int resourceId);
QImage lampImage(bool on);
QImage logoImage();
QImage appIconImage();
QIcon appIcon();

// The program's version as shown to the user ("1.03").
QString versionText();

// String 101, the About item of the window's menu. German in every interface language, like the
// About box itself.
inline constexpr const char* ABOUT_ITEM_TEXT = "&Info über Pelimorvant 3D Configuration Tool...";
inline constexpr const char* ABOUT_CAPTION = "Info über Pelimorvant 3D Configuration Tool";
inline constexpr const char* ABOUT_PRODUCT_LINE_PREFIX = "Pelimorvant 3D Configuration Tool, Version ";
inline constexpr const char* ABOUT_SECOND_LINE = "Encoder-Konfiguration";
inline constexpr const char* ABOUT_OK_TEXT = "OK";

}  // namespace ui
