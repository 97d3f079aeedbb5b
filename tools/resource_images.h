#pragma once
// The Windows window's resource images as the Windows image formats take them: the Qt window's drawings
// (ui/qt/resources.h) as plain pixels (ui/win32/win32_images.h). Here, in the exporter's own library, so
// that neither window's code depends on the other's.
#include <QImage>

#include "ui/win32/win32_images.h"

namespace tools {

ui::win32::ArgbImage argbImage(const QImage& image);

}  // namespace tools
