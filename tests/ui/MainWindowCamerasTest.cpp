#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "params/OperationRecords.h"
#include "params/ParamStore.h"
#include "support/TestSupport.h"
#include "ui/MainWindow.h"

// A fresh installation with no camera attached: the window comes up on two simulated cameras,
// each with its station started and its regions loaded from the factory tables.
TEST(MainWindowCameras, NoCameraStartsTwoSimulatedStations) {
    TempCurrentDir dir;
    QDir().mkpath(QStringLiteral("paraGroup/default"));
    for (const char* file : {"PARAM.db", "SN.db"}) {
        const QString relative = QStringLiteral("paraGroup/default/") + QLatin1String(file);
        ASSERT_TRUE(QFile::copy(FactoryPath(relative), relative));
    }
    {
        MainWindow window;
        ASSERT_NE(window.cameraSetup(), nullptr);
        EXPECT_TRUE(window.cameraSetup()->simulationMode());
        ASSERT_EQ(window.cameraStations().size(), 2u);
        for (int k = 0; k < 2; ++k) {
            const CameraStation& station = *window.cameraStations()[k];
            EXPECT_EQ(station.position(), k);
            EXPECT_TRUE(station.isSimulated());
            EXPECT_TRUE(station.isOpen());
            EXPECT_TRUE(station.isGrabbing());
            EXPECT_EQ(station.imageWidth(), 1920);
            EXPECT_EQ(station.committed.cameraIndex, k);
            EXPECT_TRUE(station.working == station.committed);
        }
    }
    g_mainWindow = nullptr;
    OperationRecords::Instance().Close();
    CloseParamDatabase();
    CloseSerialDatabase();
}
