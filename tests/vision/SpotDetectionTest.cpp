/*
 * Tests how grey ranges are turned into binary pictures, cleaned by opening or closing, and
 * measured as blobs with an area sum, a contour count and a limited list of boxes. Most pictures
 * are drawn by hand so that the expected numbers can be worked out on paper; RunSpot takes them
 * through the whole chain with fresh buffers. Two further tests compare the single steps with
 * plain OpenCV on random pictures from fixed seeds, so a failing run can be repeated.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "vision/RegionFunctions.h"

namespace {
cv::Mat Full(cv::Size size) {
    return cv::Mat(size, CV_8UC1, cv::Scalar(255));
}

struct SpotRun {
    BlobMeasure measure;
    std::vector<BlobBox> boxes;
    cv::Mat opened;
};

SpotRun RunSpot(const cv::Mat& image, const cv::Mat& mask, const SpotSettings& s,
                cv::Point origin = {0, 0}) {
    SpotRun run;
    // The function writes boxes through a bare pointer, so the vector must have its full length
    // before the call. Afterwards it is cut to the boxes really written, which lets tests index it
    // by blob.
    run.boxes.resize(kMaxBlobBoxes);
    cv::Mat binary;
    std::vector<std::vector<cv::Point>> contours;
    run.measure =
        RunSpotFunction(image, mask, s, binary, run.opened, origin, run.boxes.data(), contours);
    run.boxes.resize(run.measure.boxCount);
    return run;
}
}  // namespace

TEST(SpotDetection, GreyRangesPerFunction) {
    // For the spot function paramA packs two grey bounds, one per byte, and the smaller one ends
    // up as the lower bound: (30 << 8) | 200 gives 30..200, and 50 alone gives 0..50. The white
    // count takes its filter size from paramA instead of Min Spot, with 1 as the least.
    struct Case {
        int function, paramA, paramB, minSpot;
        int lower, upper, filter;
        bool close;
    } cases[] = {
        {kFuncSpot, (30 << 8) | 200, 0, 3, 30, 200, 3, false},  // Min 200, Max 30
        {kFuncSpot, 50, 0, 3, 0, 50, 3, false},                 // Min 50, Max 0
        {kFuncBlackArea, 7, 0, 2, 0, 0, 2, false},              // Max Gray 0
        {kFuncBlackArea, 0, 256 + 40, 3, 0, 40, 3, false},      // low byte only
        {kFuncWhiteArea, 0, 200, 5, 200, 255, 5, false},
        {kFuncWhiteCount, 0, 128, 3, 128, 255, 1, true},  // paramA 0 -> 1 x 1
        {kFuncWhiteCount, 4, 128, 3, 128, 255, 4, true},
        {12, 0, 90, 3, 90, 255, 3, false},                // unknown codes: white area threshold
        {kFuncWhiteArea, 0, 200, 0, 200, 255, 1, false},  // bad Min Spot clamped
    };
    for (const Case& c : cases) {
        const SpotSettings s = SpotSettingsFor(c.function, c.paramA, c.paramB, c.minSpot);
        EXPECT_EQ(s.lower, c.lower) << c.function << " " << c.paramA;
        EXPECT_EQ(s.upper, c.upper) << c.function << " " << c.paramA;
        EXPECT_EQ(s.filterSize, c.filter) << c.function << " " << c.paramA;
        EXPECT_EQ(s.close, c.close) << c.function;
    }
}

TEST(SpotDetection, RangeBoundsAreInclusive) {
    const cv::Mat image = (cv::Mat_<uchar>(1, 6) << 0, 29, 30, 200, 201, 255);
    cv::Mat binary;
    ThresholdInRange(image, 30, 200, binary);
    // The comparison yields 255 wherever the two pictures differ, so a count of 0 means that they
    // are equal. 30 and 200 are in, 29 and 201 are out.
    EXPECT_EQ(cv::countNonZero(binary != (cv::Mat_<uchar>(1, 6) << 0, 0, 255, 255, 0, 0)), 0);
    ThresholdInRange(image, 0, 0, binary);
    EXPECT_EQ(cv::countNonZero(binary), 1);
    EXPECT_EQ(binary.at<uchar>(0, 0), 255);
}

TEST(SpotDetection, ContourAreaArithmeticAndMinSpot) {
    // The contour runs through the centres of the border pixels, so a square of side n measures (n
    // - 1) * (n - 1): side 10 gives 81 and a single pixel gives 0 while still being a blob.
    // Cutting the four corners takes half a pixel each, 81 - 4 * 0.5 = 79.
    struct Case {
        int side, minSpot, area, blobs;
    } cases[] = {
        {1, 1, 0, 1},   {2, 1, 1, 1},
        {10, 1, 81, 1}, {2, 3, 0, 0},  // the 3 x 3 ellipse is a cross: a 2 x 2 spot vanishes
        {10, 3, 79, 1},                // opening with the cross cuts the four corners
    };
    for (const Case& c : cases) {
        cv::Mat image = cv::Mat::zeros(30, 30, CV_8UC1);
        image(cv::Rect(10, 12, c.side, c.side)).setTo(220);
        const SpotRun run = RunSpot(image, Full(image.size()),
                                    SpotSettingsFor(kFuncWhiteArea, 0, 200, c.minSpot), {100, 50});
        EXPECT_EQ(run.measure.area, c.area) << c.side << " min spot " << c.minSpot;
        ASSERT_EQ(run.measure.boxCount, c.blobs) << c.side;
        if (c.blobs) {
            // Boxes are in the coordinates of the full picture: the origin (100, 50) is added to
            // the square at (10, 12). The right and bottom edges are exclusive, hence 110 + side.
            // The cut corners do not shrink the box, as the middle of each edge survives the
            // opening.
            EXPECT_EQ(run.boxes[0], (BlobBox{110, 62, 110 + c.side, 62 + c.side}));
        }
    }
}

TEST(SpotDetection, WhiteCountWithFilterOneCountsATinySpot) {
    cv::Mat image = cv::Mat::zeros(20, 20, CV_8UC1);
    image(cv::Rect(5, 5, 2, 2)).setTo(255);
    // A lone pixel has contour area 0, so only the counts can show that it was found. The filter
    // size is 1 from paramA; the Min Spot of 3 plays no part for this function.
    image(cv::Rect(12, 12, 1, 1)).setTo(255);
    const SpotRun run =
        RunSpot(image, Full(image.size()), SpotSettingsFor(kFuncWhiteCount, 1, 128, 3));
    EXPECT_EQ(run.measure.boxCount, 2);
    EXPECT_EQ(run.measure.contourCount, 2);
}

TEST(SpotDetection, IgnoredPixelsNeverCount) {
    cv::Mat image = cv::Mat::zeros(40, 40, CV_8UC1);
    image(cv::Rect(5, 5, 10, 10)).setTo(255);
    image(cv::Rect(25, 25, 10, 10)).setTo(255);
    cv::Mat mask = Full(image.size());
    mask(cv::Rect(0, 0, 20, 20)).setTo(0);  // ignore points over the first blob
    const SpotRun run = RunSpot(image, mask, SpotSettingsFor(kFuncWhiteArea, 0, 128, 1));
    // Only the second 10 x 10 square is left, 9 * 9 = 81. With both squares the sum would be 162.
    EXPECT_EQ(run.measure.area, 81);
    EXPECT_EQ(run.measure.boxCount, 1);
    EXPECT_EQ(cv::countNonZero(run.opened(cv::Rect(0, 0, 20, 20))), 0);

    // A region made only of ignore points measures 0.
    const SpotRun none = RunSpot(image, cv::Mat::zeros(image.size(), CV_8UC1),
                                 SpotSettingsFor(kFuncWhiteArea, 0, 128, 1));
    EXPECT_EQ(none.measure.area, 0);
    EXPECT_EQ(none.measure.boxCount, 0);
}

TEST(SpotDetection, JudgementBoundaries) {
    // The spot function accepts a band, paramB to paramC with both ends included. The other
    // functions have only the upper limit paramC; their paramB is the grey threshold, so a white
    // area of 101 fails against 100 whatever the 200 says.
    struct Case {
        int function, measured, paramB, paramC;
        bool ok;
    } cases[] = {
        {kFuncSpot, 80, 80, 500, true},   // exactly Min Area
        {kFuncSpot, 500, 80, 500, true},  // exactly Max Area
        {kFuncSpot, 79, 80, 500, false},
        {kFuncSpot, 501, 80, 500, false},
        {kFuncBlackArea, 100, 50, 100, true},
        {kFuncBlackArea, 101, 50, 100, false},
        {kFuncWhiteArea, 101, 200, 100, false},
        {kFuncWhiteCount, 99, 128, 99, true},  // at most 99 blobs: never NG at 99
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SpotIsOk(c.function, c.measured, c.paramB, c.paramC), c.ok)
            << c.function << " " << c.measured;
    }
}

TEST(SpotDetection, HundredFiftyBlobsSumAllAreasAndBoxNinetyNine) {
    cv::Mat image = cv::Mat::zeros(150, 100, CV_8UC1);
    for (int k = 0; k < 150; ++k) {
        // Ten squares per row at a pitch of 10 leave gaps of 7 pixels, so no two blobs touch. The
        // area is summed over all 150 contours, 150 * 4 = 600, although the box list ends at 99.
        image(cv::Rect((k % 10) * 10, (k / 10) * 10, 3, 3)).setTo(255);  // area 4 each
    }
    const SpotRun run =
        RunSpot(image, Full(image.size()), SpotSettingsFor(kFuncWhiteArea, 0, 128, 1));
    EXPECT_EQ(run.measure.area, 600);
    EXPECT_EQ(run.measure.boxCount, 99);
    EXPECT_EQ(run.measure.contourCount, 150);

    // The preview of a white count reports every contour, not only the boxed ones.
    const SpotPreview preview = PreviewSpot(image, Full(image.size()), kFuncWhiteCount, 1, 128, 3);
    EXPECT_TRUE(preview.shown);
    EXPECT_EQ(preview.value, 150);
}

TEST(SpotDetection, PreviewPerFunction) {
    cv::Mat image(30, 30, CV_8UC1, cv::Scalar(100));
    image(cv::Rect(5, 5, 10, 10)).setTo(10);
    const cv::Mat mask = Full(image.size());
    // On a background of 100 with a 10 x 10 square of grey 10, the range 0..50 finds the square (9
    // * 9 = 81) and 0..255 finds everything (29 * 29 = 841). The defect and similarity functions
    // have no preview and report 0.
    struct Case {
        int function, paramA, paramB;
        bool shown;
        int value;
    } cases[] = {
        {kFuncSpot, (50 << 8) | 0, 0, true, 81},
        {kFuncSpot, (255 << 8) | 0, 0, true, 841},  // the whole 30 x 30 region
        {kFuncBlackArea, 0, 5, true, 0},
        {kFuncWhiteCount, 1, 50, true, 1},  // one blob: the frame around the square
        {kFuncDefect, 3, 25, false, 0},
        {kFuncSimilarity, 0, 80, false, 0},
        {kFuncTemperature, 0, 0, true, 0},
    };
    for (const Case& c : cases) {
        const SpotPreview p = PreviewSpot(image, mask, c.function, c.paramA, c.paramB, 1);
        EXPECT_EQ(p.shown, c.shown) << c.function;
        EXPECT_EQ(p.value, c.value) << c.function;
    }
}

// The opening and closing are computed by row runs of the element; on random binary images,
// sizes and elements they must equal OpenCV's morphology bit for bit, in place or into a view.
TEST(SpotDetection, MorphologyEqualsOpenCvOnRandomImages) {
    cv::RNG rng(20261214);
    for (int run = 0; run < 400; ++run) {
        const cv::Size size(rng.uniform(1, 90), rng.uniform(1, 90));
        cv::Mat noise(size, CV_8UC1);
        rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
        cv::Mat binary;
        cv::threshold(noise, binary, rng.uniform(0, 256), 255, cv::THRESH_BINARY);
        // Shapes 2 and 3 both fall through to the ellipse, so about half of the runs use it.
        const int shape = rng.uniform(0, 4);
        // Every seventh run may draw an element of up to 100 pixels, larger than the picture,
        // whose sides end at 89.
        const int k = run % 7 == 0 ? rng.uniform(1, 101) : rng.uniform(1, 16);
        const cv::Mat kernel =
            shape == 0 ? cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(k, rng.uniform(1, 16)))
            : shape == 1
                ? cv::getStructuringElement(cv::MORPH_RECT, cv::Size(rng.uniform(1, 16), k))
                : EllipseKernel(k);
        SCOPED_TRACE(testing::Message()
                     << "run " << run << " size " << size << " kernel " << kernel.size());

        cv::Mat expected;
        // With the default border value, pixels outside the picture neither erode nor dilate it.
        // Code under test has to treat the edges the same way.
        cv::morphologyEx(binary, expected, cv::MORPH_OPEN, kernel, cv::Point(-1, -1), 1,
                         cv::BORDER_CONSTANT);
        // A 1 x 1 element must leave the picture as it is. The test also catches an empty kernel,
        // which OpenCV would read as a 3 x 3 rectangle.
        if (kernel.rows <= 1 && kernel.cols <= 1) {
            expected = binary.clone();
        }
        // The view sits inside a frame of grey 77, two pixels wide on each side, so that writes
        // past its bounds can show up in the canvas.
        cv::Mat canvas(size.height + 4, size.width + 4, CV_8UC1, cv::Scalar(77));
        cv::Mat view = canvas(cv::Rect(2, 2, size.width, size.height));
        OpenBinary(binary, kernel, view);
        // The result has to land in the caller's pixels. Had the output been allocated anew, the
        // view would point elsewhere and the canvas would stay untouched.
        ASSERT_EQ(view.data, canvas.ptr(2) + 2);
        ASSERT_EQ(cv::norm(view, expected, cv::NORM_INF), 0);
        EXPECT_EQ(canvas.at<uchar>(0, 0), 77);
        EXPECT_EQ(canvas.at<uchar>(size.height + 3, size.width + 3), 77);

        cv::morphologyEx(binary, expected, cv::MORPH_CLOSE, kernel, cv::Point(-1, -1), 1,
                         cv::BORDER_CONSTANT);
        if (kernel.rows <= 1 && kernel.cols <= 1) {
            expected = binary.clone();
        }
        cv::Mat closed = binary.clone();
        CloseBinary(closed, kernel);
        ASSERT_EQ(cv::norm(closed, expected, cv::NORM_INF), 0);
    }
}

// The threshold and the blob measure on random crops equal plain OpenCV: inRange, and
// findContours with the truncated area sum and the first boxes.
TEST(SpotDetection, ThresholdAndBlobsEqualOpenCvOnRandomImages) {
    cv::RNG rng(1214);
    std::vector<std::vector<cv::Point>> scratch;
    std::vector<BlobBox> boxes(kMaxBlobBoxes);
    for (int run = 0; run < 300; ++run) {
        const cv::Size size(rng.uniform(1, 150), rng.uniform(1, 150));
        cv::Mat image(size, CV_8UC1);
        rng.fill(image, cv::RNG::UNIFORM, 0, 256);
        const int lower = rng.uniform(0, 256);
        // Every fifth run draws the upper bound freely, so it can lie below the lower one. Such a
        // range must select nothing, as inRange does.
        const int upper = run % 5 == 0 ? rng.uniform(0, 256) : rng.uniform(lower, 256);
        SCOPED_TRACE(testing::Message()
                     << "run " << run << " size " << size << " range " << lower << ".." << upper);
        cv::Mat binary, expected;
        ThresholdInRange(image, lower, upper, binary);
        cv::inRange(image, cv::Scalar(lower), cv::Scalar(upper), expected);
        ASSERT_EQ(cv::norm(binary, expected, cv::NORM_INF), 0);

        const cv::Point origin(rng.uniform(0, 500), rng.uniform(0, 500));
        // The box and contour buffers are reused from run to run, so leftovers of a larger earlier
        // picture must not leak into the result.
        const BlobMeasure m = MeasureBlobs(binary, origin, boxes.data(), kMaxBlobBoxes, scratch);
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(binary.clone(), contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
        int area = 0;
        for (const auto& c : contours) {
            // The sum is cut to an integer after each contour, not once at the end: two areas of
            // 2.5 give 2 and then 4, not 5.
            area = static_cast<int>(area + cv::contourArea(c));
        }
        ASSERT_EQ(m.contourCount, static_cast<int>(contours.size()));
        ASSERT_EQ(m.area, area);
        ASSERT_EQ(m.boxCount, std::min<int>(kMaxBlobBoxes, static_cast<int>(contours.size())));
        for (int k = 0; k < m.boxCount; ++k) {
            // Box k belongs to contour k, so the order of the contours is part of what is
            // compared.
            const cv::Rect r = cv::boundingRect(contours[static_cast<size_t>(k)]) + origin;
            ASSERT_EQ(boxes[static_cast<size_t>(k)],
                      (BlobBox{r.x, r.y, r.x + r.width, r.y + r.height}));
        }
    }
}
