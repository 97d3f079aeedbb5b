#pragma once
// The numbers of the program's resources (templates, icon, bitmaps, the About item's string), the sizes
// of its images and the fixed texts of the About box: plain facts that both window backends and the
// control map use. The images themselves are drawn in ui/qt/resources.cpp.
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

// String 101, the About item of the window's menu. German in every interface language, like the
// About box itself.
inline constexpr const char* ABOUT_ITEM_TEXT = "&Info über Pelimorvant 3D Configuration Tool...";
inline constexpr const char* ABOUT_CAPTION = "Info über Pelimorvant 3D Configuration Tool";
inline constexpr const char* ABOUT_PRODUCT_LINE_PREFIX = "Pelimorvant 3D Configuration Tool, Version ";
inline constexpr const char* ABOUT_SECOND_LINE = "Encoder-Konfiguration";
inline constexpr const char* ABOUT_OK_TEXT = "OK";

}  // namespace ui
