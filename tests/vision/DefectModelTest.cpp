/*
 * Trains defect models on small synthetic templates and compares the defect masks they return with
 * bounds worked out by hand. A model is initialised with size and mask, fed templates and finished
 * with sensitivity and amplify; evaluation then marks deviating pixels with 255. Amplify also
 * selects the mode: the values 0 to 2 used here give a lower and an upper bound per pixel, while 4
 * compares with the nearest template.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "vision/DefectModel.h"

namespace {
const cv::Size kSize(40, 30);

cv::Mat Full() {
    return cv::Mat(kSize, CV_8UC1, cv::Scalar(255));
}

cv::Mat Uniform(int v) {
    return cv::Mat(kSize, CV_8UC1, cv::Scalar(v));
}

DefectModel Train(const std::vector<cv::Mat>& templates, int sensitivity, int amplify,
                  const cv::Mat& mask = Full()) {
    DefectModel m;
    m.Reset();
    m.Initialise(kSize.width, kSize.height, mask);
    for (const auto& t : templates) {
        m.AddTemplate(t);
    }
    m.Finish(sensitivity, amplify);
    return m;
}

cv::Mat Defects(DefectModel& m, const cv::Mat& frame) {
    cv::Mat d;
    m.Evaluate(frame, d);
    return d;
}
}  // namespace

// With one template and amplify 0 the bounds are the value plus and minus the sensitivity: 60
// gives 35 to 85, so 90 is a defect and 85 is not. Edge pixels are exempt.
TEST(DefectModel, OneTemplateToleratesAnyValueOnEdgesOnly) {
    // Left half 60, right half 180: one vertical edge at x = 20.
    cv::Mat t = Uniform(60);
    t(cv::Rect(20, 0, 20, 30)).setTo(180);
    DefectModel m = Train({t}, 25, 0);
    ASSERT_TRUE(m.trained());
    EXPECT_EQ(m.mode(), DefectModel::Band);

    cv::Mat edges;
    cv::Canny(t, edges, 100, 150, 3, false);
    // Without an edge pixel the comparison below would pass even for a model that gives edges no
    // tolerance.
    ASSERT_GT(cv::countNonZero(edges), 0);
    const cv::Mat d = Defects(m, t + 30);
    // Every pixel 30 levels brighter is a defect except the template's edge pixels.
    EXPECT_EQ(cv::countNonZero(d != (edges == 0)), 0);
    EXPECT_EQ(d.at<uchar>(15, 5), 255);
    EXPECT_EQ(d.at<uchar>(15, 35), 255);
    EXPECT_EQ(Defects(m, t + 25).at<uchar>(15, 5), 0);  // within the sensitivity
    EXPECT_EQ(m.lower().at<uchar>(15, 5), 35);
    EXPECT_EQ(m.upper().at<uchar>(15, 5), 85);
}

TEST(DefectModel, ThreeTemplateBands) {
    // Per pixel values 100, 110, 130 (mean 113.33, population sd 12.47) and 5, 10, 250 for
    // clipping.
    std::vector<cv::Mat> t = {Uniform(100), Uniform(110), Uniform(130)};
    // At this pixel the bounds leave the grey range, 5 - 10 = -5 and 250 + 10 = 260, and must be
    // cut to 0 and 255 instead of wrapping round.
    t[0].at<uchar>(0, 0) = 5;
    t[1].at<uchar>(0, 0) = 10;
    t[2].at<uchar>(0, 0) = 250;
    struct Case {
        int sensitivity, amplify, lower, upper, clippedLower, clippedUpper;
    } cases[] = {
        {10, 0, 90, 140, 0, 255},  // [min - s, max + s]
        {10, 2, 88, 138, 0, 255},  // mean +- 2 sd = 113.33 +- 24.94
        {30, 2, 83, 143, 0, 255},  // mean +- s when s > 2 sd
        {255, 2, 0, 255, 0, 255},  // Sensitivity 255 accepts everything
        {255, 0, 0, 255, 0, 255},
    };
    for (const Case& c : cases) {
        DefectModel m = Train(t, c.sensitivity, c.amplify);
        EXPECT_EQ(m.lower().at<uchar>(10, 10), c.lower) << c.sensitivity << "/" << c.amplify;
        EXPECT_EQ(m.upper().at<uchar>(10, 10), c.upper) << c.sensitivity << "/" << c.amplify;
        EXPECT_EQ(m.lower().at<uchar>(0, 0), c.clippedLower);
        EXPECT_EQ(m.upper().at<uchar>(0, 0), c.clippedUpper);
        cv::Mat frame = Uniform(c.lower);
        // The probes sit one level outside the bounds. A bound of 0 or 255 has no level beyond it,
        // so the clamped probe equals the bound and counts as normal.
        frame.at<uchar>(5, 5) = static_cast<uchar>(std::max(0, c.lower - 1));
        frame.at<uchar>(6, 6) = static_cast<uchar>(std::min(255, c.upper + 1));
        const cv::Mat d = Defects(m, frame);
        EXPECT_EQ(d.at<uchar>(10, 10), 0);
        EXPECT_EQ(d.at<uchar>(5, 5), c.lower > 0 ? 255 : 0);
        EXPECT_EQ(d.at<uchar>(6, 6), c.upper < 255 ? 255 : 0);
    }
    // Sensitivity 255: nothing is ever a defect.
    DefectModel all = Train(t, 255, 2);
    EXPECT_EQ(cv::countNonZero(Defects(all, Uniform(0))), 0);
    EXPECT_EQ(cv::countNonZero(Defects(all, Uniform(255))), 0);
}

TEST(DefectModel, NearestTemplateModeTakesTheClosestTemplate) {
    cv::Mat a = Uniform(20);
    cv::Mat b = Uniform(200);
    b(cv::Rect(0, 0, 10, 10)).setTo(90);
    DefectModel m = Train({a, b}, 10, 4);
    ASSERT_EQ(m.mode(), DefectModel::Nearest);
    EXPECT_EQ(m.tolerance(), 10);
    EXPECT_EQ(cv::countNonZero(Defects(m, b)), 0);
    EXPECT_EQ(cv::countNonZero(Defects(m, a)), 0);

    // Close to b except a 3 x 3 patch: only the patch remains.
    cv::Mat frame = b.clone();
    // Zero is 20 away from template a and 200 from b, both beyond the tolerance of 10, so the nine
    // patch pixels are defects.
    frame(cv::Rect(30, 20, 3, 3)).setTo(0);
    frame.at<uchar>(25, 25) = 209;  // within the tolerance of b
    const cv::Mat d = Defects(m, frame);
    EXPECT_EQ(cv::countNonZero(d), 9);
    EXPECT_EQ(d.at<uchar>(20, 30), 255);
}

TEST(DefectModel, IgnoredPixelsAreNeverDefects) {
    cv::Mat mask = Full();
    mask(cv::Rect(0, 0, 20, 30)).setTo(0);
    // The three values cover bounds from minimum and maximum, bounds from the deviation, and the
    // nearest-template mode.
    for (int amplify : {0, 2, 4}) {
        DefectModel m = Train({Uniform(100), Uniform(104), Uniform(98)}, 5, amplify, mask);
        const cv::Mat d = Defects(m, Uniform(250));
        EXPECT_EQ(cv::countNonZero(d(cv::Rect(0, 0, 20, 30))), 0) << amplify;
        EXPECT_EQ(cv::countNonZero(d(cv::Rect(20, 0, 20, 30))), 20 * 30) << amplify;
    }
}

TEST(DefectModel, WrongSizedTemplatesAreNotAdded) {
    DefectModel m;
    m.Initialise(kSize.width, kSize.height, Full());
    m.AddTemplate(cv::Mat(10, 10, CV_8UC1, cv::Scalar(1)));
    m.AddTemplate(cv::Mat(kSize, CV_8UC3, cv::Scalar(1, 1, 1)));
    EXPECT_EQ(m.templateCount(), 0);
    m.Reset();
    EXPECT_FALSE(m.trained());
}

// Band evaluation equals the plain form (outside inRange of the band) on random bands, masks,
// frames and region widths.
TEST(DefectModel, BandEvaluationEqualsInRangeOnRandomFrames) {
    cv::RNG rng(77);
    for (int run = 0; run < 200; ++run) {
        const cv::Size size(rng.uniform(1, 100), rng.uniform(1, 60));
        cv::Mat mask(size, CV_8UC1);
        rng.fill(mask, cv::RNG::UNIFORM, 0, 2);
        mask *= 255;
        DefectModel m;
        m.Reset();
        m.Initialise(size.width, size.height, mask);
        // The limit is drawn anew on each pass. It lies between 1 and 3, so t = 0 gets through and
        // at least one template is added, while t = 3 ends the loop at the latest.
        for (int t = 0; t < rng.uniform(1, 4); ++t) {
            cv::Mat templ(size, CV_8UC1);
            rng.fill(templ, cv::RNG::UNIFORM, 0, 256);
            m.AddTemplate(templ);
        }
        m.Finish(rng.uniform(0, 60), rng.uniform(0, 3));
        ASSERT_EQ(m.mode(), DefectModel::Band);
        cv::Mat frame(size, CV_8UC1);
        rng.fill(frame, cv::RNG::UNIFORM, 0, 256);
        cv::Mat expected;
        // inRange knows nothing of the mask, so equality also demands that the bounds of ignored
        // pixels accept the frame's value there.
        cv::inRange(frame, m.lower(), m.upper(), expected);
        cv::bitwise_not(expected, expected);
        ASSERT_EQ(cv::norm(Defects(m, frame), expected, cv::NORM_INF), 0) << "run " << run;
    }
}
