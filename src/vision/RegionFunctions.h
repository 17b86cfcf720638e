#pragma once

#include <array>
#include <vector>

#include <opencv2/core.hpp>

#include "roi/CameraRegionTable.h"

// The threshold-based region functions (spot detection, black/white spot area, white spot count)
// and the blob step shared by every evaluated region. Pure OpenCV: crops in, measurements out.

// Only the first blobs of a region are boxed; the area sums all of them.
constexpr int kMaxBlobBoxes = 99;

// x2 = x1 + width, y2 = y1 + height, in image coordinates.
struct BlobBox {
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
    bool operator==(const BlobBox& o) const {
        return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2;
    }
};

struct BlobMeasure {
    int area = 0;          // truncated running sum of the contour areas
    int boxCount = 0;      // boxes stored, at most kMaxBlobBoxes
    int contourCount = 0;  // every outer contour found
};

// Grey range and filter size a threshold function uses.
struct SpotSettings {
    int lower = 0;
    int upper = 255;
    int filterSize = 3;
    bool close = false;  // white spot count closes before opening
};

// Filter sizes are clamped to what the parameter store allows, so a stray value cannot ask for a
// huge or empty structuring element.
int ClampFilterSize(int size);

// Range and filter for codes 1, 4, 5 and 7 (and every other code treated as a white spot area).
SpotSettings SpotSettingsFor(int function, int paramA, int paramB, int minSpot);

// binary := 255 where lower <= pixel <= upper (both inclusive), else 0.
void ThresholdInRange(const cv::Mat& image, int lower, int upper, cv::Mat& binary);

// Elliptic k x k element, anchor at the centre.
cv::Mat EllipseKernel(int size);

// Opening with an elliptic element (closing first when asked); size 1 copies unchanged.
// `opened` may be a view into a larger image of the binary's size.
void OpenBinary(const cv::Mat& binary, const cv::Mat& kernel, cv::Mat& opened);
void CloseBinary(cv::Mat& binary, const cv::Mat& kernel);

// Outer contours of `opened`: area sum (truncated after every addition), the bounding boxes of
// the first `maxBoxes` contours offset by `origin`. `contours` is scratch storage kept by the
// caller so no vector is reallocated per frame.
BlobMeasure MeasureBlobs(const cv::Mat& opened, cv::Point origin, BlobBox* boxes, int maxBoxes,
                         std::vector<std::vector<cv::Point>>& contours);

// Whole threshold function on one region: threshold, mask, close (code 7), open into `opened`,
// measure. Returns the blob measure; `opened` receives the opened image.
BlobMeasure RunSpotFunction(const cv::Mat& image, const cv::Mat& effectiveMask,
                            const SpotSettings& settings, cv::Mat& binary, cv::Mat& opened,
                            cv::Point origin, BlobBox* boxes,
                            std::vector<std::vector<cv::Point>>& contours);

// Spot judgement: code 1 NG outside [paramB, paramC]; codes 4, 5, 7 (and others) NG above paramC.
bool SpotIsOk(int function, int measured, int paramB, int paramC);

// Preview while editing a region: the same steps on the shown template. For code 7 the value is
// the number of all contours, otherwise the area sum; no boxes, no judgement. Codes without a
// preview give value 0 and leave `opened` all 0.
struct SpotPreview {
    bool shown = false;  // false for codes with no preview
    int value = 0;
    cv::Mat opened;  // region-sized result to paint
};
SpotPreview PreviewSpot(const cv::Mat& image, const cv::Mat& effectiveMask, int function,
                        int paramA, int paramB, int minSpot);
