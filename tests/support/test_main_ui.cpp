// Test main for the ui room and the integration tests: the monitor's own application object on
// the offscreen platform.
#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "ui/MApplication.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    MApplication app(argc, argv);
    EnterTestMode();
    return RUN_ALL_TESTS();
}
