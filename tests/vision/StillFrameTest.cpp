/*
 * Tests that frame alignment leaves a still picture alone and undoes a real move. Drawn boards get
 * their own noise per capture, a detector is trained on one capture and judges another, and the
 * tests compare the verdict, the boxes, the aligned frame and the reported alignment. The
 * fixture's region table, settings and clock are shared by the detectors it makes, so a test sets
 * them before it trains or judges. The last two tests use the registration model directly, without
 * a detector.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "BoardPicture.h"
#include "roi/CameraRegionTable.h"
#include "roi/RoiRect.h"
#include "support/WarningCollector.h"
#include "vision/CameraDetector.h"
#include "vision/MotionAligner.h"

namespace {
constexpr int kSide = 640;

cv::Mat Textured(int seed) {
    cv::RNG rng(static_cast<uint64>(seed));
    cv::Mat noise(kSide, kSide, CV_8UC1);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
    cv::Mat image;
    // Blurring turns single-pixel noise into patches several pixels wide, structure that survives
    // the separate noise of two captures. The stretch to 30..220 then leaves room at both ends
    // before added noise would clip.
    cv::GaussianBlur(noise, image, cv::Size(0, 0), 2.5);
    cv::normalize(image, image, 30, 220, cv::NORM_MINMAX);
    return image;
}

// Holds its own copies, because the detector that produced the result may be gone when a test
// looks at it.
struct Judged {
    int verdict = -1;
    std::vector<int> values;
    std::vector<std::vector<int>> boxes;
    cv::Mat aligned;
    CameraDetector::Alignment alignment;
};

// One grey camera judging a whole-image defect region (one template, "Sensitivity" 25, filter
// size 1 so that a one-pixel band along an edge stays a blob, alarm area 20), with the central
// anchor of a detection without a position region.
class StillFrame : public ::testing::Test {
  protected:
    StillFrame() : config(0) {
        // This region has index 0 in every test; the position regions that some tests add come
        // after it.
        config.AddRegion(0, std::make_unique<RoiRect>(QRect(0, 0, kSide, kSide)), kFuncDefect, 1,
                         25, 20);
        settings.displayAllParameters = true;
        settings.amplify = 0;
    }

    std::unique_ptr<CameraDetector> Trained(const cv::Mat& templ, const DetectorSettings& s) {
        auto detector = std::make_unique<CameraDetector>(0, kSide, kSide, false);
        detector->SetConfiguration(&config);
        // The clock reads the fixture's member at each call, so a test moves time for a living
        // detector by assigning `now`. The detector therefore must not be used after the fixture
        // is gone.
        detector->SetClock([this] { return now; });
        detector->Train(0, {templ}, cv::Mat(), s);
        return detector;
    }

    Judged Judge(CameraDetector& detector, const cv::Mat& frame, const DetectorSettings& s) {
        // Prepare takes in the frame and Evaluate judges it, so the two belong together in this
        // order for each frame.
        detector.Prepare(0, frame, s);
        const DetectionResult& r = detector.Evaluate(0, {}, s);
        Judged j;
        j.verdict = r.verdict;
        for (int i = 0; i < config.roiCount[0]; ++i) {
            const RegionOutcome& o = r.regions[static_cast<size_t>(i)];
            j.values.push_back(o.value);
            for (int b = 0; b < o.blobCount; ++b) {
                const BlobBox& box = o.boxes[static_cast<size_t>(b)];
                // The region index leads each row, so comparing two box lists also notices a blob
                // that changed its region.
                j.boxes.push_back({i, box.x1, box.y1, box.x2, box.y2});
            }
        }
        // A plain Mat copy would share its pixels with the detector, hence the clone.
        j.aligned = detector.alignedFrame().clone();
        j.alignment = detector.alignment(0);
        return j;
    }

    Judged Judge(const cv::Mat& templ, const cv::Mat& frame, const DetectorSettings& s) {
        // The temporary detector lives until the end of this statement, long enough for the other
        // overload to copy everything out.
        return Judge(*Trained(templ, s), frame, s);
    }

    CameraRegionTable config;
    DetectorSettings settings;
    qint64 now = 1000;
};
}  // namespace

// Frame and template are two captures of the same still picture (own noise each): whatever
// alignment is switched on, the frame is judged exactly as with alignment off.
TEST_F(StillFrame, CorrectionOnJudgesAsCorrectionOff) {
    const cv::Mat board = BoardPicture({kSide, kSide}, 24, false, 3);
    const cv::Mat regular = BoardPicture({kSide, kSide}, 24, true, 0);
    cv::Mat bridged = board.clone();
    // A bright patch of 14 x 9 pixels that only the frame shows. It must still be found as a
    // defect with alignment on, so verdict 0 is expected for these cases.
    cv::rectangle(bridged, cv::Rect(300, 290, 14, 9), cv::Scalar(200), cv::FILLED);
    struct Case {
        const char* name;
        cv::Mat picture;  // as the frame shows it; the template shows `board` unless regular
        cv::Mat templ;
        bool motion;
        int angle;
        bool registration;
        int offset;
        int verdict;
    } cases[] = {
        {"board, shift search", board, board, true, 0, false, 20, 1},
        {"board, turn search", board, board, true, 5, false, 20, 1},
        {"board, angle correction", board, board, false, 0, true, 20, 1},
        {"board, both corrections", board, board, true, 5, true, 20, 1},
        {"board, offset 60", board, board, true, 0, false, 60, 1},
        {"regular board, offset 30", regular, regular, true, 0, false, 30, 1},
        {"regular board, turn search", regular, regular, true, 5, true, 30, 1},
        {"bridged tracks", bridged, board, true, 0, true, 20, 0},
        {"bridged tracks, turn search", bridged, board, true, 5, false, 20, 0},
        {"textured", Textured(8), Textured(8), true, 5, true, 20, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int capture : {1, 2}) {
            SCOPED_TRACE(capture);
            // Template and frame never share a seed (101 and 201, then 102 and 202), so they
            // differ in noise even where the drawn picture is the same.
            const cv::Mat templ = Captured(c.templ, 4, 100 + capture);
            const cv::Mat frame = Captured(c.picture, 4, 200 + capture);
            DetectorSettings off = settings;
            off.positionOffset = c.offset;
            const Judged plain = Judge(templ, frame, off);
            // The uncorrected run is checked against a fixed verdict first. Otherwise two equally
            // wrong results would pass the comparisons below.
            ASSERT_EQ(plain.verdict, c.verdict);
            DetectorSettings on = off;
            on.motionCorrection = c.motion;
            on.rotationAngle = c.angle;
            on.angleCorrection = c.registration;
            const Judged corrected = Judge(templ, frame, on);
            const CameraDetector::Alignment& a = corrected.alignment;
            // The searches must really have run. Only then does an unmoved frame show a decision
            // to leave it alone and not a step that was skipped.
            EXPECT_EQ(a.motionRan, c.motion);
            EXPECT_EQ(a.registrationRan, c.registration);
            EXPECT_FALSE(a.motion.applied) << a.motion.best.offset << " " << a.motion.best.angle;
            EXPECT_FALSE(a.registration.applied);
            // Not a single grey value may change: even a tiny warp would resample the picture and
            // could alter the measured areas.
            EXPECT_EQ(cv::norm(corrected.aligned, frame, cv::NORM_INF), 0);
            EXPECT_EQ(corrected.verdict, plain.verdict);
            EXPECT_EQ(corrected.values, plain.values);
            EXPECT_EQ(corrected.boxes, plain.boxes);
        }
    }
}

// A board that repeats every 24 pixels within a 30-pixel search margin: the anchor matches at
// two places alike. That is said (once a minute) and the frame is not moved, also when it did
// move by one pitch.
TEST_F(StillFrame, AmbiguousAnchorIsReportedAndTheFrameNotMoved) {
    WarningCollector warnings;
    const cv::Mat regular = BoardPicture({kSide, kSide}, 24, true, 0);
    config.AddRegion(0, std::make_unique<RoiRect>(QRect(200, 200, 240, 240)), kFuncPosition, 5, 0,
                     0);
    settings.motionCorrection = true;
    settings.positionOffset = 30;
    // One detector judges all five steps, since a limit of one warning per minute can only show
    // across frames.
    const std::unique_ptr<CameraDetector> detector = Trained(Captured(regular, 4, 1), settings);
    struct Step {
        qint64 at;
        cv::Point moved;
    } steps[] = {
        {1000, {0, 0}}, {2000, {0, 24}}, {30000, {0, 0}}, {61001, {0, -24}}, {62000, {0, 0}}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at);
        now = step.at;
        cv::Mat frame;
        // The matrix maps template positions to frame positions, so a positive move shifts the
        // picture right or down. Nearest-neighbour sampling keeps the grey values unchanged for
        // whole pixels.
        cv::warpAffine(Captured(regular, 4, static_cast<int>(step.at)), frame,
                       cv::Matx23d(1, 0, step.moved.x, 0, 1, step.moved.y), regular.size(),
                       cv::INTER_NEAREST, cv::BORDER_REFLECT);
        const Judged j = Judge(*detector, frame, settings);
        const MotionOutcome& m = j.alignment.motion;
        ASSERT_TRUE(m.found);
        EXPECT_TRUE(m.ambiguous);
        EXPECT_FALSE(m.applied);
        // The rival has to match almost as well as the best place and lie at least 2 pixels away
        // on one axis. A direct neighbour on the slope of the same peak would not prove a second
        // place.
        EXPECT_GE(m.rival.match, m.best.match - 0.02);
        EXPECT_GE(std::max(std::abs(m.rival.offset.x - m.best.offset.x),
                           std::abs(m.rival.offset.y - m.best.offset.y)),
                  2);
        EXPECT_EQ(m.offset, cv::Point(0, 0));
        EXPECT_EQ(cv::norm(j.aligned, frame, cv::NORM_INF), 0);
    }
    EXPECT_EQ(warnings.Count(QStringLiteral("anchor ambiguous")), 2) << warnings.Joined();
    EXPECT_EQ(warnings.Count(QStringLiteral("anchor not found")), 0);
}

// The same board with its irregular parts: moves up to the search margin come back exactly,
// turns within a tenth of a degree.
TEST_F(StillFrame, MovedBoardComesBackExactly) {
    const cv::Mat board = BoardPicture({kSide, kSide}, 24, false, 3);
    config.AddRegion(0, std::make_unique<RoiRect>(QRect(180, 180, 280, 280)), kFuncPosition, 5, 0,
                     0);
    settings.motionCorrection = true;
    // Equal to the largest move in the table, so the cases with 24 test the very edge of the
    // search range.
    settings.positionOffset = 24;
    const cv::Mat templ = Captured(board, 4, 1);
    // The centre of the position region, 180 + 280 / 2 on both axes. Turning about another point
    // would add a shift of its own, and the expected offsets would no longer be the plain moves.
    const cv::Point centre(320, 320);
    struct Case {
        cv::Point moved;
        double angle;
    } cases[] = {{{1, 0}, 0},  {{0, -1}, 0},     {{24, -24}, 0},  {{-24, 17}, 0},
                 {{12, 5}, 0}, {{-3, 2}, 4.7},   {{10, -24}, -5}, {{0, 0}, 2.3},
                 {{24, 0}, 5}, {{-7, -9}, -1.4}, {{2, 21}, -3.2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.moved << " " << c.angle);
        // The turn search is enabled only for turned cases; 5 degrees just covers the largest
        // turns, 5 and -5.
        settings.rotationAngle = c.angle != 0 ? 5 : 0;
        // The frame shows the board turned by -angle about the anchor centre, then moved.
        cv::Mat t = cv::getRotationMatrix2D(cv::Point2f(centre), -c.angle, 1);
        // Adding to the translation column applies the move after the turn, so it is not itself
        // rotated.
        t.at<double>(0, 2) += c.moved.x;
        t.at<double>(1, 2) += c.moved.y;
        cv::Mat frame;
        cv::warpAffine(Captured(board, 4, 7), frame, t, board.size(), cv::INTER_LINEAR,
                       cv::BORDER_REFLECT);
        const Judged j = Judge(templ, frame, settings);
        const MotionOutcome& m = j.alignment.motion;
        EXPECT_TRUE(m.applied) << m.best.offset << " " << m.best.match << " " << m.still.match
                               << " " << m.score;
        if (!m.applied) {
            continue;
        }
        EXPECT_FALSE(m.ambiguous);
        // The outcome holds the correction, not the movement: a board moved by (24, -24) reports
        // (-24, 24). The angle likewise is the one that turns the frame back.
        EXPECT_EQ(m.offset, -c.moved)
            << m.best.angle << " " << m.best.match << " rival " << m.rival.offset << " "
            << m.rival.match << " still " << m.still.match << " score " << m.score;
        EXPECT_NEAR(m.angle, c.angle, 0.1);
        if (c.angle == 0) {
            // Whole pixels: the frame comes back exactly, and only the uncovered band is new.
            const cv::Rect inner =
                cv::Rect(-c.moved.x, -c.moved.y, kSide, kSide) & cv::Rect(0, 0, kSide, kSide);
            // Pixel p of the aligned frame comes from p + moved in the frame, and `inner` keeps
            // those p whose source exists. For (24, -24) that is x 0..615 and y 24..639, read from
            // x 24..639 and y 0..615.
            EXPECT_EQ(cv::norm(j.aligned(inner), frame(inner + c.moved), cv::NORM_INF), 0);
        }
    }
}

// Angle correction of a still frame keeps it as it came; of a whole-pixel move, shifts it back
// exactly instead of warping.
TEST(RegistrationCheck, StillFrameStaysAndWholePixelMovesAreExact) {
    const cv::Mat board = BoardPicture({kSide, kSide}, 24, false, 5);
    const cv::Mat templ = Captured(board, 4, 1);
    RegistrationModel model;
    model.Train(templ, cv::Mat(), 40);
    struct Case {
        cv::Point moved;
        bool applied;
    } cases[] = {{{0, 0}, false}, {{6, -4}, true}, {{-13, 9}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moved);
        cv::Mat frame;
        cv::warpAffine(Captured(board, 4, 9), frame, cv::Matx23d(1, 0, c.moved.x, 0, 1, c.moved.y),
                       board.size(), cv::INTER_NEAREST, cv::BORDER_REFLECT);
        cv::Mat corrected;
        RegistrationOutcome out;
        // Registration also succeeds on the still frame; it finds a shift of (0, 0) and reports it
        // as not applied. The comparison below then demands the frame itself.
        ASSERT_TRUE(model.Register(frame, corrected, out));
        EXPECT_TRUE(out.shiftOnly);
        EXPECT_EQ(out.shift, -c.moved);
        EXPECT_EQ(out.applied, c.applied);
        const cv::Rect inner =
            cv::Rect(-c.moved.x, -c.moved.y, kSide, kSide) & cv::Rect(0, 0, kSide, kSide);
        EXPECT_EQ(cv::norm(corrected(inner), frame(inner + c.moved), cv::NORM_INF), 0);
    }
}

TEST(RegistrationCheck, WholePixelShiftsAreTold) {
    const cv::Size size(400, 300);
    // Small deviations from whole pixels are rounded: 0.6 becomes 1, being 0.4 off, while 2.5 is
    // too far from either neighbour. The size matters because the shift has to hold over the whole
    // picture: the perspective term of 1e-5 looks tiny, but at x = 400 it divides by 1.004 and
    // moves the point by about 1.6 pixels.
    struct Case {
        const char* name;
        cv::Matx33d h;
        bool shift;
        cv::Point by;
    } cases[] = {
        {"identity", cv::Matx33d::eye(), true, {0, 0}},
        {"a tenth of a pixel", {1, 0, 0.1, 0, 1, -0.1, 0, 0, 1}, true, {0, 0}},
        {"whole pixels", {1, 0, 7, 0, 1, -3, 0, 0, 1}, true, {7, -3}},
        {"0.6 pixel", {1, 0, 0.6, 0, 1, 0, 0, 0, 1}, true, {1, 0}},
        {"half a pixel", {1, 0, 2.5, 0, 1, 0, 0, 0, 1}, false, {}},
        {"a turn", {0.9998, -0.0175, 3, 0.0175, 0.9998, 1, 0, 0, 1}, false, {}},
        {"perspective", {1, 0, 0, 0, 1, 0, 1e-5, 0, 1}, false, {}},
    };
    for (const Case& c : cases) {
        // A start value that no case expects, so a shift that is reported but never written fails
        // the comparison. For matrices that are no shift, the output is left unchecked.
        cv::Point by(99, 99);
        EXPECT_EQ(RegistrationModel::WholePixelShift(cv::Mat(c.h), size, &by), c.shift) << c.name;
        if (c.shift) {
            EXPECT_EQ(by, c.by) << c.name;
        }
    }
}
