// The plant link in the running monitor's core: settings that cannot be used switch it off
// with a log line and an operation record and leave the judging as it was; usable settings put
// the machine's status on the broker.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QSqlQuery>

#include "MqttTestBroker.h"
#include "app/DeploySettings.h"
#include "core/MonitorCore.h"
#include "core/PlantFeed.h"
#include "detection/CycleFakes.h"
#include "detection/DetectionController.h"
#include "io/FakeBoardLink.h"
#include "params/OperationRecords.h"
#include "params/ParamStore.h"
#include "support/TestSupport.h"
#include "support/WaitFor.h"
#include "support/WarningCollector.h"

namespace {

class PlantFeedTest : public MonitorTest {
  protected:
    void SetUp() override {
        for (const char* file : {"PARAM.db", "SN.db"}) {
            ASSERT_TRUE(
                QFile::copy(FactoryPath(QStringLiteral("paraGroup/default/") + QLatin1String(file)),
                            dir.filePath(QLatin1String(file))));
        }
        QDir().mkpath(dir.filePath(QStringLiteral("paraGroup/default")));
        for (int k = 0; k < 2; ++k) {
            const QString folder = layout().simulatedCameraDir(k);
            ASSERT_TRUE(QDir().mkpath(folder));
            QImage picture(1920, 1080, QImage::Format_Grayscale8);
            picture.fill(90);
            ASSERT_TRUE(picture.save(folder + QStringLiteral("/template0.bmp")));
        }
    }
    void TearDown() override {
        for (const char* key : {"plant/host", "plant/port", "plant/machine"}) {
            DeploySettings::Set(QLatin1String(key), QVariant());
        }
        OperationRecords::Instance().Close();
        CloseParamDatabase();
        CloseSerialDatabase();
    }
    WorkDirLayout layout() const { return WorkDirLayout(dir.path()); }

    TempWorkDir dir;
};

}  // namespace

// A machine name that would add topic levels: the link stays off, said once in the log and the
// operation records, and the first cycle still releases the clamp after its judgement.
TEST_F(PlantFeedTest, UnusableSettingsSwitchTheLinkOffAndJudgingGoesOn) {
    DeploySettings::Set(QStringLiteral("plant/host"), QStringLiteral("127.0.0.1"));
    DeploySettings::Set(QStringLiteral("plant/machine"), QStringLiteral("hall/7"));
    WarningCollector warnings;
    auto link = std::make_unique<FakeBoardLink>();
    FakeBoardLink* board = link.get();
    MonitorCore core(layout(), std::move(link));
    FakeScreen screen;
    core.startIo();
    g_params->trigger_delay_tenths[0] = 1;
    g_params->trigger_delay_tenths[1] = 1;
    core.startDetection(screen);
    EXPECT_EQ(core.plantFeed(), nullptr);
    EXPECT_EQ(OperationRecordTexts().filter(QStringLiteral("plant link off: plant/machine")).size(),
              1)
        << OperationRecordTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(warnings.Count(QStringLiteral("plant link off: plant/machine")), 1)
        << warnings.Joined();

    const uint32_t clampBit = 1u;
    const uint32_t clampReleased = core.params().output_inactive_level[0] ? clampBit : 0u;
    ASSERT_TRUE(WaitFor([&] { return board->setOutputCommands() > 0; }, 60000));
    const size_t before = board->outputHistory().size();
    board->SetInputs(1u);
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::vector<uint32_t> words = board->outputHistory();
            return std::any_of(words.begin() + qMin(before, words.size()), words.end(),
                               [&](uint32_t word) { return (word & clampBit) == clampReleased; });
        },
        180000));
}

// Usable settings: the status goes to the broker, retained, with the simulated cameras.
TEST_F(PlantFeedTest, TheMonitorsStatusIsOnTheBroker) {
    MqttTestBroker broker;
    ASSERT_TRUE(broker.start());
    DeploySettings::Set(QStringLiteral("plant/host"), QStringLiteral("127.0.0.1"));
    DeploySettings::Set(QStringLiteral("plant/port"), broker.port());
    DeploySettings::Set(QStringLiteral("plant/machine"), QStringLiteral("Press-7"));
    MqttProbe early(broker.port(), QStringLiteral("mouldmonitor/Press-7/status"));
    ASSERT_TRUE(WaitFor([&] { return early.connected(); }));
    MonitorCore core(layout(), std::make_unique<FakeBoardLink>());
    FakeScreen screen;
    core.startDetection(screen);
    ASSERT_NE(core.plantFeed(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return !early.on(QStringLiteral("status")).isEmpty(); }, 30000));
    MqttProbe late(broker.port(), QStringLiteral("mouldmonitor/Press-7/status"));
    ASSERT_TRUE(WaitFor([&] { return !late.on(QStringLiteral("status")).isEmpty(); }, 30000));
    // The first message a new subscriber gets is the retained one.
    const MqttProbe::Message retained = late.on(QStringLiteral("status")).first();
    EXPECT_TRUE(retained.retained);
    const QJsonObject status = QJsonDocument::fromJson(retained.payload).object();
    EXPECT_EQ(status.value(QStringLiteral("machine")).toString(), QStringLiteral("Press-7"));
    EXPECT_EQ(status.value(QStringLiteral("version")).toString(), QStringLiteral("17.4.0.16"));
    const QJsonArray cameras = status.value(QStringLiteral("cameras")).toArray();
    ASSERT_EQ(cameras.size(), 2);
    EXPECT_TRUE(cameras[1].toObject().value(QStringLiteral("simulated")).toBool());
    EXPECT_EQ(cameras[1].toObject().value(QStringLiteral("position")).toInt(), 2);
}
