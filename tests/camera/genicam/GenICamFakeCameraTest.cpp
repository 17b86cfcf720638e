// GenICam cameras end to end against Aravis's fake GigE Vision camera on 127.0.0.1: opened by
// address with discovery off (nothing leaves the loopback), bound by serial, frames, exposure,
// software trigger, loss with the clamp held, and reconnection.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <memory>
#include <vector>

#include "app/DeploySettings.h"
#include "app/TextCatalogue.h"
#include "app/WorkDirLayout.h"
#include "camera/CameraStation.h"
#include "camera/genicam/GenICamCamera.h"
#include "camera/genicam/GenICamFrame.h"
#include "core/MonitorCore.h"
#include "detection/CycleFakes.h"
#include "detection/DetectionController.h"
#include "io/FakeBoardLink.h"
#include "params/OperationRecords.h"
#include "params/ParamStore.h"
#include "params/SystemParams.h"
#include "support/MonitorTest.h"
#include "support/TestSupport.h"
#include "support/WaitFor.h"
#include "support/WarningCollector.h"

namespace {

const char kAddress[] = "127.0.0.1";
const char kSerial[] = "MMFAKEGV00790";  // more than 8 characters: a valid SN slot text

// arv-fake-gv-camera-0.8 on the loopback; it always listens on the GigE Vision port 3956.
class FakeGvCamera {
  public:
    ~FakeGvCamera() { stop(); }
    bool start() {
        const QString program =
            QStandardPaths::findExecutable(QStringLiteral("arv-fake-gv-camera-0.8"));
        if (program.isEmpty()) {
            return false;
        }
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program, {QStringLiteral("-i"), QString::fromLatin1(kAddress),
                                  QStringLiteral("-s"), QString::fromLatin1(kSerial)});
        return m_process.waitForStarted(10000);
    }
    // Pulls the cable: the process ends at once.
    void stop() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    QString output() { return QString::fromLocal8Bit(m_process.readAll()); }

  private:
    QProcess m_process;
};

GenICamCamera::Settings ByAddress() {
    GenICamCamera::Settings settings;
    settings.discover = false;
    settings.addresses = QStringList{QString::fromLatin1(kAddress)};
    settings.width = 640;
    settings.height = 480;
    return settings;
}

// The fake answers once its sockets are up.
QList<CameraDeviceInfo> WaitForDevices(GenICamCamera& family) {
    QList<CameraDeviceInfo> found;
    WaitFor([&] { return !(found = family.enumerate()).isEmpty(); }, 30000);
    return found;
}

class GenICamFakeCameraTest : public MonitorTest {
  protected:
    void SetUp() override { ASSERT_TRUE(fake.start()) << "arv-fake-gv-camera-0.8 missing"; }
    FakeGvCamera fake;
};

}  // namespace

TEST_F(GenICamFakeCameraTest, OpensByAddressBindsBySerialGrabsAndSetsExposure) {
    GenICamCamera family(ByAddress(), CameraDeviceInfo());
    const QList<CameraDeviceInfo> found = WaitForDevices(family);
    ASSERT_EQ(found.size(), 1) << fake.output().toStdString();
    EXPECT_EQ(found[0].typeId, QString::fromLatin1(kGenICamCameraId));
    EXPECT_EQ(found[0].serialText(), QString::fromLatin1(kSerial));
    EXPECT_STREQ(found[0].address, kAddress);
    EXPECT_EQ(family.deviceCount(), 1);

    // Another serial at that address is not this position's camera.
    CameraDeviceInfo other = found[0];
    other.setSerial("MMFAKEGV00999");
    EXPECT_FALSE(family.createFor(other)->open());

    std::unique_ptr<CameraInterface> camera = family.createFor(found[0]);
    auto* genicam = static_cast<GenICamCamera*>(camera.get());
    ASSERT_TRUE(camera->open());
    EXPECT_TRUE(camera->isConnected());
    int width = 0, height = 0;
    camera->resolution(width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(genicam->pixelFormat(), static_cast<quint32>(kPixelMono8));

    std::vector<uchar> frame(FrameLength(width, height, false), 0);
    ASSERT_TRUE(camera->startGrab());
    ASSERT_TRUE(WaitFor([&] { return camera->copyLatestFrame(frame.data()); }));
    int frames = 0;
    EXPECT_TRUE(WaitFor([&] { return camera->takeFrameCount(frames); }));
    EXPECT_EQ(genicam->refusedFrames(), 0);
    // The fake draws a ramp: not one flat value.
    EXPECT_NE(*std::min_element(frame.begin(), frame.end()),
              *std::max_element(frame.begin(), frame.end()));

    for (int ms : {7, 21}) {
        camera->setExposure(ms);
        EXPECT_DOUBLE_EQ(genicam->exposureTimeUs(), ms * 1000.0);
    }
    camera->stopGrab();
    camera->close();
    EXPECT_FALSE(camera->isConnected());
}

// With the software trigger as source, the camera goes quiet and sends one frame per command.
TEST_F(GenICamFakeCameraTest, SoftwareTriggerDeliversOneFramePerCommand) {
    GenICamCamera::Settings settings = ByAddress();
    settings.triggerSource = QStringLiteral("Software");
    GenICamCamera family(settings, CameraDeviceInfo());
    const QList<CameraDeviceInfo> found = WaitForDevices(family);
    ASSERT_EQ(found.size(), 1);
    std::unique_ptr<CameraInterface> camera = family.createFor(found[0]);
    auto* genicam = static_cast<GenICamCamera*>(camera.get());
    ASSERT_TRUE(camera->open());
    camera->setTriggerMode(true);
    ASSERT_TRUE(camera->startGrab());
    std::vector<uchar> frame(FrameLength(640, 480, false), 0);
    // Quiet: a whole second without a frame.
    int frames = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            camera->takeFrameCount(frames);
            if (frames != 0) {
                return false;
            }
            return !WaitFor([&] { return camera->takeFrameCount(frames); }, 1000);
        },
        30000));
    camera->copyLatestFrame(frame.data());
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(genicam->softwareTrigger());
        ASSERT_TRUE(WaitFor([&] { return camera->copyLatestFrame(frame.data()); })) << k;
    }
    // Waiting for its trigger, the camera stays connected however long it is quiet.
    EXPECT_TRUE(camera->isConnected());
}

namespace {

// The monitor on a fresh installation whose only camera is the fake, named in the deployment
// settings with discovery off.
class GenICamMonitorTest : public GenICamFakeCameraTest {
  protected:
    void SetUp() override {
        GenICamFakeCameraTest::SetUp();
        DeploySettings::Set(QStringLiteral("genicam/discover"), false);
        DeploySettings::Set(QStringLiteral("genicam/cameras"), QString::fromLatin1(kAddress));
        DeploySettings::Set(QStringLiteral("genicam/width"), 1920);
        DeploySettings::Set(QStringLiteral("genicam/height"), 1080);
        QDir().mkpath(dir.filePath(QStringLiteral("paraGroup/default")));
        for (const char* file : {"PARAM.db", "SN.db"}) {
            const QString relative = QStringLiteral("paraGroup/default/") + QLatin1String(file);
            ASSERT_TRUE(QFile::copy(FactoryPath(relative), dir.filePath(relative)));
            ASSERT_TRUE(QFile::copy(FactoryPath(relative), dir.filePath(QLatin1String(file))));
        }
    }
    void TearDown() override {
        OperationRecords::Instance().Close();
        CloseParamDatabase();
        CloseSerialDatabase();
        WorkDirLayout::setCurrent(WorkDirLayout());
        DeploySettings::Load(dir.filePath(QStringLiteral("missing.ini")));
    }
    TempWorkDir dir;
};

}  // namespace

TEST_F(GenICamMonitorTest, LostCameraHoldsTheClampAndComesBack) {
    WarningCollector log;
    GenICamCamera probe(ByAddress(), CameraDeviceInfo());
    ASSERT_EQ(WaitForDevices(probe).size(), 1);

    auto link = std::make_unique<FakeBoardLink>();
    FakeBoardLink* board = link.get();
    MonitorCore core(WorkDirLayout(dir.path()), std::move(link));
    FakeScreen screen;
    core.startDetection(screen);
    ASSERT_NE(core.cycle(), nullptr);
    ASSERT_EQ(core.stations().size(), 1u);
    CameraStation& station = *core.stations()[0];
    ASSERT_EQ(station.familyText(), QString::fromLatin1(kGenICamCameraId));
    EXPECT_EQ(station.serialText(), QString::fromLatin1(kSerial));
    EXPECT_EQ(station.frameLength(), 1920 * 1080);
    auto* camera = static_cast<GenICamCamera*>(station.camera());
    ASSERT_TRUE(WaitFor([&] { return station.receivedFrames() > 0; }, 30000));
    // On a loaded machine a frame may lose packets and is then refused as incomplete, as it
    // should be; none may be refused for its size or format.
    EXPECT_EQ(log.Count(QStringLiteral("refused")), log.Count(QStringLiteral("frame incomplete")))
        << log.Joined();

    camera->setExposure(12);
    EXPECT_DOUBLE_EQ(camera->exposureTimeUs(), 12000.0);

    const uint32_t clampBit = 1u;
    const uint32_t clampReleased = core.params().output_inactive_level[0] ? clampBit : 0u;
    const uint32_t clampHeld = clampReleased ^ clampBit;
    const QString unavailable = UiText(39);

    fake.stop();
    ASSERT_TRUE(WaitFor([&] { return !station.isOnline(); }, 30000));
    EXPECT_EQ(station.lostCounter(), 2);
    board->SetInputs(1u);  // the machine asks for a cycle: it must not get one
    ASSERT_TRUE(WaitFor([&] { return screen.warnings.contains(unavailable); }, 30000));
    EXPECT_TRUE(screen.warningShown);
    EXPECT_EQ(board->outputs() & clampBit, clampHeld);

    board->SetInputs(0u);
    ASSERT_TRUE(fake.start());
    ASSERT_TRUE(WaitFor([&] { return station.isOnline(); }, 60000));
    station.resetReceivedFrames();
    EXPECT_TRUE(WaitFor([&] { return station.receivedFrames() > 0; }, 30000));
    EXPECT_TRUE(WaitFor([&] { return !screen.warningShown; }, 30000));
    core.stopDetection();
}
