/*
 * Checks the search that finds an anchor in a frame, first as PositionModel alone and then inside
 * MotionAligner, which turns the result into a corrected image. The core is a second, slow search
 * in the plain namespace: it halves the image level by level, computes gradient directions, scores
 * each placement at the coarsest level and refines the best one downwards. Both searches run on
 * the same built model, so their comparison covers searching and not model building. The remaining
 * tests pin the pyramid depth, the edge thresholds and the mask, and measure accuracy on frames
 * with a known shift, turn, noise and brightness change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "vision/MotionAligner.h"
#include "vision/PositionModel.h"

namespace {
// A picture with blobs and edges at every scale, like a mould face.
cv::Mat Textured(int width, int height, int seed) {
    cv::RNG rng(static_cast<uint64>(seed));
    cv::Mat noise(height, width, CV_8UC1);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
    cv::Mat image;
    cv::GaussianBlur(noise, image, cv::Size(0, 0), 3);
    cv::normalize(image, image, 30, 220, cv::NORM_MINMAX);
    for (int k = 0; k < width * height / 4000; ++k) {
        cv::circle(image, {rng.uniform(0, width), rng.uniform(0, height)}, rng.uniform(4, 20),
                   cv::Scalar(rng.uniform(0, 256)), cv::FILLED);
        // A rectangle may reach past the picture; OpenCV clips the drawing at the border.
        cv::rectangle(image,
                      cv::Rect(rng.uniform(0, width), rng.uniform(0, height), rng.uniform(5, 30),
                               rng.uniform(5, 30)),
                      cv::Scalar(rng.uniform(0, 256)), cv::FILLED);
    }
    return image;
}

// The frame of a part turned back by `angle` (so the search finds +angle) about `centre` and
// moved by `shift`.
cv::Mat Moved(const cv::Mat& image, cv::Point shift, double angle, cv::Point centre) {
    // OpenCV counts positive angles counter-clockwise, while Score turns model points clockwise on
    // screen because y points down. The minus sign makes the two agree. The shift is added after
    // the turn, so the centre lands exactly on centre + shift.
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(float(centre.x), float(centre.y)), -angle, 1);
    m.at<double>(0, 2) += shift.x;
    m.at<double>(1, 2) += shift.y;
    cv::Mat out;
    cv::warpAffine(image, out, m, image.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
    return out;
}

// The search written down as plainly as possible: every direction, every rounding, every score
// from scratch, in double precision. The optimised search must agree with it.
namespace plain {
// One unit gradient per pixel, stored row by row at y * w + x. A pair of zeros stands for a pixel
// without a direction.
struct Dirs {
    int w = 0, h = 0;
    std::vector<float> x, y;
};

// Inner pixels use the 3 x 3 Sobel sums. On a border row just the horizontal part is taken, from
// that row and its inner neighbour, and on a border column just the vertical part. Corners stay
// zero, as does the whole of an image less than 3 pixels wide or high.
Dirs Directions(const cv::Mat& img) {
    Dirs d;
    d.w = img.cols;
    d.h = img.rows;
    d.x.assign(size_t(d.w) * d.h, 0.f);
    d.y.assign(size_t(d.w) * d.h, 0.f);
    auto I = [&](int x, int y) { return int(img.at<uchar>(y, x)); };
    for (int y = 0; y < d.h; ++y) {
        for (int x = 0; x < d.w; ++x) {
            int gx = 0, gy = 0;
            const bool edgeRow = y == 0 || y == d.h - 1;
            const bool edgeCol = x == 0 || x == d.w - 1;
            if (d.w < 3 || d.h < 3 || (edgeRow && edgeCol)) {
                continue;
            } else if (edgeRow) {
                // n is the row next to the border on the inside: row 1 at the top, h - 2 at the
                // bottom.
                const int n = y == 0 ? 1 : d.h - 2;
                gx = I(x + 1, y) - I(x - 1, y) + I(x + 1, n) - I(x - 1, n);
            } else if (edgeCol) {
                const int n = x == 0 ? 1 : d.w - 2;
                gy = I(x, y + 1) - I(x, y - 1) + I(n, y + 1) - I(n, y - 1);
            } else {
                gx = I(x + 1, y - 1) + 2 * I(x + 1, y) + I(x + 1, y + 1) - I(x - 1, y - 1) -
                     2 * I(x - 1, y) - I(x - 1, y + 1);
                gy = I(x - 1, y + 1) + 2 * I(x, y + 1) + I(x + 1, y + 1) - I(x - 1, y - 1) -
                     2 * I(x, y - 1) - I(x + 1, y - 1);
            }
            const float fx = float(gx), fy = float(gy);
            const float m = std::sqrt(fx * fx + fy * fy);
            // Guards the division, and a flat pixel keeps (0, 0) and so adds nothing to a score.
            // Otherwise only the direction is kept: (3, 4) has length 5 and becomes (0.6, 0.8),
            // however strong the edge is.
            if (m > 0) {
                d.x[size_t(y) * d.w + x] = fx / m;
                d.y[size_t(y) * d.w + x] = fy / m;
            }
        }
    }
    return d;
}

// Halves the image by averaging blocks of 2 x 2. An odd last row or column is dropped, so 5
// columns become 2.
cv::Mat Reduce(const cv::Mat& s) {
    cv::Mat d(s.rows / 2, s.cols / 2, CV_8UC1);
    for (int y = 0; y < d.rows; ++y) {
        for (int x = 0; x < d.cols; ++x) {
            const int sum = s.at<uchar>(2 * y, 2 * x) + s.at<uchar>(2 * y, 2 * x + 1) +
                            s.at<uchar>(2 * y + 1, 2 * x) + s.at<uchar>(2 * y + 1, 2 * x + 1);
            // Integer division drops the fraction: a sum of 43 gives 10, not 11. Another rounding
            // would change the gradients of the coarser levels and with them the scores being
            // compared.
            d.at<uchar>(y, x) = uchar(sum / 4);
        }
    }
    return d;
}

// The model points are turned by the angle and placed around (cx, cy); the score is the mean dot
// product of model and image directions. Each product lies between -1 and 1, so 1 means that all
// directions agree. A level without points scores 0.
double Score(const PositionModel::Level& m, double angle, const Dirs& d, int cx, int cy) {
    const double r = angle * CV_PI / 180.0, c = std::cos(r), s = std::sin(r);
    double sum = 0;
    for (int i = 0; i < m.size(); ++i) {
        const double x = m.x[i], y = m.y[i], gx = m.gx[i], gy = m.gy[i];
        const int px = cx + int(std::lround(x * c - y * s));
        const int py = cy + int(std::lround(x * s + y * c));
        // Points outside the image are skipped but still counted in the divisor, so a placement
        // hanging over the edge loses score for them.
        if (px < 0 || py < 0 || px >= d.w || py >= d.h) {
            continue;
        }
        const float mx = float(gx * c - gy * s), my = float(gx * s + gy * c);
        sum += double(mx) * d.x[size_t(py) * d.w + px] + double(my) * d.y[size_t(py) * d.w + px];
    }
    return m.size() ? sum / m.size() : 0.0;
}

// The starting score of -2 lies below the lowest possible mean of -1, so the first placement tried
// always replaces it.
struct Result {
    cv::Point at;
    double angle = 0, score = -2;
};

Result Search(const PositionModel& model, const cv::Mat& image) {
    const int L = model.levels();
    // pyr[0] is the full image and pyr[L - 1] the smallest, matching the numbering of the model's
    // levels.
    std::vector<cv::Mat> pyr{image};
    for (int l = 1; l < L; ++l) {
        pyr.push_back(Reduce(pyr.back()));
    }
    const bool turns = model.kind() == PositionModel::kRotation;
    Result best;
    const PositionModel::Level& top = model.level(L - 1);
    const Dirs d = Directions(pyr[L - 1]);
    // Angles in whole tenths of a degree, as the steps are.
    const int step = 1 << (L - 1);
    // With a range of 5 and 4 levels, t runs -50, -42 and so on up to 46, since 54 is past the
    // end: 13 angles, none of them 0. The finer levels have to close that gap. A model without
    // turns makes a single pass at angle 0.
    for (int k = 0;; ++k) {
        const int t = turns ? -10 * model.angleRange() + k * step : 0;
        if (turns ? t > 10 * model.angleRange() : k > 0) {
            break;
        }
        const double theta = t / 10.0;
        // The centre keeps half the template's size away from each border, so the coarse search
        // tries placements that lie inside the image.
        for (int y = top.height / 2; y <= d.h - top.height / 2; ++y) {
            for (int x = top.width / 2; x <= d.w - top.width / 2; ++x) {
                const double s = Score(top, theta, d, x, y);
                // The strict comparison keeps the first of equal scores, in the order angle, row,
                // column. Changing the loop order could change which position wins a tie.
                if (s > best.score) {
                    best = {cv::Point(x, y), theta, s};
                }
            }
        }
    }
    for (int l = L - 2; l >= 0; --l) {
        const Dirs dl = Directions(pyr[size_t(l)]);
        const Result prev = best;
        // Scores from different levels are not comparable, so the best is chosen afresh at each
        // one; prev keeps the coarser result as the starting point.
        best.score = -2;
        // The nine angles span twice the coarser step on either side. At level 2, up is 8 and st
        // is 4, so they run from -1.6 to +1.6 degrees around the previous angle in steps of 0.4.
        const int up = 1 << (l + 1), st = 1 << l;
        for (int k = 0; k < (turns ? 9 : 1); ++k) {
            // Rounding back to whole tenths keeps floating-point error from building up over the
            // levels.
            const double theta =
                turns ? (std::lround(prev.angle * 10) - 2 * up + k * st) / 10.0 : 0.0;
            // One pixel above is two pixels here, so the position is doubled and then searched 2
            // pixels each way, 25 places in all.
            for (int y = 2 * prev.at.y - 2; y <= 2 * prev.at.y + 2; ++y) {
                for (int x = 2 * prev.at.x - 2; x <= 2 * prev.at.x + 2; ++x) {
                    const double s = Score(model.level(l), theta, dl, x, y);
                    if (s > best.score) {
                        best = {cv::Point(x, y), theta, s};
                    }
                }
            }
        }
    }
    return best;
}
}  // namespace plain
}  // namespace

// The shorter side decides: 30 x 200 gets 2 levels although 200 x 200 gets 4, and with 29 pixels
// just the full-size level is left.
TEST(PositionModel, LevelsFollowTheAnchorSize) {
    EXPECT_EQ(PositionModel::LevelCount(100, 120), 3);
    EXPECT_EQ(PositionModel::LevelCount(29, 29), 1);
    EXPECT_EQ(PositionModel::LevelCount(30, 200), 2);
    EXPECT_EQ(PositionModel::LevelCount(200, 200), 4);
    // "Angle" 5 with 4 levels: the top level tries angles 0.8 degrees apart.
    EXPECT_DOUBLE_EQ(PositionModel::StepAt(3), 0.8);
}

TEST(PositionModel, ModelPointsAreUnitDirectionsInsideTheMask) {
    const cv::Mat anchor = Textured(100, 80, 3);
    cv::Mat mask(anchor.size(), CV_8UC1, cv::Scalar(0));
    mask(cv::Rect(0, 0, 50, 80)).setTo(255);
    PositionModel model;
    model.Build(anchor, 0, {50, 40}, mask, 7);
    ASSERT_TRUE(model.ready());
    EXPECT_EQ(model.kind(), PositionModel::kTranslation);
    EXPECT_EQ(model.leastMatch(), 7);
    for (int l = 0; l < model.levels(); ++l) {
        const PositionModel::Level& lv = model.level(l);
        ASSERT_GT(lv.size(), 0) << "level " << l;
        for (int i = 0; i < lv.size(); ++i) {
            // Point coordinates are relative to the centre, so half the width is added to get a
            // column. The mask ends at column 50, which shrinks to 25 and 12 on the next levels;
            // the extra 1 allows for edges on the mask's border.
            EXPECT_LT(lv.x[i] + lv.width / 2, (50 >> l) + 1) << "outside the mask";
            // Unit directions, or none where the gradient vanishes (a corner of the border).
            const double norm = std::hypot(lv.gx[i], lv.gy[i]);
            EXPECT_TRUE(std::abs(norm - 1) < 1e-5 || norm == 0) << norm;
        }
    }
    EXPECT_EQ(model.level(0).cannyHigh, 200);
    EXPECT_EQ(model.level(1).cannyHigh, 130);  // 60 + 140 / 2
    EXPECT_EQ(model.level(2).cannyHigh, 50);   // top level
}

// Too few edges at a lower level: the thresholds fall by 0.8 until enough edges appear.
TEST(PositionModel, FaintAnchorLowersTheCannyThresholds) {
    // The disc is only 25 grey levels brighter than its surroundings, too faint for the usual
    // upper threshold of 200.
    cv::Mat anchor(100, 100, CV_8UC1, cv::Scalar(100));
    cv::circle(anchor, {50, 50}, 25, cv::Scalar(125), cv::FILLED);
    PositionModel model;
    model.Build(anchor, 0, {50, 50}, cv::Mat(), 5);
    ASSERT_TRUE(model.ready());
    const double f = model.level(0).cannyHigh;
    EXPECT_LT(f, 200);
    // The bound is 8: a threshold of 10 may still be cut once more by 0.8.
    EXPECT_GT(f, 10 * 0.8 - 1e-9);
    // f is 200 * 0.8^k
    const double k = std::log(f / 200) / std::log(0.8);
    // Recovers the number of cuts, which has to be whole. A threshold of 128, for example, is 200
    // * 0.64 and gives k = 2.
    EXPECT_NEAR(k, std::round(k), 1e-6);
    EXPECT_GT(model.level(0).size(), 30);
}

TEST(PositionModel, IdenticalFrameIsFoundInPlaceWithScoreNearOne) {
    const cv::Mat image = Textured(320, 240, 5);
    PositionModel model;
    model.Build(image(cv::Rect(100, 70, 120, 100)), 5, {160, 120}, cv::Mat(), 5);
    const PositionModel::Match m = model.Search(image(cv::Rect(60, 30, 200, 180)));
    ASSERT_TRUE(m.found);
    // The search sees only the cropped window, where the centre (160, 120) lies at (100, 90). The
    // offset is the trained centre minus that position, (60, 30), so the window's corner has to be
    // subtracted to get the real move.
    EXPECT_EQ(m.offset - cv::Point(60, 30), cv::Point(0, 0));
    EXPECT_EQ(m.angle, 0);
    EXPECT_GT(m.score, 0.9);
}

// The search lands in place; the check keeps the frame as it came, since no move matches better.
TEST(MotionAligner, IdenticalFrameIsLeftAsItCame) {
    const cv::Mat image = Textured(320, 240, 5);
    PositionSetup setup;
    setup.anchorRect = cv::Rect(100, 70, 120, 100);
    setup.centre = cv::Point(160, 120);
    setup.searchWindow = cv::Rect(60, 30, 200, 180);
    MotionAligner aligner;
    // Slot 0 searches shifts alone and slot 1 also turns of up to 5 degrees.
    for (int d : {0, 1}) {
        setup.angleRange = d == 0 ? 0 : 5;
        aligner.TrainPosition(d, image, setup);
        cv::Mat aligned;
        MotionOutcome out;
        // False means that no corrected image was produced, not that the anchor was missed: found
        // is true, and the caller keeps its own frame.
        EXPECT_FALSE(aligner.CorrectMotion(d, image, aligned, out));
        EXPECT_TRUE(out.found);
        EXPECT_FALSE(out.applied);
        EXPECT_EQ(out.best.offset, cv::Point(0, 0));
        EXPECT_EQ(out.best.angle, 0);
        EXPECT_NEAR(out.best.match, 1.0, 1e-9);
        EXPECT_NEAR(out.still.match, 1.0, 1e-9);
        EXPECT_TRUE(aligned.empty());
    }
}

// The optimised search against the plain one on random anchors, moves and angles.
TEST(PositionModel, SearchEqualsThePlainAlgorithmOnRandomCases) {
    cv::RNG rng(1234);
    for (int trial = 0; trial < 12; ++trial) {
        const cv::Mat scene = Textured(260, 220, trial + 100);
        const cv::Rect anchorRect(rng.uniform(60, 110), rng.uniform(50, 90), rng.uniform(50, 90),
                                  rng.uniform(50, 80));
        // Odd trials search turns of 1 to 7 degrees, since the upper bound of uniform is
        // exclusive; even trials search shifts alone.
        const int range = trial % 2 ? rng.uniform(1, 8) : 0;
        const cv::Point centre(anchorRect.x + anchorRect.width / 2,
                               anchorRect.y + anchorRect.height / 2);
        cv::Mat frame = Moved(scene, {rng.uniform(-15, 16), rng.uniform(-15, 16)},
                              range ? rng.uniform(-double(range), double(range)) : 0.0, centre);
        // Signed 16-bit noise keeps its negative values until cv::add clips the sum to 0..255.
        cv::Mat noise(frame.size(), CV_16SC1);
        rng.fill(noise, cv::RNG::NORMAL, 0, 4);
        cv::add(frame, noise, frame, cv::noArray(), CV_8UC1);
        PositionModel model;
        model.Build(scene(anchorRect), range, centre, cv::Mat(), 5);
        ASSERT_TRUE(model.ready());
        const cv::Rect window = cv::Rect(anchorRect.x - 30, anchorRect.y - 30,
                                         anchorRect.width + 60, anchorRect.height + 60) &
                                cv::Rect(0, 0, scene.cols, scene.rows);
        // The copy has no pixels beyond the window, whereas OpenCV filters can read the parent
        // image around a submatrix.
        const cv::Mat search = frame(window).clone();
        const PositionModel::Match fast = model.Search(search);
        const plain::Result slow = plain::Search(model, search);
        SCOPED_TRACE(trial);
        EXPECT_EQ(fast.position, slow.at);
        // Below the minimum score the model reports angle 0, yet its position and score still have
        // to match the plain search.
        EXPECT_NEAR(fast.angle, fast.found ? slow.angle : 0.0, 1e-9);
        EXPECT_NEAR(fast.score, slow.score, 1e-4);
        EXPECT_EQ(fast.found, slow.score >= PositionModel::kMinScore);
    }
}

// Shifts up to the 60-pixel search margin and turns up to 5 degrees with noise and a brightness
// change: whole-pixel shifts come back exactly, turns within a tenth of a degree.
TEST(PositionModel, FindsSyntheticMovesAccurately) {
    const cv::Mat scene = Textured(640, 480, 7);
    const cv::Rect anchorRect(220, 140, 200, 200);
    const cv::Point centre(320, 240);
    PositionSetup setup;
    setup.anchorRect = anchorRect;
    setup.centre = centre;
    setup.angleRange = 5;
    // The anchor rectangle grown by 60 pixels on each side, so the cases with a shift of 60 sit
    // right at the limit.
    setup.searchWindow = cv::Rect(160, 80, 320, 320);
    MotionAligner aligner;
    aligner.TrainPosition(0, scene, setup);
    // The same setup is reused for slot 1, so slot 0 must keep the angle range it was trained
    // with.
    setup.angleRange = 0;
    aligner.TrainPosition(1, scene, setup);
    ASSERT_TRUE(aligner.PositionReady(0));
    struct Case {
        cv::Point shift;
        double angle;
    } cases[] = {{{1, 0}, 0},      {{0, -1}, 0},   {{40, -40}, 0},   {{-60, 25}, 0},
                 {{60, 60}, 0},    {{13, 7}, 4.7}, {{-35, 38}, -5},  {{-8, -30}, 2.3},
                 {{25, -3}, -1.4}, {{40, 40}, 5},  {{-60, 0}, -3.1}, {{0, 0}, 1.2}};
    cv::RNG rng(99);
    for (const Case& c : cases) {
        cv::Mat frame = Moved(scene, c.shift, c.angle, centre);
        cv::Mat noise(frame.size(), CV_16SC1);
        rng.fill(noise, cv::RNG::NORMAL, 0, 6);
        cv::Mat dimmed;
        // Grey 200 becomes 185 and grey 30 becomes 49. Scaling and adding a constant leave
        // gradient directions as they were, so the score should hardly notice.
        frame.convertTo(dimmed, CV_16SC1, 0.8, 25);
        cv::add(dimmed, noise, frame, cv::noArray(), CV_8UC1);
        SCOPED_TRACE(testing::Message() << c.shift << " " << c.angle);
        for (int d : {0, 1}) {
            // Slot 1 was trained without turns and cannot follow a turned frame.
            if (d == 1 && c.angle != 0) {
                continue;
            }
            cv::Mat aligned;
            MotionOutcome out;
            ASSERT_TRUE(aligner.CorrectMotion(d, frame, aligned, out));
            EXPECT_EQ(out.offset, -c.shift);
            EXPECT_NEAR(out.angle, c.angle, 0.1);
            // A shift of (40, -40) gives the offset (-40, 40) and the anchor (360, 200).
            EXPECT_EQ(out.anchor, centre - out.offset);
            // The aligned anchor lies over the template's again.
            cv::Mat diff;
            // The template gets the same brightness change, so what remains is noise,
            // interpolation and any misplacement. Noise with a deviation of 6 alone accounts for a
            // mean difference of about 4.8.
            cv::absdiff(aligned(anchorRect), scene(anchorRect) * 0.8 + 25, diff);
            EXPECT_LT(cv::mean(diff)[0], 12.0);
        }
    }
}
