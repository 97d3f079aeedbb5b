// The one main of every window test: one application object for the whole run, offscreen unless told
// otherwise, and the interface language chosen once, as the program does, from the locale CTest gives
// the binary (with periods in numbers).
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/texts.h"

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    ui::selectUiLanguage();
    return RUN_ALL_TESTS();
}
