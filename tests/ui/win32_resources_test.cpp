// The Windows window's resource images in the tree are the ones the window draws: the icon and the lamps
// byte for byte (no text in them, so no font can change them); the logo by its size and depth.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/resource_images.h"
#include "ui/qt/resources.h"
#include "ui/win32/win32_images.h"

namespace {

std::vector<std::uint8_t> fileBytes(const std::string& name) {
    std::ifstream in(std::string(PELI_SOURCE_DIR) + "/res/win32/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Win32Resources, TheIconAndTheLampsAreTheOnesTheWindowDraws) {
    EXPECT_EQ(fileBytes("app.ico"), ui::win32::iconFile(tools::argbImage(ui::appIconImage())));
    EXPECT_EQ(fileBytes("lamp_on.bmp"), ui::win32::bitmapFile(tools::argbImage(ui::lampImage(true)), 4));
    EXPECT_EQ(fileBytes("lamp_off.bmp"), ui::win32::bitmapFile(tools::argbImage(ui::lampImage(false)), 4));
}

TEST(Win32Resources, TheLogoHasTheBitmapsSizeAndDepth) {
    int argc = 0;
    QGuiApplication app(argc, nullptr);
    const std::vector<std::uint8_t> logo = fileBytes("logo.bmp");
    EXPECT_EQ(logo.size(), ui::win32::bitmapFile(tools::argbImage(ui::logoImage()), 24).size());
    ASSERT_GT(logo.size(), 30u);
    EXPECT_EQ(logo[0], 'B');
    EXPECT_EQ(logo[18] | (logo[19] << 8), ui::LOGO_WIDTH_PX);
    EXPECT_EQ(logo[22] | (logo[23] << 8), ui::LOGO_HEIGHT_PX);
    EXPECT_EQ(logo[28], 24);
}

}  // namespace
