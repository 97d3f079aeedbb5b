// The window tests need one application object for the whole run; offscreen unless told otherwise.
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/texts.h"

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    ui::selectUiLanguage();  // as the program does: the language, and periods in numbers
    return RUN_ALL_TESTS();
}
