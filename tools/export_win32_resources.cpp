// Writes the Windows window's resource images from the images the window draws (ui/qt/resources.cpp): the
// application icon (icon 128, 32 x 32 in the sixteen classic colours), the logo (bitmap 131, 24 bits per
// pixel) and the two lamps (bitmaps 134 and 135, sixteen colours), as the files res/win32/*.ico and
// *.bmp that the Windows build's resource script takes. The Windows build has no Qt to draw them; the
// files are made here and kept in the tree:
//
//   build/tools/export_win32_resources res/win32
//
// The test win32_resources_test checks that the icon and the lamps in the tree are what this draws (the
// logo's text depends on the fonts of the machine that made it).
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/resource_images.h"
#include "ui/qt/resources.h"
#include "ui/win32/win32_images.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);  // fonts, for the logo's text
    if (argc != 2) {
        std::fprintf(stderr, "usage: export_win32_resources DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const struct {
        const char* file;
        std::vector<std::uint8_t> bytes;
    } files[] = {
        {"app.ico", ui::win32::iconFile(tools::argbImage(ui::appIconImage()))},
        {"logo.bmp", ui::win32::bitmapFile(tools::argbImage(ui::logoImage()), 24)},
        {"lamp_on.bmp", ui::win32::bitmapFile(tools::argbImage(ui::lampImage(true)), 4)},
        {"lamp_off.bmp", ui::win32::bitmapFile(tools::argbImage(ui::lampImage(false)), 4)},
    };
    for (const auto& f : files) {
        const std::string path = dir + "/" + f.file;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "export_win32_resources: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
