#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <atomic>
#include <cstring>
#include <thread>

#include "app/AppGlobals.h"
#include "camera/CameraRecords.h"
#include "camera/CameraStation.h"
#include "camera/FakeCamera.h"
#include "params/SystemParams.h"
#include "support/MonitorTest.h"

namespace {

const QString kFamily = QString::fromLatin1(kMindCameraId);
const QByteArray kSerial = "SN-STATION-01";
constexpr int kW = 8;
constexpr int kH = 4;

class Station : public MonitorTest {
  protected:
    void SetUp() override {
        StandInBus::resetAll();
        StandInBus::Device device;
        device.serial = kSerial;
        device.width = kW;
        device.height = kH;
        StandInBus::forFamily(kFamily).addDevice(device);
        ResetSystemParams();
        SystemParams& p = *g_params;
        // Index 1 matches the default position in MakeStation. The values differ from one another,
        // so a parameter sent to the wrong setter shows up in the log.
        p.exposure[1] = 11;
        p.gain[1] = 12;
        p.truth[1] = 13;
        p.clarity[1] = 14;
        p.gamma[1] = 15;
        p.auto_shading = 1;
        p.auto_exposure = 0;
        p.acquisition_speed = 2;
        p.mirror_horizontal[1] = 1;
        g_languageIndex = 1;
        SetCameraRecordSink([this](const QString& text) { m_records << text; });
    }
    void TearDown() override {
        // The sink holds the fixture pointer and must be removed before the fixture is destroyed.
        SetCameraRecordSink({});
        ResetSystemParams();
        StandInBus::resetAll();
    }

    // The camera is opened before the station takes ownership of it. The checks are EXPECT because
    // ASSERT cannot be used in a function that returns a value; if nothing is found, value(0)
    // yields an empty device record instead of reading past the list.
    std::unique_ptr<CameraStation> MakeStation(bool colour, int position = 1) {
        FakeCamera family(kFamily, kCameraVisible, m_log);
        const QList<CameraDeviceInfo> found = family.enumerate();
        EXPECT_EQ(found.size(), 1);
        std::unique_ptr<CameraInterface> camera = family.createFor(found.value(0));
        camera->setColorOutput(colour);
        EXPECT_TRUE(camera->open());
        // Drops the calls made while opening, so the tests see only what the station itself does.
        m_log->clear();
        return std::make_unique<CameraStation>(position, std::move(camera), colour, *g_params);
    }

    // Only a pointer is handed over, so pixels must hold at least kW * kH * bytesPerPixel bytes:
    // 32 for grey, 96 for three-byte colour.
    void Deliver(const QByteArray& pixels, int bytesPerPixel = 1) {
        ASSERT_TRUE(StandInBus::forFamily(kFamily).deliverFrame(
            kSerial, reinterpret_cast<const uchar*>(pixels.constData()), kW, kH, bytesPerPixel));
    }

    // The numbers show which parameter feeds which call: truth (13) goes to setContrast, clarity
    // (14) to setSharpness and acquisition_speed (2) to setFrameRateIndex. The frame rate is
    // changed between stopGrab and startGrab, even as part of the full sequence.
    const QStringList kApplySequence = {"setTriggerMode 0",    "setExposure 11",    "setGain 12",
                                        "setContrast 13",      "setSharpness 14",   "setGamma 15",
                                        "setAutoShading 1",    "setAutoExposure 0", "stopGrab",
                                        "setFrameRateIndex 2", "startGrab",         "setMirror 10"};

    std::shared_ptr<QStringList> m_log = std::make_shared<QStringList>();
    QStringList m_records;
};

}  // namespace

TEST_F(Station, StartAppliesParametersInOrderAndHandsOverTheRegions) {
    auto station = MakeStation(false);
    EXPECT_EQ(station->serialText(), QString::fromLatin1(kSerial));
    EXPECT_EQ(station->familyText(), kFamily);
    EXPECT_EQ(station->frameLength(), kW * kH);
    EXPECT_FALSE(station->isThermal());
    EXPECT_FALSE(station->isSimulated());
    QObject view;
    station->start(&view, 0, *g_params);
    // The view is attached before anything else and the region table is handed over after the
    // parameters. startGrab occurs twice: once inside the frame rate change and once as the last
    // step of start.
    QStringList expected = QStringList{"attachView"} + kApplySequence;
    expected << "setDetectionContext 0"
             << "startGrab";
    EXPECT_EQ(*m_log, expected);
    auto* camera = static_cast<FakeCamera*>(station->camera());
    // The camera receives the address of the station's own table, not a copy, so the table has to
    // live as long as the camera may use it.
    EXPECT_EQ(camera->context().value<CameraRegionTable*>(), &station->committed);
    EXPECT_TRUE(station->isGrabbing());
    EXPECT_TRUE(station->watchTimer()->isActive());
    EXPECT_EQ(station->watchTimer()->interval(), 1000);
}

TEST_F(Station, SingleParameterPushesActOnlyWhileOpen) {
    struct Case {
        void (CameraStation::*push)(const SystemParams&);
        QStringList expected;
    } cases[] = {
        {&CameraStation::pushMirror, {"setMirror 10"}},
        {&CameraStation::pushSharpness, {"setSharpness 14"}},
        {&CameraStation::pushAutoShading, {"setAutoShading 1"}},
        {&CameraStation::pushFrameRate, {"stopGrab", "setFrameRateIndex 2", "startGrab"}},
        {&CameraStation::pushExposure, {"setExposure 11"}},
        {&CameraStation::pushGain, {"setGain 12"}},
        {&CameraStation::pushContrast, {"setContrast 13"}},
        {&CameraStation::pushGamma, {"setGamma 15"}},
    };
    auto station = MakeStation(false);
    for (const auto& c : cases) {
        m_log->clear();
        ((*station).*c.push)(*g_params);
        EXPECT_EQ(*m_log, c.expected);
    }
    m_log->clear();
    // From here on the same pushes must do nothing. The log is checked once after all of them, so
    // a single call reaching the closed camera would fail the test.
    station->shutdownCamera();
    EXPECT_EQ(*m_log, (QStringList{"stopGrab", "close"}));
    EXPECT_FALSE(station->isOpen());
    m_log->clear();
    for (const auto& c : cases) {
        ((*station).*c.push)(*g_params);
    }
    station->applyCameraParameters(*g_params);
    station->whiteBalanceIfColour();
    EXPECT_TRUE(m_log->isEmpty());
}

// Walks watchCamera through its states: frames arriving, quiet but connected, unplugged, still
// unplugged, plugged in again. A loss takes both a missing connection and a grabbing station, and
// is recorded once per loss, not once per check.
TEST_F(Station, LostCameraIsRecordedReconnectedAndReconfigured) {
    auto station = MakeStation(false);
    QObject view;
    station->start(&view, 0, *g_params);
    StandInBus& bus = StandInBus::forFamily(kFamily);

    // Frames arriving: online, frame rate shown.
    Deliver(QByteArray(kW * kH, 'a'));
    Deliver(QByteArray(kW * kH, 'b'));
    station->watchCamera();
    // The count covers the two frames delivered since the station was started.
    EXPECT_EQ(station->lastFrameCount(), 2);
    // No frames but the driver still reports a connection (external trigger): not lost.
    station->watchCamera();
    EXPECT_TRUE(station->isOnline());
    EXPECT_TRUE(m_records.isEmpty());

    bus.pullCable(kSerial);
    m_log->clear();
    station->watchCamera();
    EXPECT_FALSE(station->isOnline());
    EXPECT_EQ(m_records, QStringList{"The 1th Camera Lost, SN-STATION-01"});
    EXPECT_EQ(*m_log, (QStringList{"stopGrab", "close"}));
    station->watchCamera();  // still unplugged: no second record
    EXPECT_EQ(m_records.size(), 1);
    EXPECT_FALSE(station->isOnline());

    bus.plugIn(kSerial);
    m_log->clear();
    station->watchCamera();
    EXPECT_TRUE(station->isOnline());
    // Reopening is followed by the whole parameter sequence, so the camera does not go on with
    // whatever settings it has after the interruption.
    EXPECT_EQ(*m_log, QStringList({"open", "startGrab"}) + kApplySequence);

    bus.pullCable(kSerial);
    station->watchCamera();
    EXPECT_EQ(m_records, (QStringList{"The 1th Camera Lost, SN-STATION-01",
                                      "The 2th Camera Lost, SN-STATION-01"}));
    // The number in the record text is this counter, not the camera position: it starts at 1, is
    // used for the record and then moves on, so two losses leave it at 3.
    EXPECT_EQ(station->lostCounter(), 3);
}

TEST_F(Station, NotGrabbingIsNeverLost) {
    auto station = MakeStation(false);
    StandInBus::forFamily(kFamily).pullCable(kSerial);
    station->watchCamera();  // grabbing flag is false before start
    EXPECT_TRUE(station->isOnline());
    EXPECT_TRUE(m_records.isEmpty());
}

TEST_F(Station, PullFrameCopiesTheNewestFrameOnce) {
    auto station = MakeStation(false);
    int repaints = 0;
    // A functor connected without a context object runs directly inside the emit, so the count is
    // up to date once pullFrame returns.
    QObject::connect(station.get(), &CameraStation::repaintRequested, [&repaints] { ++repaints; });
    QByteArray first(kW * kH, '\0');
    for (int k = 0; k < first.size(); ++k) {
        // Rising bytes 0 to 31 make a shifted or partly copied frame visible, which a uniform fill
        // would not.
        first[k] = char(k);
    }
    Deliver(QByteArray(kW * kH, 'x'));
    Deliver(first);  // overwrites the one not yet taken
    EXPECT_TRUE(station->pullFrame(true));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(station->acquisitionBuffer()), kW * kH),
              first);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(station->displayBuffer()), kW * kH), first);
    EXPECT_GT(station->displayTimeMs(), 0);
    EXPECT_EQ(repaints, 1);
    EXPECT_FALSE(station->pullFrame(false));
    // Two frames were delivered but one was taken: this counts frames pulled by the station, so
    // the overwritten one is missing.
    EXPECT_EQ(station->receivedFrames(), 1);
    EXPECT_EQ(repaints, 1);

    // Straight on the camera: true, then false with the destination untouched.
    Deliver(QByteArray(kW * kH, 'y'));
    QByteArray out(kW * kH, 'z');
    EXPECT_TRUE(station->camera()->copyLatestFrame(reinterpret_cast<uchar*>(out.data())));
    EXPECT_EQ(out, QByteArray(kW * kH, 'y'));
    out.fill('z');
    EXPECT_FALSE(station->camera()->copyLatestFrame(reinterpret_cast<uchar*>(out.data())));
    EXPECT_EQ(out, QByteArray(kW * kH, 'z'));
}

// Three bytes per pixel go in and four come out. Pixel 1 is delivered as 1, 101, 200 and must lie
// at bytes 4 to 7 as 1, 101, 200, 0.
TEST_F(Station, ColourFramesAreBlueGreenRedZero) {
    auto station = MakeStation(true);
    ASSERT_EQ(station->frameLength(), kW * kH * 4);
    QByteArray bgr;
    for (int k = 0; k < kW * kH; ++k) {
        bgr.append(char(k)).append(char(100 + k)).append(char(200));
    }
    Deliver(bgr, 3);
    ASSERT_TRUE(station->pullFrame(false));
    const uchar* frame = station->acquisitionBuffer();
    for (int k = 0; k < kW * kH; ++k) {
        ASSERT_EQ(frame[4 * k], uchar(k));
        ASSERT_EQ(frame[4 * k + 1], uchar(100 + k));
        ASSERT_EQ(frame[4 * k + 2], uchar(200));
        ASSERT_EQ(frame[4 * k + 3], 0);
    }
    station->whiteBalanceIfColour();
    EXPECT_EQ(m_log->last(), QStringLiteral("whiteBalanceOnce"));
    // MakeStation empties the shared log, so the check below sees only the grey station's call,
    // which must not reach the camera.
    auto grey = MakeStation(false, 2);
    grey->whiteBalanceIfColour();
    EXPECT_TRUE(m_log->isEmpty());
}

// The driver's callback thread delivers frames as fast as it can while the GUI side copies:
// every copied frame must be whole (one frame's bytes throughout) and newer than the last.
TEST_F(Station, FrameHandOffNeverDeliversATornFrame) {
    constexpr int kBigW = 320;
    constexpr int kBigH = 240;
    StandInBus::Device device;
    device.serial = "SN-THREADED-1";
    device.width = kBigW;
    device.height = kBigH;
    StandInBus::forFamily(kFamily).addDevice(device);
    FakeCamera family(kFamily, kCameraVisible, m_log);
    // The device record is filled by hand because the fixture's own device is on the same bus, and
    // the serial picks the right one.
    CameraDeviceInfo info;
    info.typeId = kFamily;
    info.setSerial(device.serial);
    std::unique_ptr<CameraInterface> camera = family.createFor(info);
    camera->setColorOutput(false);
    ASSERT_TRUE(camera->open());

    std::atomic<bool> stop{false};
    std::atomic<quint32> delivered{0};
    std::thread producer([&] {
        std::vector<uchar> frame(kBigW * kBigH);
        for (quint32 seq = 1; !stop.load() && seq < 2000000; ++seq) {
            // The first four bytes carry the sequence number and the rest its low byte, so a
            // reader can check a frame from its own content: sequence 258 is 0x102 and fills with
            // 2.
            std::memset(frame.data() + 4, int(seq & 0xFF), frame.size() - 4);
            std::memcpy(frame.data(), &seq, 4);
            StandInBus::forFamily(kFamily).deliverFrame(device.serial, frame.data(), kBigW, kBigH,
                                                        1);
            delivered.store(seq);
        }
    });
    std::vector<uchar> out(kBigW * kBigH);
    int copies = 0;
    int torn = 0;
    int backwards = 0;
    quint32 last = 0;
    QElapsedTimer clock;
    clock.start();
    // Ends after 200 copies or 30 seconds, so a hand-off that stops delivering fails the checks
    // instead of hanging.
    while (copies < 200 && clock.elapsed() < 30000) {
        if (!camera->copyLatestFrame(out.data())) {
            std::this_thread::yield();
            continue;
        }
        ++copies;
        quint32 seq = 0;
        std::memcpy(&seq, out.data(), 4);
        const uchar fill = uchar(seq & 0xFF);
        for (size_t k = 4; k < out.size(); ++k) {
            if (out[k] != fill) {
                ++torn;
                break;
            }
        }
        // Equality counts as well: the same frame handed out twice is an error. Sequences start at
        // 1 and last at 0, so the first copy passes.
        if (seq <= last) {
            ++backwards;
        }
        last = seq;
    }
    stop.store(true);
    // Joining before close keeps the producer from delivering into a closing camera. It also
    // settles the last check: the number is stored after deliverFrame returns, so while the thread
    // runs it may lag behind a frame already copied.
    producer.join();
    camera->close();
    EXPECT_GT(copies, 0);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(backwards, 0);
    EXPECT_GE(delivered.load(), last);
}

// A frame written in place becomes the newest only when published: an abandoned write (the
// vendor's image processing failed half-way) never reaches the GUI side, which keeps the last
// whole frame. A writer of another length gets no buffer; the frame still counts as received.
TEST(LatestFrameWriter, PublishesOnlyWholeFrames) {
    LatestFrame frame;
    frame.allocate(kW * kH);
    std::vector<uchar> out(kW * kH, 0);
    {
        // Each writer lives in its own block, because going out of scope without publish is what
        // abandons a write.
        LatestFrame::Writer writer(frame, kW * kH);
        ASSERT_NE(writer.data(), nullptr);
        std::memset(writer.data(), 'a', kW * kH);
        writer.publish();
    }
    {
        LatestFrame::Writer abandoned(frame, kW * kH);
        ASSERT_NE(abandoned.data(), nullptr);
        std::memset(abandoned.data(), 'b', kW * kH / 2);
    }
    // The later half-written 'b' frame must not show: the copy still yields the published 'a', and
    // a second copy finds nothing new.
    ASSERT_TRUE(frame.copyLatest(out.data()));
    EXPECT_EQ(out, std::vector<uchar>(kW * kH, 'a'));
    EXPECT_FALSE(frame.copyLatest(out.data()));
    {
        LatestFrame::Writer wrongLength(frame, kW * kH * 4);
        EXPECT_EQ(wrongLength.data(), nullptr);
        wrongLength.publish();
    }
    EXPECT_FALSE(frame.copyLatest(out.data()));
    // The two are the 'a' frame and the one of the wrong length; the abandoned write is not
    // counted.
    EXPECT_EQ(frame.takeCount(), 2);
    {
        // The next frame is written whole over whatever the back buffer held before.
        LatestFrame::Writer writer(frame, kW * kH);
        std::memset(writer.data(), 'c', kW * kH);
        writer.publish();
    }
    ASSERT_TRUE(frame.copyLatest(out.data()));
    EXPECT_EQ(out, std::vector<uchar>(kW * kH, 'c'));
}
