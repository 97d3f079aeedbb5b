#pragma once
// The Windows file formats of the window's images: an icon file (.ico) and a bitmap file (.bmp), made
// from the images the window draws, for the Windows build's resources (tools/export_win32_resources.cpp).
#include <QImage>

#include <cstdint>
#include <vector>

namespace ui {

// A 16-colour icon of the image (the sixteen classic colours; a pixel that is not opaque is
// transparent).
std::vector<std::uint8_t> iconFile(const QImage& image);
// A bitmap file of 4 bits per pixel (the sixteen classic colours, each pixel the nearest) or 24.
std::vector<std::uint8_t> bitmapFile(const QImage& image, int bitsPerPixel);

}  // namespace ui
