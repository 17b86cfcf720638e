// Test main for the core rooms: a GUI application object on the offscreen platform (images and
// painters need one), no widgets.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "support/TestSupport.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    EnterTestMode();
    return RUN_ALL_TESTS();
}
