/*
 * Checks the template score on small 24 x 16 pictures. ScoreOf builds a new model for each call
 * and takes it through reset, initialise with the mask, adding the templates and finish before it
 * scores the crop, so the cases share no state. Another test feeds hand-made sums straight to the
 * correlation.
 */
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "vision/SimilarityModel.h"

namespace {
const cv::Size kSize(24, 16);

cv::Mat Textured(int seed) {
    cv::Mat m(kSize, CV_8UC1);
    cv::RNG rng(seed);
    // The upper bound is exclusive, so values end at 119 and the doubled case peaks at 238:
    // nothing saturates and the relation stays exactly linear.
    rng.fill(m, cv::RNG::UNIFORM, 10, 120);
    return m;
}

double ScoreOf(const std::vector<cv::Mat>& templates, const cv::Mat& crop,
               cv::Mat mask = cv::Mat()) {
    if (mask.empty()) {
        mask = cv::Mat(kSize, CV_8UC1, cv::Scalar(255));
    }
    SimilarityModel m;
    m.Reset();
    m.Initialise(kSize.width, kSize.height, mask);
    for (const auto& t : templates) {
        m.AddTemplate(t);
    }
    m.Finish();
    return m.Score(crop);
}
}  // namespace

TEST(SimilarityModel, Scores) {
    const cv::Mat t = Textured(1);
    const cv::Mat other = Textured(2);
    const cv::Mat uniform(kSize, CV_8UC1, cv::Scalar(77));
    const cv::Mat uniform2(kSize, CV_8UC1, cv::Scalar(200));
    struct Case {
        const char* name;
        std::vector<cv::Mat> templates;
        cv::Mat crop;
        double score;
    } cases[] = {
        {"equal", {t}, t, 100.0},
        {"doubled", {t}, t * 2, 100.0},
        {"negative", {t}, 255 - t, 0.0},
        {"uniform vs uniform", {uniform}, uniform2, 100.0},
        {"uniform vs textured", {t}, uniform, 0.0},
        {"textured vs uniform", {uniform}, t, 0.0},
        {"no templates", {}, t, 0.0},
        {"best of three", {other, 255 - t, t}, t, 100.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScoreOf(c.templates, c.crop), c.score) << c.name;
    }
    // Unrelated noise scores low but not 100.
    EXPECT_LT(ScoreOf({t}, other), 50.0);
}

TEST(SimilarityModel, OnlyMaskPixelsCount) {
    cv::Mat mask = cv::Mat::zeros(kSize, CV_8UC1);
    mask(cv::Rect(0, 0, 12, 16)).setTo(255);
    const cv::Mat t = Textured(3);
    cv::Mat crop = t.clone();
    crop(cv::Rect(12, 0, 12, 16)).setTo(0);  // outside the mask: no effect
    EXPECT_EQ(ScoreOf({t}, crop, mask), 100.0);

    // A region without any mask pixel compares two empty (uniform) vectors.
    EXPECT_EQ(ScoreOf({t}, crop, cv::Mat::zeros(kSize, CV_8UC1)), 100.0);
}

TEST(SimilarityModel, DegenerateVarianceRule) {
    // n = 4, x uniform: variance 0; y textured.
    EXPECT_EQ(SimilarityModel::Correlation(4, 8, 16, 10, 30, 20), 0.0);
    // Both variances are 0 here (4 * 16 - 8 * 8 and 4 * 36 - 12 * 12), and two uniform vectors
    // count as equal.
    EXPECT_EQ(SimilarityModel::Correlation(4, 8, 16, 12, 36, 24), 1.0);
    // The sums of x = 1, 2 and y = 2, 1: the covariance term 2 * 4 - 3 * 3 = -1 over variances of
    // 1 gives -1.
    EXPECT_DOUBLE_EQ(SimilarityModel::Correlation(2, 3, 5, 3, 5, 4), -1.0);
}
