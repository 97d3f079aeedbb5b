/*
 * Copies a QImage row by row from the top, so pixel (x, y) lands at index y * width + x, as
 * non-premultiplied 0xAARRGGBB.
 */
#include "tools/resource_images.h"

namespace tools {

ui::win32::ArgbImage argbImage(const QImage& image) {
    ui::win32::ArgbImage out;
    out.width = image.width();
    out.height = image.height();
    out.pixels.reserve(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) out.pixels.push_back(image.pixel(x, y));
    }
    return out;
}

}  // namespace tools
