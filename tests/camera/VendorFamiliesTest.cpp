// The vendor drivers against their stand-in libraries: discovery, binding, the order in which
// parameters reach the device, trigger, loss and reconnection, and refused frames. Behaviour the
// families share runs as one table of cases.
#include <gtest/gtest.h>

#include <vector>

#include "app/AppGlobals.h"
#include "app/DeploySettings.h"
#include "camera/CameraRecords.h"
#include "camera/CameraSetup.h"
#include "camera/CameraStation.h"
#include "camera/sdk/StandInBus.h"
#include "params/SystemParams.h"
#include "support/MonitorTest.h"
#include "support/WaitFor.h"
#include "support/WarningCollector.h"

namespace {

struct Family {
    const char* name;
    const char* typeId;
    QByteArray serial;
    QByteArray address;  // network families
    int width;
    int height;
    // Vendor calls of applyCameraParameters (position 0, the parameters of SetUp), as the
    // stand-in logs them, filtered to the names below.
    QStringList parameterCalls;
    QStringList triggerCalls;  // setTriggerMode(true)
    bool reportsLinkLoss;      // the library reports a pulled cable at once
};

bool Relevant(const QString& call) {
    static const QStringList names = {"CameraSetTriggerMode",
                                      "CameraSetExposureTime",
                                      "CameraSetAnalogGain",
                                      "CameraSetContrast",
                                      "CameraSetSharpness",
                                      "CameraSetGamma",
                                      "CameraCommonCall(set_awdr",
                                      "CameraStop",
                                      "CameraSetFrameSpeed",
                                      "CameraPlay",
                                      "CameraSetMirror",
                                      "MV_CC_SetEnumValue(Trigger",
                                      "MV_CC_SetEnumValue(GainAuto",
                                      "MV_CC_SetFloatValue",
                                      "MV_CC_SetIntValue(Sharpness",
                                      "MV_CC_StopGrabbing",
                                      "MV_CC_StartGrabbing",
                                      "dvpSetTrigger",
                                      "dvpSetExposure",
                                      "dvpSetAnalogGain",
                                      "dvpSetContrast(",
                                      "dvpSetSharpness(",
                                      "dvpSetGamma(",
                                      "dvpSetConfigString(HdrEnable",
                                      "dvpStop",
                                      "dvpStart"};
    for (const QString& name : names) {
        if (call.startsWith(name)) {
            return true;
        }
    }
    return false;
}

QStringList RelevantCalls(const char* typeId, const QByteArray& serial) {
    QStringList calls;
    for (const QString& call : StandInBus::forFamily(typeId).calls(serial)) {
        if (Relevant(call)) {
            calls << call;
        }
    }
    return calls;
}

const std::vector<Family>& Families() {
    static const std::vector<Family> families = {
        {"MindVision",
         kMindCameraId,
         "MV-0000000001",
         "",
         64,
         48,
         // Gain range 16 .. 64: level 32 -> 40. Contrast 0 .. 200, gamma 0 .. 250: step 1.
         {"CameraSetTriggerMode(0)", "CameraSetExposureTime(5000)", "CameraSetAnalogGain(40)",
          "CameraSetContrast(100)", "CameraSetSharpness(50)", "CameraSetGamma(125)",
          "CameraCommonCall(set_awdr_enable(false))", "CameraStop()", "CameraSetFrameSpeed(1)",
          "CameraPlay()", "CameraSetMirror(0,1)", "CameraSetMirror(1,0)"},
         {"CameraSetTriggerMode(2)"},
         true},
        {"Hikrobot",
         kHikCameraId,
         "HK-000000001",
         "",
         64,
         48,
         // Gain 0 .. 100: level 32 -> 50; gamma 0 .. 4: level 125 -> 2; frame rate step 1 of
         // 60 fps -> 0.66 x 60.
         {"MV_CC_SetEnumValue(TriggerMode,0)", "MV_CC_SetFloatValue(ExposureTime,5000)",
          "MV_CC_SetEnumValue(GainAuto,0)", "MV_CC_SetFloatValue(Gain,50)",
          "MV_CC_SetIntValue(Sharpness,50)", "MV_CC_SetFloatValue(Gamma,2)", "MV_CC_StopGrabbing()",
          "MV_CC_SetFloatValue(AcquisitionFrameRate,39.6)", "MV_CC_StartGrabbing()"},
         {"MV_CC_SetEnumValue(TriggerMode,1)", "MV_CC_SetEnumValue(TriggerSource,0)"},
         true},
        {"Dvp",
         kDo3thinkCameraId,
         "DVP-00000001",
         "",
         64,
         48,
         // Raw values; the frame-rate step is decimation (no library call); the stream was not
         // running yet, so stopGrab has nothing to stop.
         {"dvpSetTriggerState(0)", "dvpSetTriggerSource(1)", "dvpSetExposure(5000)",
          "dvpSetAnalogGain(32)", "dvpSetContrast(100)", "dvpSetSharpness(50)", "dvpSetGamma(125)",
          "dvpSetConfigString(HdrEnable,false)", "dvpStart()"},
         {"dvpSetTriggerState(1)", "dvpSetTriggerSource(1)"},
         true},
        {"HikThermal", kHikIRCameraId, "DS-2TD0000001", "192.168.7.64", 352, 288, {}, {}, false},
    };
    return families;
}

class VendorFamily : public MonitorTest, public ::testing::WithParamInterface<Family> {
  protected:
    void SetUp() override {
        StandInBus::resetAll();
        ResetSystemParams();
        SystemParams& p = *g_params;
        p.exposure[0] = 5;
        p.gain[0] = 32;
        p.truth[0] = 100;
        p.clarity[0] = 50;
        p.gamma[0] = 125;
        p.auto_shading = 0;
        p.acquisition_speed = 1;
        p.mirror_horizontal[0] = 1;
        p.mirror_vertical[0] = 0;
        g_languageIndex = 1;
        SetCameraRecordSink([this](const QString& text) { records << text; });
        const Family& f = GetParam();
        StandInBus::Device device;
        device.serial = f.serial;
        device.address = f.address;
        device.width = f.width;
        device.height = f.height;
        device.properties.insert(QStringLiteral("resolutionCode"), 1);  // 352 x 288 (thermal)
        bus().addDevice(device);
        DeploySettings::Set(QStringLiteral("hikthermal/addresses"), QLatin1String(f.address));
    }
    void TearDown() override {
        station.reset();
        SetCameraRecordSink({});
        ResetSystemParams();
        StandInBus::resetAll();
        DeploySettings::Set(QStringLiteral("hikthermal/addresses"), QVariant());
    }
    StandInBus& bus() { return StandInBus::forFamily(GetParam().typeId); }

    // Discovers, creates and opens the family's camera through the real registry and starts its
    // station at position 0.
    void StartStation() {
        setup.discoverCameras(QStringList());
        ASSERT_EQ(setup.deviceList().size(), 1);
        std::unique_ptr<CameraInterface> camera = setup.createCamera(setup.deviceList()[0], false);
        ASSERT_NE(camera, nullptr);
        bus().clearCalls(GetParam().serial);
        station = std::make_unique<CameraStation>(0, std::move(camera), false, *g_params);
        station->start(nullptr, 0, *g_params);
    }
    bool Deliver(uchar value, int width, int height) {
        std::vector<uchar> frame(size_t(width) * height, value);
        return bus().deliverFrame(GetParam().serial, frame.data(), width, height, 1);
    }
    // Delivers frames of `value` until the station has pulled one (the thermal worker converts
    // asynchronously) and checks its first byte.
    bool PullFrameOf(uchar value) {
        const Family& f = GetParam();
        return WaitFor([&] {
            Deliver(value, f.width, f.height);
            return station->pullFrame(false) && station->acquisitionBuffer()[0] == value;
        });
    }

    CameraSetup setup;
    std::unique_ptr<CameraStation> station;
    QStringList records;
};

TEST_P(VendorFamily, ParametersReachTheDeviceInOrder) {
    if (GetParam().parameterCalls.isEmpty()) {
        GTEST_SKIP() << "the thermal camera takes no visible-light parameters";
    }
    StartStation();
    EXPECT_EQ(RelevantCalls(GetParam().typeId, GetParam().serial)
                  .mid(0, GetParam().parameterCalls.size()),
              GetParam().parameterCalls);
    bus().clearCalls(GetParam().serial);
    station->camera()->setTriggerMode(true);
    EXPECT_EQ(RelevantCalls(GetParam().typeId, GetParam().serial), GetParam().triggerCalls);
}

TEST_P(VendorFamily, FramesArriveAtTheCameraSize) {
    StartStation();
    EXPECT_EQ(station->imageWidth(), GetParam().width);
    EXPECT_EQ(station->imageHeight(), GetParam().height);
    EXPECT_TRUE(PullFrameOf(17));
}

// The cable goes: the station declares the camera lost (recorded once), and once the device is
// back the camera is reconnected and frames flow again.
TEST_P(VendorFamily, LostCameraIsReconnected) {
    StartStation();
    ASSERT_TRUE(PullFrameOf(5));
    station->watchCamera();
    bus().pullCable(GetParam().serial);
    for (int second = 0; second < 5 && station->isOnline(); ++second) {
        station->watchCamera();
    }
    ASSERT_FALSE(station->isOnline());
    EXPECT_EQ(records.filter(QStringLiteral("Lost")).size(), 1) << records.join('|').toStdString();
    station->watchCamera();
    EXPECT_FALSE(station->isOnline());

    bus().plugIn(GetParam().serial);
    ASSERT_TRUE(WaitFor([&] {
        Deliver(9, GetParam().width, GetParam().height);
        station->watchCamera();
        return station->isOnline();
    }));
    EXPECT_TRUE(PullFrameOf(77));
    EXPECT_EQ(records.filter(QStringLiteral("Lost")).size(), 1);
}

// A frame of another size or a buffer cut short (a cable pulled mid-frame) is refused and logged
// once; the last whole frame stays.
TEST_P(VendorFamily, ShortOrMisfitFramesAreRefused) {
    StartStation();
    ASSERT_TRUE(PullFrameOf(40));
    const Family& f = GetParam();
    WarningCollector warnings;
    std::vector<uchar> frame(size_t(f.width + 8) * (f.height + 8), 200);
    bus().deliverBytes(f.serial, frame.data(), f.width * f.height / 2, f.width, f.height, 1);
    bus().deliverFrame(f.serial, frame.data(), f.width + 8, f.height + 8, 1);
    bus().deliverFrame(f.serial, frame.data(), f.width + 8, f.height, 1);
    EXPECT_EQ(warnings.Count(QStringLiteral("refused")), 1) << warnings.Joined();
    EXPECT_FALSE(station->pullFrame(false) && station->acquisitionBuffer()[0] == 200);
    EXPECT_TRUE(PullFrameOf(41));
}

INSTANTIATE_TEST_SUITE_P(Families, VendorFamily, ::testing::ValuesIn(Families()),
                         [](const auto& info) { return std::string(info.param.name); });

// A camera waiting for its hardware trigger delivers nothing and is not declared lost while its
// library still reports the link.
TEST_P(VendorFamily, TriggeredCameraWithoutFramesStaysOnline) {
    if (!GetParam().reportsLinkLoss) {
        GTEST_SKIP() << "the thermal camera judges its link by the pictures it decodes";
    }
    StartStation();
    station->camera()->setTriggerMode(true);
    station->watchCamera();
    station->watchCamera();
    EXPECT_TRUE(station->isOnline());
}

// Every family of this build is discovered in the fixed order; devices bound to positions come
// first, in position order, whatever their family.
TEST(VendorDiscovery, FamilyOrderThenBoundSerialsFirst) {
    StandInBus::resetAll();
    const std::pair<const char*, QByteArray> devices[] = {{kDo3thinkCameraId, "DVP-00000001"},
                                                          {kMindCameraId, "MV-0000000001"},
                                                          {kHikCameraId, "HK-000000001"},
                                                          {kHikIRCameraId, "DS-2TD0000001"}};
    for (const auto& [family, serial] : devices) {
        StandInBus::Device device;
        device.serial = serial;
        device.address = "192.168.9.64";
        StandInBus::forFamily(family).addDevice(device);
    }
    DeploySettings::Set(QStringLiteral("hikthermal/addresses"), QStringLiteral("192.168.9.64"));
    CameraSetup setup;
    QStringList boundSlots = {QStringLiteral("MV-0000000001"), QStringLiteral("DVP-00000001")};
    while (boundSlots.size() < 8) {
        boundSlots << QStringLiteral("0");
    }
    setup.discoverCameras(boundSlots);
    QStringList found;
    for (const CameraDeviceInfo& info : setup.deviceList()) {
        found << info.serialText();
    }
    EXPECT_EQ(found,
              QStringList({"MV-0000000001", "DVP-00000001", "DS-2TD0000001", "HK-000000001"}));
    StandInBus::resetAll();
    DeploySettings::Set(QStringLiteral("hikthermal/addresses"), QVariant());
}

// The thermal family contacts only the cameras the deployment names, logged in with the
// deployment's user and password; no address is guessed on the local subnets.
TEST(VendorDiscovery, ThermalCamerasOnlyAtNamedAddressesWithTheDeploymentLogin) {
    StandInBus::resetAll();
    StandInBus::Device device;
    device.serial = "DS-2TD0000001";
    device.address = "192.168.9.64";
    device.properties.insert(QStringLiteral("password"), QStringLiteral("plant-word"));
    StandInBus::forFamily(kHikIRCameraId).addDevice(device);
    auto found = [] {
        CameraSetup setup;
        setup.discoverCameras(QStringList());
        QStringList serials;
        for (const CameraDeviceInfo& info : setup.deviceList()) {
            serials << info.serialText();
        }
        return serials;
    };
    struct Case {
        QVariant addresses;
        QVariant password;
        QStringList expected;
    } cases[] = {
        {QVariant(), QStringLiteral("plant-word"), {}},
        {QStringLiteral("192.168.9.64"), QStringLiteral("plant-word"), {"DS-2TD0000001"}},
        {QStringLiteral(" 192.168.3.64 , 192.168.9.64:8000"),
         QStringLiteral("plant-word"),
         {"DS-2TD0000001"}},
        {QStringLiteral("192.168.9.64"), QStringLiteral("wxyz5678"), {}},
        {QStringLiteral("192.168.9.64"), QVariant(), {}},
    };
    for (const Case& c : cases) {
        DeploySettings::Set(QStringLiteral("hikthermal/addresses"), c.addresses);
        DeploySettings::Set(QStringLiteral("hikthermal/password"), c.password);
        EXPECT_EQ(found(), c.expected)
            << c.addresses.toString().toStdString() << " " << c.password.toString().toStdString();
    }
    DeploySettings::Set(QStringLiteral("hikthermal/addresses"), QVariant());
    DeploySettings::Set(QStringLiteral("hikthermal/password"), QVariant());
    StandInBus::resetAll();
}

// The Hikrobot maker filter: a device whose maker is neither "Hik" nor "GEV" is never listed.
TEST(VendorDiscovery, HikrobotListsOnlyItsMakers) {
    StandInBus::resetAll();
    const std::pair<QByteArray, const char*> devices[] = {
        {"HK-000000001", "Hikrobot"}, {"OT-000000001", "Other"}, {"GV-000000001", "GEV Corp"}};
    for (const auto& [serial, maker] : devices) {
        StandInBus::Device device;
        device.serial = serial;
        device.properties.insert(QStringLiteral("manufacturer"), QString::fromLatin1(maker));
        StandInBus::forFamily(kHikCameraId).addDevice(device);
    }
    CameraSetup setup;
    setup.discoverCameras(QStringList());
    QStringList found;
    for (const CameraDeviceInfo& info : setup.deviceList()) {
        found << info.serialText();
    }
    EXPECT_EQ(found, QStringList({"HK-000000001", "GV-000000001"}));
    StandInBus::resetAll();
}

}  // namespace
