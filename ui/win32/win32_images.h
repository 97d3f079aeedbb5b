#pragma once
// The Windows file formats of the window's images: an icon file (.ico) and a bitmap file (.bmp), made
// from the images the Qt window draws, for the Windows build's resources (tools/export_win32_resources.cpp).
// Plain C++ over plain pixels, so that the formats are tested on every platform.
#include <cstdint>
#include <vector>

namespace ui::win32 {

// An image as rows of 0xAARRGGBB pixels, top row first.
struct ArgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t pixel(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

// A 16-colour icon of the image (the sixteen classic colours; a pixel that is not opaque is
// transparent).
std::vector<std::uint8_t> iconFile(const ArgbImage& image);
// A bitmap file of 4 bits per pixel (the sixteen classic colours, each pixel the nearest) or 24.
std::vector<std::uint8_t> bitmapFile(const ArgbImage& image, int bitsPerPixel);

}  // namespace ui::win32
