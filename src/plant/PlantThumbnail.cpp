/*
 * Shrinks a frame into a new BGR picture and draws the boxes on it at the same scale; an empty
 * frame or a width of 0 or less gives an empty picture.
 */
#include "plant/PlantThumbnail.h"

#include <opencv2/imgproc.hpp>

cv::Mat PlantThumbnail(const cv::Mat& frame, const QVector<QRect>& ngBoxes, int width) {
    if (frame.empty() || width <= 0) {
        return {};
    }
    // Only ever shrinks: 1280 px at width 320 gives 0.25, while a 200 px frame keeps 1.0.
    const double scale = std::min(1.0, double(width) / frame.cols);
    cv::Mat small;
    cv::resize(frame, small, cv::Size(), scale, scale, cv::INTER_AREA);
    cv::Mat colour;
    if (small.channels() == 1) {
        cv::cvtColor(small, colour, cv::COLOR_GRAY2BGR);
    } else if (small.channels() == 4) {
        cv::cvtColor(small, colour, cv::COLOR_BGRA2BGR);
    } else {
        colour = small;
    }
    for (const QRect& box : ngBoxes) {
        const cv::Rect r(cvRound(box.x() * scale), cvRound(box.y() * scale),
                         std::max(1, cvRound(box.width() * scale)),
                         std::max(1, cvRound(box.height() * scale)));
        cv::rectangle(colour, r, cv::Scalar(0, 0, 255), 2);
    }
    return colour;
}
