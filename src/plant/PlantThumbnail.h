#pragma once

#include <QRect>
#include <QVector>
#include <opencv2/core.hpp>

// The picture the plant sees of an NG: the judged frame scaled to about 320 px wide, in colour,
// with the NG boxes drawn in red. Made on the caller's thread from a frame that may change
// right after (the copy is small).
cv::Mat PlantThumbnail(const cv::Mat& frame, const QVector<QRect>& ngBoxes, int width = 320);
