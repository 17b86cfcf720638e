/*
 * Checks how a moved camera frame is brought back over its template, first through CameraDetector
 * and then through RegistrationModel and ShiftRotateFrame on their own. Seeded synthetic texture
 * is moved by a known amount, so the right offset, angle or homography is known in advance. The
 * detector tests share one configuration, one settings object and a hand-set clock; they train on
 * the template first, then prepare the frame, then read the aligned image and the alignment
 * record. The registration tests follow the same order, training before estimating. A result
 * counts as correct when the move is undone, or when the frame comes through untouched because
 * nothing could be matched.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "roi/CameraRegionTable.h"
#include "roi/RoiRect.h"
#include "support/WarningCollector.h"
#include "vision/CameraDetector.h"
#include "vision/MotionAligner.h"
#include "vision/RegistrationModel.h"

namespace {
constexpr int kW = 320;
constexpr int kH = 240;

// Blurred noise stretched to 30..220 with filled discs on top gives edges for a search to hold on
// to. The generator is seeded, so a seed gives the same picture on each call; 320 x 240 gets 76800
// / 3000 = 25 discs. The discs are drawn after the stretch and may therefore be darker than 30 or
// brighter than 220.
cv::Mat Textured(int width, int height, int seed) {
    cv::RNG rng(static_cast<uint64>(seed));
    cv::Mat noise(height, width, CV_8UC1);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
    cv::Mat image;
    cv::GaussianBlur(noise, image, cv::Size(0, 0), 2.5);
    cv::normalize(image, image, 30, 220, cv::NORM_MINMAX);
    for (int k = 0; k < width * height / 3000; ++k) {
        cv::circle(image, {rng.uniform(0, width), rng.uniform(0, height)}, rng.uniform(3, 15),
                   cv::Scalar(rng.uniform(0, 256)), cv::FILLED);
    }
    return image;
}

// The matrix maps source to destination, so the content moves by +by. A whole-pixel move with
// nearest-neighbour sampling copies grey values unaltered, which is what lets the tests demand
// exact equality. The strip uncovered by the move is filled with mirrored texture, so black pixels
// in an aligned image come from the correction and not from here.
cv::Mat Shifted(const cv::Mat& image, cv::Point by) {
    cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, by.x, 0, 1, by.y);
    cv::Mat out;
    cv::warpAffine(image, out, m, image.size(), cv::INTER_NEAREST, cv::BORDER_REFLECT);
    return out;
}

// One grey 320 x 240 camera with motion correction on and a position region in the middle.
class MotionTest : public ::testing::Test {
  protected:
    // The detector is given the address of config, which is declared before it and so is destroyed
    // after it. The clock reads the member now at each call, so a test moves time forward simply
    // by assigning to it.
    MotionTest() : config(0), detector(0, kW, kH, false) {
        detector.SetConfiguration(&config);
        detector.SetClock([this] { return now; });
        settings.motionCorrection = true;
        settings.positionOffset = 30;
        // The anchor's centre is (160, 120), the middle of the frame; the expected anchor
        // positions below are counted from there.
        config.AddRegion(0, std::make_unique<RoiRect>(QRect(100, 70, 120, 100)), kFuncPosition, 5,
                         0, 0);
    }

    // Training comes first because Prepare aligns against what was trained. The result is handed
    // on by reference, without a copy being made here.
    const cv::Mat& Align(const cv::Mat& frame, const cv::Mat& templ) {
        detector.Train(0, {templ}, cv::Mat(), settings);
        detector.Prepare(0, frame, settings);
        return detector.alignedFrame();
    }

    CameraRegionTable config;
    CameraDetector detector;
    DetectorSettings settings;
    qint64 now = 1000;
    const cv::Mat scene = Textured(kW, kH, 11);
};
}  // namespace

TEST_F(MotionTest, BothSwitchesOffLeaveTheFrameByteForByte) {
    settings.motionCorrection = false;
    const cv::Mat frame = Shifted(scene, {5, 2});
    const cv::Mat& aligned = Align(frame, scene);
    // The infinity norm is the largest difference of any pixel, so 0 means the two images are
    // identical.
    EXPECT_EQ(cv::norm(aligned, frame, cv::NORM_INF), 0);
    EXPECT_FALSE(detector.alignment(0).motionRan);
    EXPECT_FALSE(detector.alignment(0).registrationRan);
}

TEST_F(MotionTest, ShiftIsUndoneAndTheUncoveredBandIsBlack) {
    const cv::Mat frame = Shifted(scene, {5, 2});
    const cv::Mat& aligned = Align(frame, scene);
    const CameraDetector::Alignment& a = detector.alignment(0);
    ASSERT_TRUE(a.motionRan);
    ASSERT_TRUE(a.motion.found);
    // The offset is the correction, not the move: a frame moved by (5, 2) reports (-5, -2). The
    // anchor is where the centre was found in the frame, (160, 120) + (5, 2) = (165, 122).
    EXPECT_EQ(a.motion.offset, cv::Point(-5, -2));
    EXPECT_EQ(a.motion.angle, 0);
    EXPECT_EQ(a.motion.anchor, cv::Point(165, 122));
    // Aligned pixel (x, y) comes from frame pixel (x + 5, y + 2), which exists for x < 315 and y <
    // 238. The last 5 columns and 2 rows have no source and must be black.
    const cv::Rect inner(0, 0, kW - 5, kH - 2);
    EXPECT_EQ(cv::norm(aligned(inner), frame(inner + cv::Point(5, 2)), cv::NORM_INF), 0);
    EXPECT_EQ(cv::countNonZero(aligned.colRange(kW - 5, kW)), 0);
    EXPECT_EQ(cv::countNonZero(aligned.rowRange(kH - 2, kH)), 0);
}

// Different sizes and signs on the two axes would expose swapped axes or a sign error on one of
// them.
TEST_F(MotionTest, PlusSevenMinusThreeGivesMinusSevenPlusThree) {
    Align(Shifted(scene, {7, -3}), scene);
    EXPECT_EQ(detector.alignment(0).motion.offset, cv::Point(-7, 3));
}

TEST_F(MotionTest, TurnedFrameIsTurnedBack) {
    settings.rotationAngle = 5;
    // A positive angle turns counter-clockwise in OpenCV, so -3 turns the frame clockwise and the
    // search must answer +3. The extra 4 is added after the turn, so it moves the centre by
    // exactly (4, 0) and the offset is (-4, 0).
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(160, 120), -3.0, 1.0);
    m.at<double>(0, 2) += 4;
    cv::Mat frame;
    cv::warpAffine(scene, frame, m, scene.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
    const cv::Mat& aligned = Align(frame, scene);
    const CameraDetector::Alignment& a = detector.alignment(0);
    ASSERT_TRUE(a.motion.applied);
    EXPECT_NEAR(a.motion.angle, 3.0, 0.1);
    EXPECT_EQ(a.motion.offset, cv::Point(-4, 0));
    cv::Mat diff;
    // The picture has been interpolated twice, so the anchor area is compared by mean difference
    // instead of byte for byte.
    cv::absdiff(aligned(cv::Rect(100, 70, 120, 100)), scene(cv::Rect(100, 70, 120, 100)), diff);
    EXPECT_LT(cv::mean(diff)[0], 8.0);
}

TEST_F(MotionTest, ColourCameraPassesUnchanged) {
    CameraDetector colour(0, kW, kH, true);
    // Both corrections are switched on here, so it is the colour camera that keeps them from
    // running, not the settings.
    colour.SetConfiguration(&config);
    settings.angleCorrection = true;
    cv::Mat templ, frame;
    cv::cvtColor(scene, templ, cv::COLOR_GRAY2BGRA);
    cv::cvtColor(Shifted(scene, {5, 2}), frame, cv::COLOR_GRAY2BGRA);
    colour.Train(0, {templ}, cv::Mat(), settings);
    colour.Prepare(0, frame, settings);
    EXPECT_EQ(cv::norm(colour.alignedFrame(), frame, cv::NORM_INF), 0);
    EXPECT_FALSE(colour.alignment(0).motionRan);
    EXPECT_FALSE(colour.alignment(0).registrationRan);
}

// Bad input never crashes and never warps: "not found" or "not registered" and the frame as it
// came.
TEST_F(MotionTest, BadInputLeavesTheFrameUnaligned) {
    // Each case sets its own anchor, search margin and angle switch. In the moved-out case the
    // anchor spans x 0..60 and the frame moves by -60, so its content has left the picture. The
    // anchor beyond the frame reaches x 380 and y 280 in a 320 x 240 picture, and a margin of 8000
    // asks for a window far larger than the image.
    struct Case {
        const char* name;
        cv::Mat frame;
        cv::Mat templ;
        QRect anchor;
        int offset;
        bool angle;
    } cases[] = {
        {"blank frame",
         cv::Mat(kH, kW, CV_8UC1, cv::Scalar(0)),
         scene,
         {100, 70, 120, 100},
         30,
         false},
        {"saturated frame",
         cv::Mat(kH, kW, CV_8UC1, cv::Scalar(255)),
         scene,
         {100, 70, 120, 100},
         30,
         true},
        {"blank template",
         Shifted(scene, {5, 2}),
         cv::Mat(kH, kW, CV_8UC1, cv::Scalar(90)),
         {100, 70, 120, 100},
         30,
         false},
        {"anchor at the edge, moved out",
         Shifted(scene, {-60, 0}),
         scene,
         {0, 0, 60, 240},
         20,
         false},
        {"anchor beyond the frame", Shifted(scene, {5, 2}), scene, {300, 200, 80, 80}, 1, false},
        {"window larger than the frame",
         cv::Mat(kH, kW, CV_8UC1, cv::Scalar(0)),
         scene,
         {0, 0, kW, kH},
         8000,
         true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning to config in place keeps the address the detector holds valid, while the
        // previous case's anchor region is dropped.
        config = CameraRegionTable(0);
        config.AddRegion(0, std::make_unique<RoiRect>(c.anchor), kFuncPosition, 5, 0, 0);
        settings.positionOffset = c.offset;
        settings.rotationAngle = c.angle ? 5 : 0;
        settings.angleCorrection = true;
        const cv::Mat frame = c.frame.clone();
        const cv::Mat& aligned = Align(frame, c.templ);
        const CameraDetector::Alignment& a = detector.alignment(0);
        // Registration is attempted in each case, whatever the motion search made of the frame.
        EXPECT_TRUE(a.registrationRan);
        if (a.motion.applied) {
            // Texture may still match somewhere: never beyond the search margin.
            EXPECT_LE(std::abs(a.motion.offset.x), c.offset);
            EXPECT_LE(std::abs(a.motion.offset.y), c.offset);
            continue;
        }
        EXPECT_FALSE(a.registration.applied);
        EXPECT_EQ(cv::norm(aligned, frame, cv::NORM_INF), 0);
    }
}

TEST_F(MotionTest, AnchorNotFoundIsLoggedOncePerMinute) {
    WarningCollector warnings;
    const cv::Mat blank(kH, kW, CV_8UC1, cv::Scalar(0));
    detector.Train(0, {scene}, cv::Mat(), settings);
    // The first call at 1000 logs, and 2000 and 59000 fall within the same minute. 61001 is 60001
    // ms after the first message and logs again; 62000 is quiet, which makes two. The search
    // itself still runs on each call.
    for (qint64 t : {1000, 2000, 59000, 61001, 62000}) {
        now = t;
        detector.Prepare(0, blank, settings);
        EXPECT_TRUE(detector.alignment(0).motionRan);
        EXPECT_FALSE(detector.alignment(0).motion.found);
    }
    EXPECT_EQ(warnings.Count(QStringLiteral("anchor not found")), 2) << warnings.Joined();
}

TEST(Registration, RecoversAKnownHomographyWithinTwoPixels) {
    const cv::Mat reference = Textured(1024, 768, 21);
    // Frame point p shows reference point H p.
    const cv::Matx33d truth(0.995, 0.03, -12, -0.025, 1.01, 9, 1.5e-5, -1e-5, 1);
    cv::Mat frame;
    // With WARP_INVERSE_MAP the matrix is read from destination to source, so truth is directly
    // the frame-to-reference matrix that Estimate should return.
    cv::warpPerspective(reference, frame, cv::Mat(truth), reference.size(),
                        cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REFLECT);
    RegistrationModel model;
    model.Train(reference, cv::Mat(), 100);
    ASSERT_TRUE(model.ready());
    // 1024 x 768 is 786432 pixels, so the scale is sqrt(500000 / 786432), about 0.797: the model
    // works on roughly half a million pixels.
    EXPECT_NEAR(model.scale(), std::sqrt(500000.0 / (1024 * 768)), 1e-12);
    cv::Mat h;
    ASSERT_TRUE(model.Estimate(frame, h));
    const cv::Matx33d found(h);
    // Matrix entries differ widely in size, so the matrices are compared by where they send the
    // four corners, after dividing by the third coordinate.
    for (cv::Point2d p : {cv::Point2d(0, 0), {1024, 0}, {1024, 768}, {0, 768}}) {
        const cv::Vec3d a = truth * cv::Vec3d(p.x, p.y, 1);
        const cv::Vec3d b = found * cv::Vec3d(p.x, p.y, 1);
        EXPECT_LT(
            cv::norm(cv::Point2d(a[0] / a[2], a[1] / a[2]) - cv::Point2d(b[0] / b[2], b[1] / b[2])),
            2.0)
            << p;
    }
    cv::Mat corrected;
    RegistrationOutcome outcome;
    ASSERT_TRUE(model.Register(frame, corrected, outcome));
    EXPECT_TRUE(outcome.applied);
    EXPECT_FALSE(outcome.shiftOnly);
    EXPECT_GT(outcome.match, outcome.still + 0.01);
    cv::Mat diff;
    // Leaves out 100 pixels on each side, where the frame was filled with mirrored texture and
    // cannot match the reference.
    const cv::Rect inner(100, 100, 824, 568);
    cv::absdiff(corrected(inner), reference(inner), diff);
    EXPECT_LT(cv::mean(diff)[0], 6.0);
}

TEST(Registration, FewMatchesOrAnotherSizeAreNotRegistered) {
    const cv::Mat reference = Textured(400, 300, 5);
    RegistrationModel model;
    model.Train(reference, cv::Mat(), 50);
    cv::Mat corrected;
    RegistrationOutcome outcome;
    EXPECT_FALSE(model.Register(cv::Mat(300, 400, CV_8UC1, cv::Scalar(0)), corrected, outcome));
    EXPECT_FALSE(model.Register(cv::Mat(300, 400, CV_8UC1, cv::Scalar(255)), corrected, outcome));
    EXPECT_FALSE(model.Register(Textured(300, 200, 5), corrected, outcome));
    // A failed Register leaves the output image empty, so a caller has to go on with its own
    // frame.
    EXPECT_TRUE(corrected.empty());
    EXPECT_FALSE(outcome.registered);
    // A masked-out reference has no features: nothing registers.
    model.Train(reference, cv::Mat(300, 400, CV_8UC1, cv::Scalar(0)), 50);
    EXPECT_EQ(model.referenceFeatures(), 0);
    EXPECT_FALSE(model.Register(reference, corrected, outcome));
}

TEST(Registration, ImplausibleHomographiesAreRejected) {
    // For this size the centre is (200, 150), and the margin passed below is 50.
    const cv::Size size(400, 300);
    // The mirror sends x to 400 - x and the collapsed case shrinks the frame to 40 x 30, yet both
    // keep the centre at (200, 150), so a check of the centre alone would let them pass. A move of
    // 51 is one pixel over the margin. In the behind-the-camera case the divisor 1 - 0.004x
    // reaches zero at x = 250 and is -0.6 at the right edge.
    struct Case {
        const char* name;
        cv::Matx33d h;
        bool plausible;
    } cases[] = {
        {"identity", cv::Matx33d::eye(), true},
        {"small move", {1, 0, 20, 0, 1, -15, 0, 0, 1}, true},
        {"mirror folds", {-1, 0, 400, 0, 1, 0, 0, 0, 1}, false},
        {"centre beyond the margin", {1, 0, 51, 0, 1, 0, 0, 0, 1}, false},
        {"behind the camera", {1, 0, 0, 0, 1, 0, -0.004, 0, 1}, false},
        {"collapsed", {0.1, 0, 180, 0, 0.1, 135, 0, 0, 1}, false},
        {"not finite", {1, 0, std::nan(""), 0, 1, 0, 0, 0, 1}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RegistrationModel::Plausible(cv::Mat(c.h), size, 50), c.plausible) << c.name;
    }
}

TEST(MotionAligner, ShiftRotateEqualsThePaddedRecipe) {
    const cv::Mat frame = Textured(200, 120, 8);
    const cv::Point offset(-9, 4);
    const cv::Point centre(90, 70);
    const double angle = 3.5;
    cv::Mat fast;
    ShiftRotateFrame(frame, offset, angle, centre, fast);
    // The recipe step by step: pad, shift, turn about the padded centre, cut.
    const int c = static_cast<int>(1.414 * 200);
    // c is 282, so left is 41 and top is 81. The square is wider than the frame's diagonal of
    // about 233, which leaves room for the turned corners.
    const int left = (c - 200) / 2, top = (c - 120) / 2;
    cv::Mat padded;
    cv::copyMakeBorder(frame, padded, top, c - 120 - top, left, c - 200 - left, cv::BORDER_CONSTANT,
                       0);
    cv::Mat shifted;
    ShiftFrame(padded, offset, shifted);
    cv::Mat turned;
    cv::warpAffine(shifted, turned,
                   cv::getRotationMatrix2D(cv::Point2f(left + centre.x, top + centre.y), angle, 1),
                   shifted.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, 0);
    const cv::Mat slow = turned(cv::Rect(left, top, 200, 120));
    // Same geometry; warpAffine's 1/32-pixel fixed point rounds a little differently per canvas.
    EXPECT_LE(cv::norm(fast, slow, cv::NORM_INF), 8.0);
    // Single pixels may differ by up to 8, but the average difference has to stay below 0.3 grey
    // levels.
    EXPECT_LT(cv::norm(fast, slow, cv::NORM_L1) / double(fast.total()), 0.3);
}
