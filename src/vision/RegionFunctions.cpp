#include "vision/RegionFunctions.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

int ClampFilterSize(int size) {
    return std::clamp(size, 1, 100);
}

SpotSettings SpotSettingsFor(int function, int paramA, int paramB, int minSpot) {
    SpotSettings s;
    s.filterSize = ClampFilterSize(minSpot);
    switch (function) {
        case kFuncSpot: {
            const int minGray = paramA & 255;
            const int maxGray = (paramA >> 8) & 255;
            s.lower = std::min(minGray, maxGray);
            s.upper = std::max(minGray, maxGray);
            break;
        }
        case kFuncBlackArea:
            s.lower = 0;
            s.upper = paramB & 255;
            break;
        case kFuncWhiteCount:
            s.lower = paramB & 255;
            s.upper = 255;
            s.filterSize = ClampFilterSize(std::max(1, paramA));
            s.close = true;
            break;
        default:
            s.lower = paramB & 255;
            s.upper = 255;
            break;
    }
    return s;
}

void ThresholdInRange(const cv::Mat& image, int lower, int upper, cv::Mat& binary) {
    cv::inRange(image, cv::Scalar(lower), cv::Scalar(upper), binary);
}

cv::Mat EllipseKernel(int size) {
    size = ClampFilterSize(size);
    return cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(size, size));
}

void OpenBinary(const cv::Mat& binary, const cv::Mat& kernel, cv::Mat& opened) {
    if (kernel.rows <= 1 && kernel.cols <= 1) {
        binary.copyTo(opened);
        return;
    }
    cv::morphologyEx(binary, opened, cv::MORPH_OPEN, kernel, cv::Point(-1, -1), 1,
                     cv::BORDER_CONSTANT);
}

void CloseBinary(cv::Mat& binary, const cv::Mat& kernel) {
    if (kernel.rows <= 1 && kernel.cols <= 1) {
        return;
    }
    cv::morphologyEx(binary, binary, cv::MORPH_CLOSE, kernel, cv::Point(-1, -1), 1,
                     cv::BORDER_CONSTANT);
}

BlobMeasure MeasureBlobs(const cv::Mat& opened, cv::Point origin, BlobBox* boxes, int maxBoxes,
                         std::vector<std::vector<cv::Point>>& contours) {
    BlobMeasure m;
    if (opened.empty() || cv::countNonZero(opened) == 0) {
        return m;
    }
    contours.clear();
    cv::findContours(opened, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    m.contourCount = static_cast<int>(contours.size());
    for (const auto& contour : contours) {
        // Truncated after every addition, as the stored values always were.
        m.area = static_cast<int>(m.area + cv::contourArea(contour));
        if (boxes && m.boxCount < maxBoxes) {
            const cv::Rect r = cv::boundingRect(contour);
            BlobBox& b = boxes[m.boxCount++];
            b.x1 = r.x + origin.x;
            b.y1 = r.y + origin.y;
            b.x2 = b.x1 + r.width;
            b.y2 = b.y1 + r.height;
        }
    }
    return m;
}

BlobMeasure RunSpotFunction(const cv::Mat& image, const cv::Mat& effectiveMask,
                            const SpotSettings& settings, cv::Mat& binary, cv::Mat& opened,
                            cv::Point origin, BlobBox* boxes,
                            std::vector<std::vector<cv::Point>>& contours) {
    ThresholdInRange(image, settings.lower, settings.upper, binary);
    cv::bitwise_and(binary, effectiveMask, binary);
    const cv::Mat kernel = EllipseKernel(settings.filterSize);
    if (settings.close) {
        CloseBinary(binary, kernel);
    }
    OpenBinary(binary, kernel, opened);
    return MeasureBlobs(opened, origin, boxes, kMaxBlobBoxes, contours);
}

bool SpotIsOk(int function, int measured, int paramB, int paramC) {
    if (function == kFuncSpot) {
        return measured >= paramB && measured <= paramC;
    }
    return measured <= paramC;
}

SpotPreview PreviewSpot(const cv::Mat& image, const cv::Mat& effectiveMask, int function,
                        int paramA, int paramB, int minSpot) {
    SpotPreview p;
    p.opened = cv::Mat::zeros(image.size(), CV_8UC1);
    switch (function) {
        case kFuncDefect:
        case kFuncIgnore:
        case kFuncPosition:
        case kFuncSimilarity:
        case kFuncAngleCorrection:
            return p;
        case kFuncNotAssignable:
        case kFuncTemperature:
            p.shown = true;
            return p;
        default:
            break;
    }
    p.shown = true;
    const SpotSettings s = SpotSettingsFor(function, paramA, paramB, minSpot);
    cv::Mat binary;
    std::vector<std::vector<cv::Point>> contours;
    const BlobMeasure m =
        RunSpotFunction(image, effectiveMask, s, binary, p.opened, {0, 0}, nullptr, contours);
    p.value = function == kFuncWhiteCount ? m.contourCount : m.area;
    return p;
}
