// The payloads against the agreed message schema.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTimeZone>

#include "PlantTestData.h"
#include "plant/PlantMessages.h"

TEST(PlantMessagesTest, TimesCarryMillisecondsAndTheOffset) {
    // The offset is given in seconds, so 3600 stands for +01:00. It has to stay in the text, since
    // a plain local time would be ambiguous to a reader in another zone.
    const QDateTime t(QDate(2026, 12, 14), QTime(13, 22, 56, 123), Qt::OffsetFromUTC, 3600);
    EXPECT_EQ(PlantMessages::isoTime(t), QStringLiteral("2026-12-14T13:22:56.123+01:00"));
    // West of Greenwich the sign covers hours and minutes: 4 * 3600 + 1800 = 16200 seconds becomes
    // -04:30. The 7 ms must be padded to .007, because .7 would read as 700 ms.
    const QDateTime west(QDate(2026, 7, 1), QTime(8, 5, 0, 7), Qt::OffsetFromUTC,
                         -(4 * 3600 + 1800));
    EXPECT_EQ(PlantMessages::isoTime(west), QStringLiteral("2026-07-01T08:05:00.007-04:30"));
    // Qt's own ISO format ends a UTC time with Z; here the numeric +00:00 is expected, so a parser
    // meets the same form as for the other offsets.
    const QDateTime utc(QDate(2026, 1, 2), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(PlantMessages::isoTime(utc), QStringLiteral("2026-01-02T00:00:00.000+00:00"));
}

// Each region function's detail becomes value and limits; only NG regions are listed.
TEST(PlantMessagesTest, ResultListsTheNgRegionsWithValueAndLimits) {
    // The pass brings outputs 0x005 and a detection start 40 ms before its end, which the checks
    // on outputs and duration_ms rely on. The round start, 900 ms before the end, must not enter
    // the duration.
    PlantPass pass = TestPass(123, 2, true);
    ResultRecord& first = pass.records[0];
    // Cameras count from 0 in the record and from 1 in the message, so 2 becomes position 3.
    first.camera = 2;
    // The first number is the function code, the second the measured value. Code 0 reports 0 and
    // its fourth number as limits, here 0..500; codes 1 and 9 report their third and fourth,
    // 10..300 and 20..180. The value 40 lies inside its limits and is still listed, because the
    // results decide and not a new comparison. The empty entry is listed too, with nulls for its
    // numbers.
    first.details = {
        {0, 812, 5, 500, 3}, {1, 40, 10, 300, 0, 80}, {9, 212, 20, 180, 95}, {}, {0, 3, 5, 500, 3}};
    // Runs parallel to details, 0 for NG and 1 for OK. The fifth region is OK and drops out, which
    // leaves four entries.
    first.results = {0, 0, 0, 0, 1};
    ResultRecord second = first;
    // Appended after camera 2 but expected first in the message: the cameras come out by position,
    // not in record order.
    second.camera = 0;
    second.result = 1;
    second.details = {{0, 1, 5, 500, 3}};
    second.results = {1};
    pass.records.append(second);

    const QJsonObject r =
        Json(PlantMessages::result(QStringLiteral("M1"), QStringLiteral("M1-000000000123"), pass));
    EXPECT_EQ(r.value(QStringLiteral("result_id")).toString(), QStringLiteral("M1-000000000123"));
    EXPECT_EQ(r.value(QStringLiteral("machine")).toString(), QStringLiteral("M1"));
    EXPECT_EQ(r.value(QStringLiteral("cycle")).toInt(), 123);
    EXPECT_EQ(r.value(QStringLiteral("detection")).toInt(), 2);
    EXPECT_EQ(r.value(QStringLiteral("side")).toString(), QStringLiteral("right"));
    EXPECT_EQ(r.value(QStringLiteral("verdict")).toString(), QStringLiteral("NG"));
    EXPECT_EQ(r.value(QStringLiteral("outputs")).toInt(), 0x005);
    EXPECT_EQ(r.value(QStringLiteral("duration_ms")).toInt(), 40);
    EXPECT_EQ(r.value(QStringLiteral("start")).toString(),
              PlantMessages::isoTime(pass.records[0].detectStart));
    const QJsonArray cameras = r.value(QStringLiteral("cameras")).toArray();
    ASSERT_EQ(cameras.size(), 2);
    EXPECT_EQ(cameras[0].toObject().value(QStringLiteral("position")).toInt(), 1);
    EXPECT_EQ(cameras[0].toObject().value(QStringLiteral("verdict")).toString(),
              QStringLiteral("OK"));
    EXPECT_TRUE(cameras[0].toObject().value(QStringLiteral("regions")).toArray().isEmpty());
    const QJsonObject ngCamera = cameras[1].toObject();
    EXPECT_EQ(ngCamera.value(QStringLiteral("position")).toInt(), 3);
    // isNull is true for a JSON null and false for a missing key, so the key must be present even
    // without an image.
    EXPECT_TRUE(ngCamera.value(QStringLiteral("image")).isNull());
    const QJsonArray regions = ngCamera.value(QStringLiteral("regions")).toArray();
    ASSERT_EQ(regions.size(), 4);
    struct Expected {
        int region;
        const char* function;
        QJsonValue value, lower, upper;
    };
    const Expected expected[] = {{0, "defect", 812, 0, 500},
                                 {1, "spot", 40, 10, 300},
                                 {2, "temperature", 212, 20, 180},
                                 {3, "other", QJsonValue(), QJsonValue(), QJsonValue()}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const QJsonObject region = regions[i].toObject();
        EXPECT_EQ(region.value(QStringLiteral("region")).toInt(), expected[i].region);
        EXPECT_EQ(region.value(QStringLiteral("function")).toString(),
                  QLatin1String(expected[i].function));
        EXPECT_EQ(region.value(QStringLiteral("value")), expected[i].value);
        EXPECT_EQ(region.value(QStringLiteral("lower")), expected[i].lower);
        EXPECT_EQ(region.value(QStringLiteral("upper")), expected[i].upper);
    }
}

// NG without any NG region: a region could not be judged.
TEST(PlantMessagesTest, AnNgWithoutNgRegionIsNotDecidable) {
    struct Case {
        int verdict;
        QVector<int> results;
        bool cycleNg;
        const char* camera;
        const char* pass;
    };
    // A camera with verdict 0 is NG if one of its results is 0, otherwise NotDecidable, also when
    // it has no results. In the last row the camera is OK but the pass is NG: no camera accounts
    // for that, so the pass is NotDecidable.
    const Case cases[] = {{1, {1, 1}, false, "OK", "OK"},
                          {0, {1, 0}, true, "NG", "NG"},
                          {0, {1, 1}, true, "NotDecidable", "NotDecidable"},
                          {0, {}, true, "NotDecidable", "NotDecidable"},
                          {1, {1}, true, "OK", "NotDecidable"}};
    for (const Case& c : cases) {
        PlantPass pass = TestPass(1, 0, c.cycleNg);
        pass.records[0].result = c.verdict;
        pass.records[0].results = c.results;
        EXPECT_EQ(PlantMessages::cameraVerdict(pass.records[0]), QLatin1String(c.camera));
        EXPECT_EQ(PlantMessages::passVerdict(pass), QLatin1String(c.pass));
    }
}

TEST(PlantMessagesTest, StatusAlarmAndLastWillCarryTheAgreedFields) {
    PlantStatus status;
    status.state = QStringLiteral("Error");
    status.alarm = true;
    status.boardOnline = false;
    // The two flags are online and simulated. The second camera has them the other way round from
    // the first, so swapped fields would show.
    status.cameras = {{1, true, false}, {2, false, true}};
    status.version = QStringLiteral("17.4.0.16");
    const QDateTime now = QDateTime::currentDateTime();
    const QJsonObject s = Json(PlantMessages::status(QStringLiteral("M1"), status, 42, now));
    EXPECT_EQ(s.value(QStringLiteral("state")).toString(), QStringLiteral("Error"));
    EXPECT_TRUE(s.value(QStringLiteral("alarm")).toBool());
    EXPECT_FALSE(s.value(QStringLiteral("board_online")).toBool());
    EXPECT_EQ(s.value(QStringLiteral("outbox_dropped")).toInt(), 42);
    EXPECT_EQ(s.value(QStringLiteral("time")).toString(), PlantMessages::isoTime(now));
    const QJsonArray cameras = s.value(QStringLiteral("cameras")).toArray();
    ASSERT_EQ(cameras.size(), 2);
    EXPECT_FALSE(cameras[1].toObject().value(QStringLiteral("online")).toBool());
    EXPECT_TRUE(cameras[1].toObject().value(QStringLiteral("simulated")).toBool());

    // An MQTT broker gets the last will at connect time and publishes it after the link is lost.
    // The payload is therefore built from the machine name alone.
    const QJsonObject will = Json(PlantMessages::offline(QStringLiteral("M1")));
    EXPECT_EQ(will.value(QStringLiteral("state")).toString(), QStringLiteral("Offline"));
    EXPECT_EQ(will.value(QStringLiteral("machine")).toString(), QStringLiteral("M1"));

    // The empty fourth field must come out as a JSON null, not as an empty string: nothing has
    // cleared this alarm yet.
    const QJsonObject raised =
        Json(PlantMessages::alarm(QStringLiteral("M1"), {7, 1, true, {}, now}));
    EXPECT_EQ(raised.value(QStringLiteral("event")).toString(), QStringLiteral("raised"));
    EXPECT_TRUE(raised.value(QStringLiteral("cleared_by")).isNull());
    EXPECT_EQ(raised.value(QStringLiteral("cycle")).toInt(), 7);
    const QJsonObject cleared = Json(PlantMessages::alarm(
        QStringLiteral("M1"), {7, 1, false, QStringLiteral("reset_key"), now}));
    EXPECT_EQ(cleared.value(QStringLiteral("event")).toString(), QStringLiteral("cleared"));
    EXPECT_EQ(cleared.value(QStringLiteral("cleared_by")).toString(), QStringLiteral("reset_key"));
    EXPECT_EQ(cleared.value(QStringLiteral("detection")).toInt(), 1);
}
