// The Fotric driver against a fake camera on 127.0.0.1: what it sends (requests, bodies, order),
// how it reads temperatures, and the failure path for replies that are not JSON, lack a field,
// never come or come after the camera dropped the connection.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "app/AppGlobals.h"
#include "app/DeploySettings.h"
#include "camera/CameraRecords.h"
#include "camera/CameraSetup.h"
#include "camera/CameraStation.h"
#include "camera/FakeFotricServer.h"
#include "camera/fotric/FotricCamera.h"
#include "camera/fotric/FotricReplies.h"
#include "camera/sdk/StandInBus.h"
#include "params/SystemParams.h"
#include "roi/RoiRect.h"
#include "support/MonitorTest.h"
#include "support/WaitFor.h"

namespace {

// These paths include the query, so a reading is a different key in the server's table from the
// PUT that creates the object.
const QString kPoint = QStringLiteral("/isp/instrument/objects/points/P0?value");
const QString kRegion = QStringLiteral("/isp/instrument/objects/regions/R1?value");

class Fotric : public MonitorTest {
  protected:
    void SetUp() override {
        // The bus, the parameters and the deploy settings are global, so they are reset here and
        // again in TearDown() to keep tests independent.
        StandInBus::resetAll();
        ResetSystemParams();
        SystemParams& p = *g_params;
        // The parameters are integers: 95 is expected at the camera as 0.95 and 250 as 2.5, while
        // both temperatures pass unscaled.
        p.exposure[0] = 95;  // emissivity 0.95
        p.gain[0] = 30;      // reflected temperature
        p.clarity[0] = 22;   // ambient temperature
        p.gamma[0] = 250;    // distance 2.5 m
        p.target_distance[0] = 4;
        SetCameraRecordSink([](const QString&) {});
        DeploySettings::Set(QStringLiteral("fotric/addresses"), server.address());
        server.replies[kPoint] = R"({"t":51.7})";
        server.replies[kRegion] = R"({"avg":{"t":40.2},"max":{"t":88.9},"min":{"t":20.0}})";
        StandInBus::Device stream;
        stream.serial = server.address().toLatin1();
        stream.address = "127.0.0.1";
        stream.width = 32;
        stream.height = 24;
        stream.properties.insert(QStringLiteral("streamPort"), server.port() + 1);
        StandInBus::forFamily(kFotricCameraId).addDevice(stream);
    }
    void TearDown() override {
        // The station owns the camera, so it goes first, while the bus and the parameters the
        // camera was set up with are still in place.
        station.reset();
        DeploySettings::Set(QStringLiteral("fotric/addresses"), QVariant());
        SetCameraRecordSink({});
        ResetSystemParams();
        StandInBus::resetAll();
    }

    // Discovers and opens the camera, gives it a point region (detection 0, index 0) and an area
    // region of temperature type 2 (detection 1, index 1) and starts its station.
    void StartStation() {
        // Discovery already talks to the server; its two GET requests head the list expected in
        // OpensAndConfiguresInOrder.
        setup.discoverCameras(QStringList());
        ASSERT_EQ(setup.deviceList().size(), 1);
        auto camera = setup.createCamera(setup.deviceList()[0], false);
        ASSERT_NE(camera, nullptr);
        station = std::make_unique<CameraStation>(0, std::move(camera), false, *g_params);
        CameraRegionTable& t = station->committed;
        // The packed values come back in the object sent for P0: 3 as the offset, 92 as emissivity
        // 0.92 and 21 as the reflected temperature.
        t.AddRegion(0, std::make_unique<RoiRect>(QRect(4, 6, 9, 5)), kFuncTemperature,
                    PackTemperatureParam(3, 92), PackTemperatureParam(1, 40),
                    PackTemperatureParam(21, 60));
        // A defect region takes index 0 of detection 1, which moves the temperature region to
        // index 1 and gives the tests a region without a measurement object.
        t.AddRegion(1, std::make_unique<RoiRect>(QRect(0, 0, 4, 4)), kFuncDefect, 3, 25, 100);
        t.AddRegion(1, std::make_unique<RoiRect>(QRect(10, 8, 6, 4)), kFuncTemperature,
                    PackTemperatureParam(0, 90), PackTemperatureParam(2, 80),
                    PackTemperatureParam(20, 120));
        station->start(nullptr, 0, *g_params);
        // No stream runs here: the once-a-second watch would declare the camera lost.
        station->watchTimer()->stop();
    }
    // Returns the body of the first PUT to this path. If there was none, the empty object makes
    // the callers' comparisons fail rather than crash.
    QJsonObject BodyOf(const QString& path) const {
        for (const auto& r : server.requests) {
            if (r.path == path && r.method == "PUT") {
                return QJsonDocument::fromJson(r.body).object();
            }
        }
        return QJsonObject();
    }

    // Members are destroyed in reverse order, so the server outlives the station that sends
    // requests to it.
    FakeFotricServer server;
    CameraSetup setup;
    std::unique_ptr<CameraStation> station;
};

TEST_F(Fotric, OpensAndConfiguresInOrder) {
    StartStation();
    EXPECT_EQ(station->imageWidth(), 32);
    EXPECT_EQ(station->imageHeight(), 24);
    // A value request for R1 only makes sense once R1 has been created, so the setup requests are
    // on record when the wait ends.
    ASSERT_TRUE(WaitFor([&] { return server.count(kRegion) > 0; }));
    const QStringList lines = server.lines();
    // Discovery, then open, then the parameters one read-change-write at a time, then the
    // measurement objects.
    const QStringList expected = {"GET /sensor/dimension",
                                  "GET /admin/boot-id",
                                  "GET /sensor/dimension",
                                  "GET /admin/boot-id",
                                  "PUT /sensor/cali-mode",
                                  "GET /isp/instrument/jconfig",
                                  "PUT /isp/instrument/jconfig",
                                  "GET /isp/instrument/jconfig",
                                  "PUT /isp/instrument/jconfig",
                                  "GET /isp/instrument/jconfig",
                                  "PUT /isp/instrument/jconfig",
                                  "GET /isp/instrument/jconfig",
                                  "PUT /isp/instrument/jconfig",
                                  "GET /stream/video/raw",
                                  "PUT /isp/instrument/objects/points/P0",
                                  "PUT /isp/instrument/objects/regions/R1"};
    // Only the beginning is compared, because the value requests that follow the setup vary in
    // number with the timing.
    EXPECT_EQ(lines.mid(0, expected.size()), expected) << lines.join('\n').toStdString();
    // Request 4 is the PUT to /sensor/cali-mode; its body is a bare JSON string, so the quotes
    // belong to it.
    EXPECT_EQ(server.requests[4].body, QByteArray("\"auto\""));
    // Every change is kept: the configuration ends with all four values.
    EXPECT_DOUBLE_EQ(server.jconfig.value("emissivity").toDouble(), 0.95);
    // Each PUT replaces the server's whole configuration, so all four values survive only if every
    // change starts from a fresh read.
    EXPECT_EQ(server.jconfig.value("reflect-t").toInt(), 30);
    EXPECT_EQ(server.jconfig.value("ambient-t").toInt(), 22);
    EXPECT_DOUBLE_EQ(server.jconfig.value("distance").toDouble(), 2.5);

    const QJsonObject point = BodyOf("/isp/instrument/objects/points/P0");
    EXPECT_EQ(point.value("label").toString(), "P0");
    // The point is the centre of the rectangle: x runs from 4 to 12 and y from 6 to 10, which
    // gives 8 and 8.
    EXPECT_EQ(point.value("pos").toObject(), (QJsonObject{{"x", 8}, {"y", 8}}));
    EXPECT_DOUBLE_EQ(point.value("emissivity").toDouble(), 0.92);
    EXPECT_EQ(point.value("offset").toInt(), 3);
    EXPECT_EQ(point.value("reflect-t").toInt(), 21);
    EXPECT_EQ(point.value("distance").toInt(), 4);
    const QJsonObject region = BodyOf("/isp/instrument/objects/regions/R1");
    EXPECT_EQ(region.value("label").toString(), "R1");
    const QJsonArray polygon = region.value("polygon").toArray();
    ASSERT_EQ(polygon.size(), 4);
    // The rectangle starts at y 8 and is 4 high, so its last row is 11. Corner 1 is thus the lower
    // left pixel inside the region, not one below it.
    EXPECT_EQ(polygon[1].toObject(), (QJsonObject{{"x", 10}, {"y", 11}}));
    EXPECT_TRUE(region.value("max").toBool());
}

TEST_F(Fotric, RegionsReadTheirObjects) {
    StartStation();
    // The reply says 51.7, so the reading is cut to whole degrees; rounding would give 52.
    ASSERT_TRUE(WaitFor([&] { return station->regionTemperature(0, 0) == 51; }));
    // The region has temperature type 2, so 88.9 is picked out of the three values in the reply
    // and cut to 88.
    EXPECT_TRUE(WaitFor([&] { return station->regionTemperature(1, 1) == 88; }));  // "max"
    EXPECT_EQ(station->regionTemperature(1, 0), std::nullopt);                     // no object
}

// Replies the driver cannot use give no reading, never the last good reading.
TEST_F(Fotric, UnusableRepliesGiveNoReading) {
    // Each body fails at a different stage: parsing, finding "t", and reading "t" as a number.
    const std::pair<const char*, QByteArray> cases[] = {
        {"not JSON", "<html>busy</html>"},
        {"field missing", R"({"temperature":51.7})"},
        {"wrong type", R"({"t":"hot"})"},
    };
    StartStation();
    // A good reading has to come first. A region that was never read has none either, and the loop
    // would then prove nothing.
    ASSERT_TRUE(WaitFor([&] { return station->regionTemperature(0, 0) == 51; }));
    for (const auto& [name, body] : cases) {
        SCOPED_TRACE(name);
        server.replies[kPoint] = body;
        EXPECT_TRUE(WaitFor([&] { return station->regionTemperature(0, 0) == std::nullopt; }));
        server.replies[kPoint] = R"({"t":51.7})";
        // Going back to a good reading before the next body keeps one case's missing reading from
        // passing for the next one's.
        ASSERT_TRUE(WaitFor([&] { return station->regionTemperature(0, 0) == 51; }));
    }
}

TEST_F(Fotric, SilentOrDroppingCameraGivesNoReadingThenRecovers) {
    for (auto mode : {FakeFotricServer::Mode::Silent, FakeFotricServer::Mode::Drop}) {
        SCOPED_TRACE(mode == FakeFotricServer::Mode::Silent ? "silent" : "drop");
        // The second mode reuses the station of the first, so the driver must also cope with a
        // second failure after it has recovered.
        if (!station) {
            StartStation();
        }
        ASSERT_TRUE(WaitFor([&] { return station->regionTemperature(0, 0) == 51; }));
        server.mode = mode;
        const int before = server.count(kPoint);
        EXPECT_TRUE(WaitFor([&] { return station->regionTemperature(0, 0) == std::nullopt; }));
        server.mode = FakeFotricServer::Mode::Answer;
        // The driver asks again after the camera went quiet or dropped its connection.
        EXPECT_TRUE(WaitFor([&] { return station->regionTemperature(0, 0) == 51; }));
        // At least two requests must have come since the failure began: one that got no answer and
        // a later one that was answered.
        EXPECT_GT(server.count(kPoint), before + 1);
    }
}

TEST_F(Fotric, CameraThatDoesNotAnswerIsNotFoundOrOpened) {
    // The server still sends the usual boot-id body along with the 404, so the driver has to heed
    // the status and not just the body.
    server.statuses[QStringLiteral("/admin/boot-id")] = 404;
    setup.discoverCameras(QStringList());
    EXPECT_TRUE(setup.deviceList().isEmpty());
    // A handmade record skips discovery, which shows that opening checks the camera by itself.
    CameraDeviceInfo info;
    info.typeId = QString::fromLatin1(kFotricCameraId);
    info.setSerial(server.address().toLatin1());
    EXPECT_EQ(setup.createCamera(info, false), nullptr);
}

// Raw frames arrive through the stream library; a frame whose values are all equal renders with
// palette entry 0 (blue 20, green 15, red 0), which is grey 14.
TEST_F(Fotric, FramesRenderThroughThePalette) {
    StartStation();
    std::vector<quint16> raw(32 * 24, 3000);
    // The frame is delivered anew at each attempt, so the test does not depend on which delivery
    // the station picks up first.
    ASSERT_TRUE(WaitFor([&] {
        StandInBus::forFamily(kFotricCameraId)
            .deliverFrame(server.address().toLatin1(), reinterpret_cast<const uchar*>(raw.data()),
                          32, 24, 2);
        return station->pullFrame(false);
    }));
    EXPECT_EQ(station->acquisitionBuffer()[0], 14);
    // The last pixel is checked as well as the first, so a frame converted only in part does not
    // pass.
    EXPECT_EQ(station->acquisitionBuffer()[32 * 24 - 1], 14);
}

TEST(FotricReplies, ParseOnlyWhatTheyRead) {
    EXPECT_EQ(fotric::ParseDimension(R"({"w":640,"h":480})"), QSize(640, 480));
    EXPECT_FALSE(fotric::ParseDimension(R"({"w":640})"));
    // A negative size is refused even though both fields are present and numeric.
    EXPECT_FALSE(fotric::ParseDimension(R"({"w":-1,"h":480})"));
    EXPECT_FALSE(fotric::ParseDimension("[1,2]"));
    EXPECT_EQ(fotric::ParseMaxPacketSize(R"({"max-packet-size":1400})"), 1400);
    EXPECT_EQ(fotric::ParsePointReading(R"({"t":36.6})"), 36.6);
    EXPECT_FALSE(fotric::ParsePointReading(""));
    const QByteArray region = R"({"avg":{"t":1},"max":{"t":2},"min":{"t":3}})";
    // The selector is 1 for the average, 2 for the maximum and 3 for the minimum; three different
    // values make a mix-up visible.
    EXPECT_EQ(fotric::ParseRegionReading(region, 1), 1.0);
    EXPECT_EQ(fotric::ParseRegionReading(region, 2), 2.0);
    EXPECT_EQ(fotric::ParseRegionReading(region, 3), 3.0);
    // Here "avg" is a plain number where an object holding "t" is needed.
    EXPECT_FALSE(fotric::ParseRegionReading(R"({"avg":5})", 1));
}

// A key given twice is not a reply the camera sends; Qt would leak the first value of it.
TEST(FotricReplies, ARepeatedKeyIsRefused) {
    EXPECT_FALSE(fotric::ParseRegionReading(R"({"min":{"t":3.0},"min":{"t":20.2}})", 3));
    EXPECT_FALSE(fotric::ParseDimension(R"({"w":640,"h":480,"w":320})"));
    // The key "t" appears twice here too, but in separate objects, so repetition has to be judged
    // within each object.
    EXPECT_EQ(fotric::ParseRegionReading(R"({"min":{"t":3.0},"max":{"t":20.2}})", 3), 3.0);
}

}  // namespace
