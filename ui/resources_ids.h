#pragma once
// The numbers of the program's resources (templates, icon, bitmaps, the About item's string), the sizes
// of its images and the fixed texts of the About box: plain facts that both window backends and the
// control map use. The images themselves are drawn in ui/qt/resources.cpp.
#include <cstdint>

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

// The sixteen colours of the classic palette in the classic order, as 0xAARRGGBB: the icon and the lamps
// use nothing else.
inline constexpr int CLASSIC_COLOUR_COUNT = 16;
inline constexpr std::uint32_t CLASSIC_PALETTE[CLASSIC_COLOUR_COUNT] = {
    0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080, 0xFF008080, 0xFFC0C0C0,
    0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00, 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF,
};

// Lamp colours (0xAARRGGBB): white top row and left column, dark grey bottom row and right column, a
// light grey ring inside them and a 13 x 13 centre, green when on and dark grey when off.
inline constexpr std::uint32_t LAMP_HIGHLIGHT = 0xFFFFFFFF;
inline constexpr std::uint32_t LAMP_SHADOW = 0xFF808080;
inline constexpr std::uint32_t LAMP_RING = 0xFFC0C0C0;
inline constexpr std::uint32_t LAMP_CENTRE_ON = 0xFF00FF00;
inline constexpr std::uint32_t LAMP_CENTRE_OFF = 0xFF808080;

// String 101, the About item of the window's menu. German in every interface language, like the
// About box itself.
inline constexpr const char* ABOUT_ITEM_TEXT = "&Info über Pelimorvant 3D Configuration Tool...";
inline constexpr const char* ABOUT_CAPTION = "Info über Pelimorvant 3D Configuration Tool";
inline constexpr const char* ABOUT_PRODUCT_LINE_PREFIX = "Pelimorvant 3D Configuration Tool, Version ";
inline constexpr const char* ABOUT_SECOND_LINE = "Encoder-Konfiguration";
inline constexpr const char* ABOUT_OK_TEXT = "OK";

}  // namespace ui
