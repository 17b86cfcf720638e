// The monitor's core without any widget: parameter load, cameras and one detection cycle
// against a fake IO board.
#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSqlQuery>

#include "app/AppGlobals.h"
#include "app/DeploySettings.h"
#include "app/TextCatalogue.h"
#include "app/WorkDirLayout.h"
#include "camera/CameraSetup.h"
#include "camera/CameraStation.h"
#include "camera/CameraTypes.h"
#include "camera/sdk/StandInBus.h"
#include "core/MonitorCore.h"
#include "detection/CycleFakes.h"
#include "detection/DetectionController.h"
#include "io/FakeBoardLink.h"
#include "params/OperationRecords.h"
#include "params/ParamStore.h"
#include "params/SystemParams.h"
#include "support/TestSupport.h"
#include "support/WaitFor.h"
#include "support/WarningCollector.h"

namespace {

// A temporary working directory holding the factory group (and, when installed, PARAM.db and
// SN.db in place), with the core's layout rooted in it.
class MonitorCoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QDir().mkpath(dir.filePath(QStringLiteral("paraGroup/default")));
        for (const char* file : {"PARAM.db", "SN.db"}) {
            const QString relative = QStringLiteral("paraGroup/default/") + QLatin1String(file);
            ASSERT_TRUE(QFile::copy(FactoryPath(relative), dir.filePath(relative)));
        }
    }
    void TearDown() override {
        DeploySettings::Set(QStringLiteral("camera/allow_simulation"), true);
        OperationRecords::Instance().Close();
        CloseParamDatabase();
        CloseSerialDatabase();
        WorkDirLayout::setCurrent(WorkDirLayout());
    }
    void Install() {
        for (const char* file : {"PARAM.db", "SN.db"}) {
            ASSERT_TRUE(QFile::copy(
                dir.filePath(QStringLiteral("paraGroup/default/") + QLatin1String(file)),
                dir.filePath(QLatin1String(file))));
        }
    }
    // A picture for each simulated camera, so every station delivers frames.
    void SimulatedPictures(const WorkDirLayout& layout) {
        for (int k = 0; k < 2; ++k) {
            const QString folder = layout.simulatedCameraDir(k);
            ASSERT_TRUE(QDir().mkpath(folder));
            QImage picture(1920, 1080, QImage::Format_Grayscale8);
            picture.fill(90);
            QPainter painter(&picture);
            painter.setBrush(Qt::white);
            painter.drawEllipse(QPoint(960, 540), 300, 300);
            painter.end();
            ASSERT_TRUE(picture.save(folder + QStringLiteral("/template0.bmp")));
        }
    }
    WorkDirLayout layout() const { return WorkDirLayout(dir.path()); }

    TempWorkDir dir;
};

}  // namespace

// A fresh installation with no camera attached: the core comes up on two simulated cameras,
// each with its station started and its regions loaded from the factory tables.
TEST_F(MonitorCoreTest, NoCameraStartsTwoSimulatedStations) {
    MonitorCore core(layout(), std::make_unique<FakeBoardLink>());
    core.startCameras(nullptr);
    ASSERT_NE(core.cameraSetup(), nullptr);
    EXPECT_TRUE(core.cameraSetup()->simulationMode());
    ASSERT_EQ(core.stations().size(), 2u);
    for (int k = 0; k < 2; ++k) {
        const CameraStation& station = *core.stations()[k];
        EXPECT_EQ(station.position(), k);
        EXPECT_TRUE(station.isSimulated());
        EXPECT_TRUE(station.isOpen());
        EXPECT_TRUE(station.isGrabbing());
        EXPECT_EQ(station.imageWidth(), 1920);
        EXPECT_EQ(station.committed.cameraIndex, k);
        EXPECT_TRUE(station.working == station.committed);
    }
}

// Random bytes in PARAM.db at start-up: the monitor comes up on the factory values and the
// damaged file is kept.
TEST_F(MonitorCoreTest, DamagedParameterFileStartsOnFactoryValues) {
    QByteArray noise(8192, 0);
    for (int i = 0; i < noise.size(); ++i) {
        noise[i] = static_cast<char>((i * 7919 + 13) % 251);
    }
    QFile file(dir.filePath(QStringLiteral("PARAM.db")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(noise);
    file.close();
    g_params->trigger_delay_tenths[1] = 99;

    MonitorCore core(layout(), std::make_unique<FakeBoardLink>());
    QStringList warnings;
    core.startIo([&](const QString& text) { warnings << text; });
    EXPECT_FALSE(warnings.isEmpty());
    EXPECT_TRUE(core.factoryParameters());
    EXPECT_EQ(core.params().trigger_delay_tenths[0], 5);
    EXPECT_EQ(core.params().trigger_delay_tenths[1], 10);
    EXPECT_EQ(g_editParams->trigger_delay_tenths[1], 0);  // the edit copy holds the defaults
    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("PARAM.db.damaged-*")});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(dir.filePath(aside[0]));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), noise);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("RECORD.db"))));
}

// One machine cycle on an installed monitor: from start-up the board holds the clamp; input 1
// starts the cycle, the product and the mould detection judge every camera OK, and the clamp
// is released, all seen on the words the board received.
TEST_F(MonitorCoreTest, OneOkCycleReleasesTheClampOnTheBoard) {
    Install();
    SimulatedPictures(layout());
    auto link = std::make_unique<FakeBoardLink>();
    FakeBoardLink* board = link.get();
    MonitorCore core(layout(), std::move(link));
    FakeScreen screen;
    core.startIo([&](const QString& text) { screen.warnings << text; });
    // The stage delays are real time (0.5 s, then 1 s): the shortest that still runs the delay
    // path keeps the cycle's exposure to a loaded machine's pauses short.
    g_params->trigger_delay_tenths[0] = 1;
    g_params->trigger_delay_tenths[1] = 1;
    core.startDetection(screen);
    ASSERT_NE(core.cycle(), nullptr);
    ASSERT_NE(core.port(), nullptr);
    EXPECT_FALSE(core.factoryParameters());
    EXPECT_FALSE(core.cycle()->heldForOperator());

    const uint32_t clampBit = 1u;
    const uint32_t clampReleased = core.params().output_inactive_level[0] ? clampBit : 0u;
    const uint32_t clampHeld = clampReleased ^ clampBit;
    // Guard timeouts only: start-up trains both cameras' detectors on the GUI thread, and a
    // machine shared by several builds may pause any thread for seconds.
    ASSERT_TRUE(WaitFor([&] { return board->setOutputCommands() > 0; }, 60000));
    EXPECT_EQ(board->outputs() & clampBit, clampHeld);
    const size_t before = board->outputHistory().size();

    board->SetInputs(1u);  // input 1: the cycle starts
    // Any word the board applied with the clamp released counts, even if a later one held it
    // again before this thread looked (a moment's board loss holds the clamp for the rest of the
    // cycle).
    const auto released = [&] {
        const std::vector<uint32_t> words = board->outputHistory();
        return std::any_of(words.begin() + qMin(before, words.size()), words.end(),
                           [&](uint32_t word) { return (word & clampBit) == clampReleased; });
    };
    ASSERT_TRUE(WaitFor(released, 180000)) << screen.warnings.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(core.cycle()->cameraOk(0));
    EXPECT_TRUE(core.cycle()->cameraOk(1));
    // Both stages judged: an OK result image of product and mould for every camera.
    for (int camera = 0; camera < 2; ++camera) {
        for (int detect = 0; detect < 2; ++detect) {
            SCOPED_TRACE(
                QStringLiteral("camera %1 detection %2").arg(camera).arg(detect).toStdString());
            const QDir ok(core.layout().archiveDir(camera, detect, false));
            const QDir ng(core.layout().archiveDir(camera, detect, true));
            EXPECT_TRUE(WaitFor([&] { return !ok.entryList(QDir::Files).isEmpty(); }, 60000));
            EXPECT_TRUE(ng.entryList(QDir::Files).isEmpty());
        }
    }
    const uint32_t alarmBit = 1u << 2;
    const uint32_t alarmInactive = core.params().output_inactive_level[2] ? alarmBit : 0u;
    EXPECT_EQ(board->outputs() & alarmBit, alarmInactive);
}

// Simulated cameras judge stored pictures while the real clamp moves: every start says so in the
// log and in the operation records.
TEST_F(MonitorCoreTest, SimulationIsRecordedAtStart) {
    Install();
    WarningCollector warnings;
    MonitorCore core(layout(), std::make_unique<FakeBoardLink>());
    core.startCameras(nullptr);
    ASSERT_TRUE(core.cameraSetup()->simulationMode());
    EXPECT_EQ(warnings.Count(UiText(760)), 1) << warnings.Joined();
    EXPECT_EQ(OperationRecordTexts().filter(UiText(760)).size(), 1)
        << OperationRecordTexts().join('|').toStdString();
}

// The camera bound to position 1 fails to open: position 1 stays empty and lost (said in the
// records), the camera bound to position 2 keeps position 2 and its regions, and a binding saved
// later still names position 1's camera.
TEST_F(MonitorCoreTest, MissingBoundCameraLeavesItsPositionLost) {
    Install();
    const QString first = QStringLiteral("MV-0000000001");
    const QString second = QStringLiteral("MV-0000000002");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "bind");
        db.setDatabaseName(dir.filePath(QStringLiteral("SN.db")));
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        for (int n : {0, 1}) {
            query.prepare(QStringLiteral("update sysparam set value=? where name=?"));
            query.addBindValue(n == 0 ? first : second);
            query.addBindValue(QStringLiteral("serialNB%1").arg(n));
            ASSERT_TRUE(query.exec());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bind"));
    StandInBus::resetAll();
    for (const QString& serial : {first, second}) {
        StandInBus::Device device;
        device.serial = serial.toLatin1();
        device.width = 64;
        device.height = 48;
        StandInBus::forFamily(kMindCameraId).addDevice(device);
    }
    StandInBus::forFamily(kMindCameraId).setOpenFails(first.toLatin1(), true);

    MonitorCore core(layout(), std::make_unique<FakeBoardLink>());
    core.startCameras(nullptr);
    EXPECT_FALSE(core.cameraSetup()->simulationMode());
    ASSERT_EQ(core.stations().size(), 2u);
    EXPECT_EQ(core.stations()[0]->camera(), nullptr);
    EXPECT_FALSE(core.stations()[0]->isOnline());
    ASSERT_NE(core.stations()[1]->camera(), nullptr);
    EXPECT_EQ(core.stations()[1]->serialText(), second);
    EXPECT_EQ(OperationRecordTexts().filter(UiText(1140).arg(1).arg(first)).size(), 1)
        << OperationRecordTexts().join('|').toStdString();

    core.saveSerialBinding(false);
    const SerialNumbers serials = LoadSerialNumbers();
    EXPECT_EQ(serials[0], first);
    EXPECT_EQ(serials[1], second);
    StandInBus::resetAll();
}

// With simulation not allowed and no camera, the position counts as a lost camera: no simulated
// camera, the clamp stays held when the cycle is started, and the camera warning is shown.
TEST_F(MonitorCoreTest, NoSimulationHoldsTheClampWithoutCameras) {
    Install();
    SimulatedPictures(layout());
    DeploySettings::Set(QStringLiteral("camera/allow_simulation"), false);
    auto link = std::make_unique<FakeBoardLink>();
    FakeBoardLink* board = link.get();
    MonitorCore core(layout(), std::move(link));
    FakeScreen screen;
    core.startDetection(screen);
    ASSERT_NE(core.cycle(), nullptr);
    EXPECT_FALSE(core.cameraSetup()->simulationMode());
    ASSERT_GE(core.stations().size(), 1u);
    EXPECT_EQ(core.stations()[0]->camera(), nullptr);
    EXPECT_FALSE(core.stations()[0]->isOnline());
    EXPECT_EQ(OperationRecordTexts().filter(UiText(761).arg(1)).size(), 1);

    const uint32_t clampBit = 1u;
    const uint32_t clampReleased = core.params().output_inactive_level[0] ? clampBit : 0u;
    const uint32_t clampHeld = clampReleased ^ clampBit;
    ASSERT_TRUE(WaitFor([&] { return board->setOutputCommands() > 0; }, 10000));
    board->SetInputs(1u);  // input 1: the machine asks for the cycle
    ASSERT_TRUE(WaitFor([&] { return screen.warnings.contains(UiText(39)); }, 20000))
        << screen.warnings.join(QLatin1Char('|')).toStdString();
    // The tick that shows the warning has published the held clamp.
    EXPECT_EQ(board->outputs() & clampBit, clampHeld);
}
