// Temperature regions on the Hikvision thermal camera: regions of function 9 become measurement
// rules on the device, each region reads its own rule, and a camera that does not answer gives no
// reading, never its last one. The detection cycle reads them for its regions.
#include <gtest/gtest.h>

#include <QJsonObject>
#include <cstring>
#include <optional>

#include "app/AppGlobals.h"
#include "app/DeploySettings.h"
#include "archive/ArchiveSlots.h"
#include "camera/CameraRecords.h"
#include "camera/CameraSetup.h"
#include "camera/CameraStation.h"
#include "camera/hikthermal/sdk/HikThermalSdk.h"
#include "camera/sdk/StandInBus.h"
#include "detection/StationCycleCamera.h"
#include "params/SystemParams.h"
#include "roi/RoiCircle.h"
#include "roi/RoiRect.h"
#include "support/MonitorTest.h"
#include "support/WaitFor.h"
#include "vision/CameraDetector.h"

namespace {

const QByteArray kSerial = "DS-2TD2617-0001";
constexpr int kW = 640;  // resolution code 16
constexpr int kH = 480;

int Packed(int high, int low) {
    return PackTemperatureParam(high, low);
}

class ThermalCamera : public MonitorTest {
  protected:
    void SetUp() override {
        StandInBus::resetAll();
        ResetSystemParams();
        g_params->target_distance[0] = 3;
        SetCameraRecordSink([](const QString&) {});
        StandInBus::Device device;
        device.serial = kSerial;
        device.address = "192.168.4.64";
        device.width = kW;
        device.height = kH;
        bus().addDevice(device);
        // Rule 1 = detection 0 region 0; rule 13 = detection 1 region 2.
        bus().setProperty(kSerial, QStringLiteral("t1"), QVariantList{30.5, 40.5, 50.5});
        bus().setProperty(kSerial, QStringLiteral("t13"), QVariantList{60.9, 70.0, 80.0});

        DeploySettings::Set(QStringLiteral("hikthermal/addresses"), QStringLiteral("192.168.4.64"));
        setup.discoverCameras(QStringList());
        ASSERT_EQ(setup.deviceList().size(), 1);
        auto camera = setup.createCamera(setup.deviceList()[0], false);
        ASSERT_NE(camera, nullptr);
        station = std::make_unique<CameraStation>(0, std::move(camera), false, *g_params);
        CameraRegionTable& t = station->committed;
        // Detection 0: a temperature rectangle (emissivity 0.95, compensation +2, type 1 = the
        // reading at byte 8, limits 40 .. 60) and a temperature circle, which gets no rule.
        t.AddRegion(0, std::make_unique<RoiRect>(QRect(100, 100, 41, 21)), kFuncTemperature,
                    Packed(2, 95), Packed(1, 40), Packed(20, 60));
        t.AddRegion(0, std::make_unique<RoiCircle>(), kFuncTemperature, Packed(0, 90),
                    Packed(1, 80), Packed(20, 120));
        // Detection 1: two other regions, then a temperature rectangle at index 2 (type 2 = the
        // reading at byte 0).
        for (int k = 0; k < 2; ++k) {
            t.AddRegion(1, std::make_unique<RoiRect>(QRect(0, 0, 10, 10)), kFuncDefect, 3, 25, 100);
        }
        t.AddRegion(1, std::make_unique<RoiRect>(QRect(320, 240, 64, 48)), kFuncTemperature,
                    Packed(0, 90), Packed(2, 80), Packed(20, 120));
        station->start(nullptr, 0, *g_params);
    }
    void TearDown() override {
        station.reset();
        SetCameraRecordSink({});
        ResetSystemParams();
        StandInBus::resetAll();
        DeploySettings::Set(QStringLiteral("hikthermal/addresses"), QVariant());
    }
    static StandInBus& bus() { return StandInBus::forFamily(kHikIRCameraId); }
    QByteArray Rule(int id) {
        return bus().property(kSerial, QStringLiteral("rule%1").arg(id)).toByteArray();
    }
    static float Real(const QByteArray& entry, int offset) {
        float value;
        std::memcpy(&value, entry.constData() + offset, 4);
        return value;
    }

    CameraSetup setup;
    std::unique_ptr<CameraStation> station;
};

TEST_F(ThermalCamera, TemperatureRectanglesBecomeRules) {
    EXPECT_TRUE(station->isThermal());
    const QByteArray point = Rule(1);
    ASSERT_EQ(point.size(), kPresetRuleBytes);
    EXPECT_EQ(point[kRuleType], 0);
    EXPECT_FLOAT_EQ(Real(point, kRulePoint), 120.0f / kW);
    EXPECT_FLOAT_EQ(Real(point, kRulePoint + 4), 110.0f / kH);
    EXPECT_FLOAT_EQ(Real(point, kRuleEmissivity), 0.95f);
    EXPECT_FLOAT_EQ(Real(point, kRuleReflectiveTemperature), 20.0f);
    EXPECT_EQ(point[kRuleDistance], 3);
    EXPECT_STREQ(point.constData() + kRuleName, "0");

    EXPECT_TRUE(Rule(2).isEmpty()) << "a circle gets no rule";
    const QByteArray region = Rule(13);
    ASSERT_EQ(region.size(), kPresetRuleBytes);
    EXPECT_EQ(region[kRuleType], 1);
    EXPECT_FLOAT_EQ(Real(region, kRuleCorners), 320.0f / kW);
    EXPECT_FLOAT_EQ(Real(region, kRuleCorners + 8 * 2 + 4), 287.0f / kH);
    EXPECT_TRUE(Rule(11).isEmpty());
}

TEST_F(ThermalCamera, EachRegionReadsItsOwnRule) {
    struct Case {
        int d, i;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {0, 0, 52},            // byte 8 (type 1) 50.5 + 2, truncated
        {1, 2, 60},            // byte 0 (type 2) 60.9, truncated
        {0, 1, std::nullopt},  // no rule on the device: no reading
    };
    for (const Case& c : cases) {
        EXPECT_EQ(station->regionTemperature(c.d, c.i), c.expected) << c.d << "/" << c.i;
    }
    // A visible-light query leaves the result as it was.
    QVariant result = 7;
    station->camera()->queryTemperature(QJsonObject{{"detect", 0}, {"funcNO", 0}}, result, 1);
    EXPECT_EQ(result.toInt(), 7) << "flag 1 does nothing";
}

TEST_F(ThermalCamera, CameraThatDoesNotAnswerGivesNoReading) {
    ASSERT_EQ(station->regionTemperature(0, 0), 52);
    bus().pullCable(kSerial);
    EXPECT_EQ(station->regionTemperature(0, 0), std::nullopt);
    bus().plugIn(kSerial);
    EXPECT_EQ(station->regionTemperature(0, 0), 52);
}

// The cycle's detection reads the camera for its temperature regions (it used to judge 0).
TEST_F(ThermalCamera, DetectionJudgesTheCameraTemperature) {
    ArchiveSlots archive;
    StationCycleCamera cycleCamera(
        *station, archive, nullptr, [](const QString&) {},
        DetectorSettingsFrom(*g_params, g_restart), g_restart.maxTemplates);
    cycleCamera.TrainAll();
    std::vector<uchar> frame(size_t(kW) * kH, 90);
    ASSERT_TRUE(WaitFor([&] {
        bus().deliverFrame(kSerial, frame.data(), kW, kH, 1);
        return cycleCamera.PullFrame();
    }));
    cycleCamera.Evaluate(0);
    const DetectionResult& result = cycleCamera.detector().result(0);
    ASSERT_GE(result.regions.size(), 1u);
    EXPECT_EQ(result.regions[0].value, 52);
    EXPECT_EQ(result.regions[0].ok, 1);  // 40 <= 52 <= 60
    // What the run status shows: no temperature alarm, and how long the judgement took.
    EXPECT_FALSE(cycleCamera.temperatureAlarm());
    EXPECT_GT(cycleCamera.lastJudgement_s(), 0.0);

    bus().setProperty(kSerial, QStringLiteral("t1"), QVariantList{30.5, 40.5, 70.5});
    cycleCamera.Evaluate(0);
    EXPECT_EQ(cycleCamera.detector().result(0).regions[0].value, 72);
    EXPECT_EQ(cycleCamera.detector().result(0).regions[0].ok, 0);
    EXPECT_TRUE(cycleCamera.temperatureAlarm());
    cycleCamera.ResetResults();
    EXPECT_FALSE(cycleCamera.temperatureAlarm());
}

// Limits that take in 0 degrees: a camera without a reading must not pass as 0 degrees. The
// region is not decidable, the camera NG, and the record says why.
TEST_F(ThermalCamera, NoReadingIsNotDecidable) {
    ArchiveSlots archive;
    QStringList records;
    StationCycleCamera cycleCamera(
        *station, archive, nullptr, [&records](const QString& text) { records << text; },
        DetectorSettingsFrom(*g_params, g_restart), g_restart.maxTemplates);
    station->committed.paramB[1][2] = Packed(2, -40);
    station->committed.paramC[1][2] = Packed(20, 600);
    cycleCamera.TrainAll();
    std::vector<uchar> frame(size_t(kW) * kH, 90);
    ASSERT_TRUE(WaitFor([&] {
        bus().deliverFrame(kSerial, frame.data(), kW, kH, 1);
        return cycleCamera.PullFrame();
    }));
    cycleCamera.Evaluate(1);
    ASSERT_EQ(cycleCamera.detector().result(1).regions[2].value, 60);
    ASSERT_EQ(cycleCamera.detector().result(1).regions[2].ok, 1);

    bus().setProperty(kSerial, QStringLiteral("t13"), QVariant());
    records.clear();
    EXPECT_FALSE(cycleCamera.Evaluate(1));
    const RegionOutcome& outcome = cycleCamera.detector().result(1).regions[2];
    EXPECT_EQ(outcome.error, CameraDetector::kTemperatureUnreadable);
    EXPECT_TRUE(records.contains(QString::fromUtf8("相机1 检测2：区域无法判定（错误251）")))
        << records.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(cycleCamera.shownResult().regionOk.value(2, true));
}

}  // namespace
