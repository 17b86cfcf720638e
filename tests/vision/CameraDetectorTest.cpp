/*
 * Trains a detector on template pictures, prepares a frame, evaluates one detection and compares
 * verdict, region values, error records and result image with numbers worked out by hand. The
 * fixture joins the region table, the detector that reads it through a pointer, the settings and
 * the evaluation context. Its Run helper keeps the order Train, Prepare, Evaluate; tests that need
 * another order call the steps themselves. Blob areas follow the outline through pixel centres, so
 * a filled square of n pixels a side counts (n - 1) squared. Further tests cover the conversion of
 * colour frames to luma and hue.
 */
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <opencv2/imgproc.hpp>

#include "roi/CameraRegionTable.h"
#include "roi/RoiCircle.h"
#include "roi/RoiRect.h"
#include "vision/CameraDetector.h"
#include "vision/WorkingImage.h"

namespace {
constexpr int kW = 160;
constexpr int kH = 120;

// One camera (index 0) with a grey 160 x 120 frame; regions are added per test.
class DetectorTest : public ::testing::Test {
  protected:
    // Member order matters: `config` is constructed before `detector` and destroyed after it, so
    // the pointer given to SetConfiguration outlives its user. With displayAllParameters set,
    // defect regions are judged by their own filter and area instead of the global ones.
    DetectorTest() : config(0), detector(0, kW, kH, false) {
        detector.SetConfiguration(&config);
        settings.displayAllParameters = true;
        settings.minSpot = 1;
    }

    int Add(int d, QRect r, int function, int a, int b, int c) {
        config.AddRegion(d, std::make_unique<RoiRect>(r), function, a, b, c);
        return config.roiCount[d] - 1;
    }

    // Without templates the frame serves as its own template. That suits fixed thresholds but
    // would hide a defect, so defect tests pass a clean template. The result is a reference: read
    // it before running the same detection again.
    const DetectionResult& Run(int d, const cv::Mat& frame, std::vector<cv::Mat> templates = {},
                               cv::Mat ignore = cv::Mat()) {
        if (templates.empty()) {
            templates.push_back(frame);
        }
        detector.Train(d, templates, ignore, settings);
        detector.Prepare(d, frame, settings);
        return detector.Evaluate(d, context, settings);
    }

    static cv::Mat Plain(int v = 0) { return cv::Mat(kH, kW, CV_8UC1, cv::Scalar(v)); }

    CameraRegionTable config;
    CameraDetector detector;
    DetectorSettings settings;
    CameraDetector::Context context;
};
}  // namespace

// A region without width cannot be judged, so its error alone makes the verdict NG. Records count
// cameras and detections from one: camera 0 and detection 1 appear as 1 and 2 in the text.
TEST_F(DetectorTest, ZeroWidthRegionIsAnErrorWithItsRecord) {
    Add(1, QRect(20, 20, 0, 30), kFuncWhiteArea, 0, 200, 100);
    const DetectionResult& r = Run(1, Plain());
    EXPECT_EQ(r.verdict, 0);
    EXPECT_EQ(r.regions[0].ok, 1);  // the region flag stays OK, the camera is NG
    EXPECT_EQ(r.regions[0].error, 253);
    EXPECT_EQ(r.errorRecords, QStringList{"相机1 检测2：区域无法判定（错误253）"});
    EXPECT_FALSE(r.hasRecord);
}

// A region row with one bad token was meant to watch the short shot at (110, 70): loaded in its
// place as unreadable, it makes the detection NG with its error record instead of becoming a
// region elsewhere that judges the short shot OK.
TEST_F(DetectorTest, UnreadableRegionRowJudgesItsDetectionNg) {
    const QString name = QStringLiteral("unreadableRegionRow");
    {
        // The in-memory database lives as long as its connection, so the table is filled and
        // loaded before close. The inner scope destroys `db` and `q` before removeDatabase,
        // because Qt warns when a connection is removed while still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("create table cammer0 (name text, value text)")));
        for (const auto& row : {std::pair<const char*, const char*>{"detect0", "2"},
                                {"ROI0-0", "0 200 100 5 1 0 0 10 10 40 40"},
                                {"ROI0-1", "0 200 10 5 1 0 0 100 60 fifty 110"}}) {
            q.prepare(QStringLiteral("insert into cammer0 values(?, ?)"));
            q.addBindValue(QLatin1String(row.first));
            q.addBindValue(QLatin1String(row.second));
            ASSERT_TRUE(q.exec());
        }
        config.Load(kW, kH, db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    // The unreadable row still counts as a region. Were it dropped, the detection would be judged
    // without its second check.
    ASSERT_EQ(config.roiCount[0], 2);

    cv::Mat shortShot = Plain();
    shortShot(cv::Rect(110, 70, 30, 30)).setTo(255);
    const DetectionResult& r = Run(0, shortShot, {Plain()});
    EXPECT_EQ(r.verdict, 0);
    EXPECT_EQ(r.regions[0].ok, 1);
    EXPECT_EQ(r.regions[1].error, CameraDetector::kMaskEmpty);
    EXPECT_EQ(r.errorRecords, QStringList{"相机1 检测1：区域无法判定（错误255）"});
}

// A stored region count of 51 once loaded as "no regions" and judged every frame OK. The rows
// that are there are judged, and the detection stays NG with its record until the count is set.
TEST_F(DetectorTest, DamagedRegionCountJudgesItsDetectionNg) {
    const QString name = QStringLiteral("damagedRegionCount");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("create table cammer0 (name text, value text)")));
        for (const auto& row : {std::pair<const char*, const char*>{"detect0", "51"},
                                {"ROI0-0", "0 200 100 5 1 0 0 10 10 40 40"}}) {
            q.prepare(QStringLiteral("insert into cammer0 values(?, ?)"));
            q.addBindValue(QLatin1String(row.first));
            q.addBindValue(QLatin1String(row.second));
            ASSERT_TRUE(q.exec());
        }
        config.Load(kW, kH, db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    ASSERT_EQ(config.roiCount[0], 1);

    // The black frame gives the loaded region nothing to reject, so the NG verdict stems from the
    // damaged count, reported with error 250.
    const DetectionResult& r = Run(0, Plain());
    EXPECT_EQ(r.verdict, 0);
    EXPECT_EQ(r.regions[0].ok, 1);
    EXPECT_EQ(r.errorRecords, QStringList{"相机1 检测1：区域无法判定（错误250）"});

    config.AddRegion(0, std::make_unique<RoiRect>(QRect(50, 10, 20, 20)), kFuncWhiteArea, 0, 200,
                     100);
    EXPECT_EQ(Run(0, Plain()).verdict, 1);
}

// A frame that does not fit the detector's size and a detection without training end alike, in
// error 254 and NG. The record takes its camera number from the context, so index 3 is written as
// 4.
TEST_F(DetectorTest, FrameOfAnotherSizeOrAnUntrainedDetectionIsError254) {
    Add(0, QRect(10, 10, 20, 20), kFuncWhiteArea, 0, 200, 100);
    Add(0, QRect(40, 10, 20, 20), kFuncIgnore, 0, 0, 0);
    detector.Train(0, {Plain()}, cv::Mat(), settings);
    detector.Prepare(0, cv::Mat(kH, kW + 2, CV_8UC1, cv::Scalar(0)), settings);
    context.cameraIndex = 3;
    const DetectionResult& r = detector.Evaluate(0, context, settings);
    EXPECT_EQ(r.verdict, 0);
    EXPECT_EQ(r.errorRecords, QStringList{"相机4 检测1：区域无法判定（错误254）"});

    // Detection 2 was never trained: no detection mask.
    Add(2, QRect(10, 10, 20, 20), kFuncSpot, 50 << 8, 0, 10);
    detector.Prepare(2, Plain(), settings);
    EXPECT_EQ(detector.Evaluate(2, context, settings).errorRecords,
              QStringList{"相机4 检测3：区域无法判定（错误254）"});
}

// Ignore, position and angle regions take no part in judging: even an entirely white frame leaves
// the verdict OK, and with nothing judged there is no measurement record.
TEST_F(DetectorTest, OnlyIgnoreAreasWriteNoRecordAndStayOk) {
    Add(0, QRect(10, 10, 20, 20), kFuncIgnore, 0, 0, 0);
    Add(0, QRect(50, 10, 20, 20), kFuncPosition, 10, 10, 10);
    Add(0, QRect(90, 10, 20, 20), kFuncAngleCorrection, 1, 1, 1);
    const DetectionResult& r = Run(0, Plain(255));
    EXPECT_EQ(r.verdict, 1);
    EXPECT_FALSE(r.hasRecord);
    EXPECT_TRUE(r.errorRecords.isEmpty());
}

// The summed area must cover all 150 blobs although the box list stops at 99. The limit of 149
// tells the two apart: 150 exceeds it, while a sum over the 99 boxed blobs would pass.
TEST_F(DetectorTest, ManyBlobsSumAllAreasBoxNinetyNineInImageCoordinates) {
    cv::Mat frame = Plain();
    for (int k = 0; k < 150; ++k) {
        frame(cv::Rect(12 + (k % 15) * 6, 12 + (k / 15) * 6, 2, 2)).setTo(255);  // area 1 each
    }
    Add(0, QRect(10, 10, 100, 70), kFuncWhiteArea, 0, 200, 149);
    const DetectionResult& r = Run(0, frame, {Plain()});
    EXPECT_EQ(r.regions[0].value, 150);
    EXPECT_EQ(r.regions[0].blobCount, 99);
    EXPECT_EQ(r.regions[0].ok, 0);
    EXPECT_EQ(r.verdict, 0);
    // Every box is a 2 x 2 blob of the frame.
    for (int k = 0; k < 99; ++k) {
        // The far corner of a box is exclusive, so two pixels give a difference of 2. Corners
        // relative to the region would be 10 too small: the blob at (12, 12) would be looked up at
        // (2, 2), which is black.
        const BlobBox& b = r.regions[0].boxes[k];
        EXPECT_EQ(b.x2 - b.x1, 2);
        EXPECT_EQ(frame.at<uchar>(b.y1, b.x1), 255) << k;
    }
    // The opened blobs are in the result image, and only there.
    EXPECT_EQ(cv::countNonZero(detector.resultImage()), 600);
    ASSERT_TRUE(r.hasRecord);
    EXPECT_EQ(r.record.details, (std::vector<std::vector<int>>{{}}));
    EXPECT_EQ(r.record.results, std::vector<int>{0});
}

TEST_F(DetectorTest, IgnorePointsAndIgnoreAreasAreNeverCounted) {
    cv::Mat frame = Plain();
    frame(cv::Rect(20, 20, 10, 10)).setTo(255);
    frame(cv::Rect(60, 20, 10, 10)).setTo(255);
    frame(cv::Rect(100, 20, 10, 10)).setTo(255);
    cv::Mat ignore = Plain();
    ignore(cv::Rect(15, 15, 20, 20)).setTo(1);  // any non-zero value ignores
    ignore.at<uchar>(16, 56) = 255;  // inside the ignore circle's rectangle, outside the circle
    Add(0, QRect(10, 10, 110, 30), kFuncWhiteArea, 0, 200, 1000);
    // The circle's rectangle starts at (55, 15). The ignore point at column 56, row 16 is 9 away
    // from the centre in both directions, and 81 + 81 exceeds the squared radius of 100, so the
    // circle does not cover it.
    config.AddRegion(0, std::make_unique<RoiCircle>(65, 25, 10, 0), kFuncIgnore, 0, 0, 0);
    const DetectionResult& r = Run(0, frame, {Plain()}, ignore);
    EXPECT_EQ(r.regions[0].value, 81);  // only the third blob
    EXPECT_EQ(r.regions[0].blobCount, 1);
    EXPECT_EQ(r.regions[0].boxes[0], (BlobBox{100, 20, 110, 30}));
    // Mask pixels are addressed by row, then column. Row 16, column 58 lies in the circle's
    // rectangle but outside the circle (49 + 81 > 100), so its 255 shows that the shape is
    // cleared, not the rectangle.
    EXPECT_EQ(detector.detectionMask(0).at<uchar>(20, 20), 0);
    EXPECT_EQ(detector.detectionMask(0).at<uchar>(20, 60), 0);
    EXPECT_EQ(detector.detectionMask(0).at<uchar>(20, 40), 255);
    EXPECT_EQ(detector.detectionMask(0).at<uchar>(16, 56), 0);  // the ignore point stays
    EXPECT_EQ(detector.detectionMask(0).at<uchar>(16, 58), 255);
}

TEST_F(DetectorTest, JudgementAndRecordPerFunction) {
    cv::Mat frame = Plain(100);
    frame(cv::Rect(10, 10, 10, 10)).setTo(30);   // dark 10 x 10: area 81
    frame(cv::Rect(40, 10, 10, 10)).setTo(220);  // bright 10 x 10
    cv::Mat t = Plain(100);
    // Spot regions pack their grey band into one number, upper level in the high byte and lower
    // level in the low byte: (40 << 8) | 20 accepts 20 to 40, so grey 30 is found. The last two
    // parameters are the smallest and largest accepted area, both inclusive.
    const int a = Add(0, QRect(5, 5, 20, 20), kFuncSpot, (40 << 8) | 20, 81, 81);
    const int b = Add(0, QRect(5, 5, 20, 20), kFuncSpot, (40 << 8) | 20, 82, 500);
    const int c = Add(0, QRect(35, 5, 20, 20), kFuncWhiteArea, 0, 200, 80);
    const int e = Add(0, QRect(35, 5, 20, 20), kFuncWhiteCount, 1, 200, 1);
    const int f = Add(0, QRect(5, 5, 20, 20), kFuncBlackArea, 0, 50, 81);
    const int g = Add(0, QRect(35, 5, 20, 20), kFuncDefect, 1, 25, 80);  // defect area 81 > 80
    const int h = Add(0, QRect(35, 5, 20, 20), kFuncDefect, 1, 25, 81);
    const int s = Add(0, QRect(60, 60, 30, 30), kFuncSimilarity, 0, 80, 0);
    const int n = Add(0, QRect(60, 60, 30, 30), kFuncNotAssignable, 3, 25, 0);
    const int u = Add(0, QRect(35, 5, 20, 20), 12, 3, 200, 100);  // white-area threshold, area rule
    const int tm = Add(0, QRect(60, 60, 10, 10), kFuncTemperature, 90, PackTemperatureParam(1, 120),
                       PackTemperatureParam(20, 80));
    context.temperature = [](int, int) { return 121; };
    const DetectionResult& r = Run(0, frame, {t});
    struct Expect {
        int region, ok, value;
    } expected[] = {{a, 1, 81}, {b, 0, 81},  {c, 0, 81}, {e, 1, 1},  {f, 1, 81},  {g, 0, 81},
                    {h, 1, 81}, {s, 1, 100}, {n, 1, 0},  {u, 1, 81}, {tm, 0, 121}};
    for (const Expect& x : expected) {
        EXPECT_EQ(r.regions[x.region].ok, x.ok) << "region " << x.region;
        EXPECT_EQ(r.regions[x.region].value, x.value) << "region " << x.region;
    }
    // A row for a defect or area rule holds function, value, second parameter, third, then first:
    // region u, added with 12, 3, 200, 100, yields 12, 81, 200, 100, 3. Spot rows end with the
    // unpacked band, 20 and 40. Functions without details leave an empty row, which keeps rows and
    // regions in step.
    const std::vector<std::vector<int>> details = {{1, 81, 81, 81, 20, 40},
                                                   {1, 81, 82, 500, 20, 40},
                                                   {},
                                                   {},
                                                   {},
                                                   {0, 81, 25, 80, 1},
                                                   {0, 81, 25, 81, 1},
                                                   {},
                                                   {8, 0, 25, 0, 3},
                                                   {12, 81, 200, 100, 3},
                                                   {9, 121, 120, 80, 90}};
    EXPECT_EQ(r.record.details, details);
    EXPECT_EQ(r.record.results, (std::vector<int>{1, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0}));
    EXPECT_EQ(r.record.verdict, 0);
    EXPECT_EQ(r.record.detection, 0);
}

TEST_F(DetectorTest, TemperatureLimitsInEitherOrder) {
    Add(0, QRect(10, 10, 10, 10), kFuncTemperature, 90, PackTemperatureParam(1, 120),
        PackTemperatureParam(20, 80));
    for (const auto& [t, ok] :
         std::vector<std::pair<int, int>>{{100, 1}, {80, 1}, {120, 1}, {79, 0}, {121, 0}}) {
        // The init-capture copies `t` into a variable of the lambda's own, because C++17 does not
        // let a lambda capture a structured binding by name.
        context.temperature = [t = t](int, int) { return t; };
        EXPECT_EQ(Run(0, Plain()).regions[0].ok, ok) << t;
    }
}

// A 12 x 12 square has area 11 * 11 = 121. Opening with a 3 x 3 cross removes its four corner
// pixels, and each cut takes half a unit off the outlined area, leaving 119. The value thus shows
// which filter ran, and the flag shows whether the limit was 100 or 1000.
TEST_F(DetectorTest, GlobalDefectParametersAndNgImage) {
    cv::Mat frame = Plain(100);
    frame(cv::Rect(20, 20, 12, 12)).setTo(200);  // defect area 121; opened by the cross 119
    Add(0, QRect(10, 10, 40, 40), kFuncDefect, 1, 25, 1000);
    struct Case {
        bool displayAll, ngImage;
        int value, ok;
    } cases[] = {
        {true, false, 121, 1},   // own filter 1, own area 1000
        {false, false, 119, 0},  // global filter 3 (cross opening) and area 100
        {false, true, 119, 1},   // NG image: NG only below the area
    };
    for (const Case& c : cases) {
        settings.displayAllParameters = c.displayAll;
        settings.templateIsNgImage = c.ngImage;
        settings.filterSize = 3;
        settings.alarmArea = 100;
        const DetectionResult& r = Run(0, frame, {Plain(100)});
        EXPECT_EQ(r.regions[0].value, c.value) << c.displayAll << c.ngImage;
        EXPECT_EQ(r.regions[0].ok, c.ok) << c.displayAll << c.ngImage;
    }
    // With NG image set, a clean frame (area 0 < 100) is NG.
    settings.templateIsNgImage = true;
    // This run still uses the global filter and the alarm area of 100 left by the last case.
    EXPECT_EQ(Run(0, Plain(100), {Plain(100)}).verdict, 0);
}

TEST_F(DetectorTest, ResultImageIsClearedBetweenEvaluations) {
    cv::Mat frame = Plain();
    frame(cv::Rect(20, 20, 5, 5)).setTo(255);
    Add(0, QRect(10, 10, 30, 30), kFuncWhiteArea, 0, 200, 100);
    Run(0, frame, {Plain()});
    EXPECT_EQ(cv::countNonZero(detector.resultImage()), 25);
    Run(0, Plain(), {Plain()});
    EXPECT_EQ(cv::countNonZero(detector.resultImage()), 0);
}

// Halving the template lowers its pixels by about 30 to 60 levels, beyond the sensitivity of 12,
// so the dim frame fails as it is. Scaling it to the template norm brings it back within
// tolerance, even with an area limit of 0.
TEST_F(DetectorTest, BrightnessMatchingScalesToTheTemplateNorm) {
    cv::Mat t(kH, kW, CV_8UC1);
    cv::RNG(5).fill(t, cv::RNG::UNIFORM, 60, 120);
    cv::Mat dim;
    t.convertTo(dim, CV_8UC1, 0.5);
    Add(0, QRect(10, 10, 100, 80), kFuncDefect, 1, 12, 0);
    settings.amplify = 2;
    settings.matchTemplateBrightness = false;
    EXPECT_EQ(Run(0, dim, {t, t + 4}).verdict, 0);
    settings.matchTemplateBrightness = true;
    EXPECT_EQ(Run(0, dim, {t, t + 4}).verdict, 1);
    // With two templates the stored norm is that of the last one, t + 4, not of the first.
    EXPECT_DOUBLE_EQ(detector.templateNorm(0), cv::norm(t + 4));
}

TEST_F(DetectorTest, RegionsPastTheEdgeAreClippedAndEditsWithoutTrainingAreSafe) {
    cv::Mat frame = Plain();
    frame(cv::Rect(150, 110, 10, 10)).setTo(255);
    Add(0, QRect(140, 100, 40, 40), kFuncWhiteArea, 0, 200, 1000);
    const DetectionResult& r = Run(0, frame, {Plain()});
    EXPECT_EQ(r.verdict, 1);
    EXPECT_EQ(r.regions[0].value, 81);

    // Moved after training: planned afresh at evaluation.
    config.regions[0][0]->rect = QRect(0, 0, 20, 20);
    // No Train call precedes this. A white-area region needs no trained model and can be judged at
    // its new place, whereas defect and similarity regions report an error in this situation.
    detector.Prepare(0, frame, settings);
    EXPECT_EQ(detector.Evaluate(0, context, settings).regions[0].value, 0);
}

// A preview judges one region and writes its value into the detection's result. The result image
// then holds the 100 pixels of that region's square and not the other one. Previewing the defect
// region returns false and empties the image.
TEST_F(DetectorTest, PreviewWritesTheRegionOnly) {
    cv::Mat t = Plain();
    t(cv::Rect(20, 20, 10, 10)).setTo(255);
    t(cv::Rect(100, 20, 10, 10)).setTo(255);
    Add(0, QRect(10, 10, 40, 40), kFuncWhiteCount, 1, 128, 5);
    Add(0, QRect(90, 10, 40, 40), kFuncDefect, 3, 25, 5);
    detector.Train(0, {t}, cv::Mat(), settings);
    EXPECT_TRUE(detector.PreviewRegion(0, 0, t, settings));
    EXPECT_EQ(detector.result(0).regions[0].value, 1);
    EXPECT_EQ(cv::countNonZero(detector.resultImage()), 100);
    EXPECT_FALSE(detector.PreviewRegion(0, 1, t, settings));
    EXPECT_EQ(cv::countNonZero(detector.resultImage()), 0);
}

TEST(WorkingImage, LumaAndHueOfColourFrames) {
    // Blue, green, red, unused.
    cv::Mat frame(1, 6, CV_8UC4);
    const cv::Vec4b px[] = {{0, 0, 255, 0},     {0, 255, 0, 0}, {255, 0, 0, 0},
                            {128, 128, 128, 0}, {0, 0, 0, 0},   {200, 10, 255, 0}};
    for (int x = 0; x < 6; ++x) {
        frame.at<cv::Vec4b>(0, x) = px[x];
    }
    cv::Mat luma, hue;
    ConvertToLuma(frame, luma);
    ConvertToHue(frame, hue);
    // Luma truncates twice, in the products scaled by 1024 and in the final division. Red gives
    // 78074, and 78074 / 1024 = 76. For grey 128 the three truncated products add up to 131071,
    // one short of 128 * 1024, hence 127.
    const int r255 = static_cast<int>(255 * 0.299 * 1024);
    const int g255 = static_cast<int>(255 * 0.587 * 1024);
    const int b255 = static_cast<int>(255 * 0.114 * 1024);
    EXPECT_EQ(luma.at<uchar>(0, 0), r255 / 1024);
    EXPECT_EQ(luma.at<uchar>(0, 1), g255 / 1024);
    EXPECT_EQ(luma.at<uchar>(0, 2), b255 / 1024);
    EXPECT_EQ(luma.at<uchar>(0, 3), 127);        // the truncated tables lose a level on grey
    // One hue sector is worth 255 / 6 = 42.5 levels, so green at sector 2 gives 85 and blue at
    // sector 4 gives 170. Grey and black have no spread between channels and give 0.
    const int hues[] = {0, 85, 170, 0, 0, 222};  // the last: R max, G < B
    for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(hue.at<uchar>(0, x), hues[x]) << x;
    }
    // h = (10 - 200) / 245 + 6 = 5.2245 -> 222.04
    EXPECT_EQ(HueOf(255, 10, 200), 222);
}

// One threshold of 60 tells the channels apart. Hue sees red as 0 and finds just the green square,
// 9 * 9 = 81. Luma sees both colours above 60, so the whole 40 x 40 region counts, 39 * 39 = 1521.
TEST(CameraDetectorColour, ColourFramesAreJudgedOnTheirHueOrLuma) {
    CameraRegionTable config(1);
    config.AddRegion(0, std::make_unique<RoiRect>(QRect(10, 10, 40, 40)), kFuncWhiteArea, 0, 60,
                     10);
    CameraDetector detector(1, kW, kH, true);
    detector.SetConfiguration(&config);
    cv::Mat frame(kH, kW, CV_8UC4, cv::Scalar(0, 0, 255, 0));         // red: hue 0, luma 76
    frame(cv::Rect(20, 20, 10, 10)).setTo(cv::Scalar(0, 255, 0, 0));  // green: hue 85, luma 149
    frame(cv::Rect(100, 90, 5, 5)).setTo(cv::Scalar(0, 255, 0, 0));   // outside every region
    DetectorSettings s;
    s.minSpot = 1;
    for (bool luma : {false, true}) {
        s.grayChannel = luma;
        detector.Train(0, {frame}, cv::Mat(), s);
        detector.Prepare(0, frame, s);
        const DetectionResult& r = detector.Evaluate(0, {}, s);
        EXPECT_EQ(r.regions[0].value, luma ? 1521 : 81) << luma;  // luma: red 76 is above 60 too
        EXPECT_EQ(detector.greyFrame().at<uchar>(25, 25), luma ? 149 : 85);
        // Evaluate converts only the regions; the grey frame is complete when asked for.
        EXPECT_EQ(detector.greyFrame().at<uchar>(92, 102), luma ? 149 : 85);
    }
}

// Checks the conversion of a whole picture against HueOf, pixel by pixel. There are 256 * 257 / 2
// = 32896 pairs with min <= max, so the 65536 columns suffice; pixels from n onwards are not
// filled and must not be compared.
TEST(WorkingImage, FastHueMatchesTheExactRuleForEveryColourClass) {
    // Every (max, min) pair with the other channel on a coarse grid, in all channel orders.
    cv::Mat frame(1, 256 * 256, CV_8UC4);
    int n = 0;
    for (int mx = 0; mx < 256; ++mx) {
        for (int mn = 0; mn <= mx; mn += 1) {
            // The middle channel is the average shifted by -1, 0 or 1, then clamped between the
            // extremes. For 200 and 100 the shift is 1500 % 3 - 1 = -1, giving 149.
            const int mid = (mx + mn) / 2 + (mx * 7 + mn) % 3 - 1;
            const int v[3] = {mx, std::clamp(mid, mn, mx), mn};
            if (n < frame.cols) {
                frame.at<cv::Vec4b>(0, n++) =
                    cv::Vec4b(v[(mx + mn) % 3], v[(mx + mn + 1) % 3], v[(mx + mn + 2) % 3], 0);
            }
        }
    }
    cv::Mat hue;
    ConvertToHue(frame, hue);
    for (int x = 0; x < n; ++x) {
        const cv::Vec4b p = frame.at<cv::Vec4b>(0, x);
        ASSERT_EQ(hue.at<uchar>(0, x), HueOf(p[2], p[1], p[0])) << x;
    }
}

// Regions changed after training are never judged by a model they were not trained for: a
// defect or similarity region drawn (or moved) since is an error, its camera NG, until trained.
TEST_F(DetectorTest, RegionsChangedAfterTrainingAreNotJudgedOk) {
    cv::Mat shortShot = Plain(100);
    shortShot(cv::Rect(60, 40, 30, 30)).setTo(0);
    struct Case {
        const char* what;
        int function;
        bool moveInstead;
    };
    for (const Case& c : {Case{"defect drawn", kFuncDefect, false},
                          Case{"similarity drawn", kFuncSimilarity, false},
                          Case{"defect moved", kFuncDefect, true}}) {
        SCOPED_TRACE(c.what);
        config.Clear();
        if (c.moveInstead) {
            Add(0, QRect(10, 10, 20, 20), c.function, 1, 25, 10);
        }
        detector.Train(0, {Plain(100)}, cv::Mat(), settings);
        // A move is imitated by replacing the region. The new one takes the index of the trained
        // one, so a model looked up by index alone would be applied to the wrong place.
        if (c.moveInstead) {
            config.Clear();
        }
        Add(0, QRect(50, 30, 60, 60), c.function, 1, 25, 10);
        detector.Prepare(0, shortShot, settings);
        const DetectionResult& r = detector.Evaluate(0, context, settings);
        EXPECT_EQ(r.verdict, 0);
        EXPECT_EQ(r.regions[0].error, CameraDetector::kNotTrained);
        EXPECT_EQ(r.errorRecords, QStringList{"相机1 检测1：区域无法判定（错误252）"});

        detector.Train(0, {Plain(100)}, cv::Mat(), settings);
        detector.Prepare(0, shortShot, settings);
        EXPECT_EQ(detector.Evaluate(0, context, settings).regions[0].error, 0);
    }
}

// A model trained apart (as on a worker, into a detector of its own) and taken over judges as a
// model trained in place, replacing the older one; the detector it came from keeps nothing.
TEST_F(DetectorTest, AdoptedDetectionJudgesAsOneTrainedInPlace) {
    // The detector first learns the spotted frame as normal and would pass the spot if the
    // adoption had no effect. The NG verdict therefore shows that the model trained on plain grey
    // took its place.
    Add(1, QRect(20, 20, 80, 60), kFuncDefect, 1, 20, 10);
    cv::Mat frame = Plain(100);
    cv::rectangle(frame, cv::Rect(40, 40, 10, 10), cv::Scalar(250), cv::FILLED);
    detector.Train(1, {frame}, cv::Mat(), settings);  // old model: the spot is normal

    CameraDetector apart(0, kW, kH, false);
    apart.SetConfiguration(&config);
    apart.Train(1, {Plain(100)}, cv::Mat(), settings);
    ASSERT_TRUE(detector.AdoptDetection(1, apart));
    detector.Prepare(1, frame, settings);
    const DetectionResult adopted = detector.Evaluate(1, context, settings);

    CameraDetector inPlace(0, kW, kH, false);
    inPlace.SetConfiguration(&config);
    inPlace.Train(1, {Plain(100)}, cv::Mat(), settings);
    inPlace.Prepare(1, frame, settings);
    const DetectionResult& expected = inPlace.Evaluate(1, context, settings);
    EXPECT_EQ(adopted.verdict, 0);
    EXPECT_EQ(adopted.regions[0].value, expected.regions[0].value);
    EXPECT_EQ(adopted.regions[0].ok, expected.regions[0].ok);

    // The model has been handed over, so its source now reports 254, the error of an untrained
    // detection.
    apart.Prepare(1, frame, settings);
    EXPECT_EQ(apart.Evaluate(1, context, settings).regions[0].error, 254);
}
