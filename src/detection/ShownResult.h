#pragma once

#include <QImage>
#include <QRect>
#include <QVector>

// What a camera view shows of one camera's last judgement: the detection judged, the camera's
// verdict, each region's verdict (true OK) and measured value, and the blob boxes of its NG
// regions in image coordinates. Small and implicitly shared: it goes to the screen without
// copying a frame or the detector's result.
struct ShownResult {
    int detection = -1;  // -1: nothing judged since the results were reset
    bool cameraOk = true;
    QVector<bool> regionOk;
    QVector<int> values;
    QVector<QRect> ngBoxes;
    // The pixels the detection found in each NG region's bounding rectangle (image
    // coordinates): red where found, transparent elsewhere.
    struct FoundPixels {
        QRect rect;
        QImage overlay;
    };
    QVector<FoundPixels> ngPixels;
    // The cycle raised the alarm for this camera: its view blinks until a judgement says OK or
    // the results are reset.
    bool alarm = false;
};
