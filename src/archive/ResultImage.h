#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVector>
#include <functional>

#include "archive/ArchiveState.h"

class ArchiveSlots;
class QPainter;

// One region as the result image shows it.
struct ResultRegionView {
    int number = 0;  // 1-based
    bool ok = true;
    QRect rect;                // bounding rectangle of the shape (RoiShape::rect)
    QPoint anchor;             // RoiShape::anchorPoint()
    QVector<QRect> blobBoxes;  // NG blobs in image coordinates
    // Draws the outline with the painter's pen (RoiShape::draw); may be empty.
    std::function<void(QPainter&)> drawShape;
    int measured = 0;
    QString limitText;  // see RegionLimitText
};

struct ResultImageInput {
    QImage frame;  // aligned frame: 8-bit grey or 32-bit RGB, the camera's W x H
    bool ok = true;
    bool doorTriggered = false;         // detection started by the safety door
    QVector<ResultRegionView> regions;  // every region of the detection, in region order
    // Motion correction found the anchor: where it now lies in the aligned frame (the anchor
    // rectangle of the template) and the offset and angle it was moved back by.
    bool anchorFound = false;
    QRect anchorRect;
    QPoint anchorOffset;
    double anchorAngle = 0;
};

struct RenderedResultImage {
    QImage image;           // 32-bit RGB
    int firstNgRegion = 0;  // 1-based number of the first NG region, 0 for none
};

// The limit shown in a region's label: similarity (6) paramB; spot detection (1) "B--C";
// temperature alarm (9) "low--high" of the signed 16-bit alarm limits; defect detection (0)
// the global "Area" unless all parameters are displayed; every other function paramC.
QString RegionLimitText(int code, int paramB, int paramC, bool displayAllParameters,
                        int globalArea);
// "%1:%2" (number, measured) for more than 10 regions or a region starting less than 165
// pixels from the right edge, otherwise "%1:%2/%3" (number, limit, measured).
QString RegionLabelText(const ResultRegionView& region, int regionCount, int imageWidth);

// Draws verdict, door caption, regions, blob boxes and labels over the frame.
RenderedResultImage RenderResultImage(const ResultImageInput& input);

// `SaveFailImage`: renders and puts the image into the NG (ok false) or OK slot of the camera
// and detection; the first NG region becomes the file-name prefix unless one is set.
void SaveFailImage(ArchiveSlots& archive, int camera, int detect, bool ok,
                   const ResultImageInput& input);

// Captions of a held image by archive state: "Don't Detect", "Add As Temp" and "Re-detected"
// after "Alarm clear method:"; RedetectCaptioned "OK Image Re-detect" alone. The next state is
// the one NextArchiveState gives for the caption.
struct ArchiveCaption {
    bool applies = false;
    QString text;
    ArchiveState nextState = ArchiveState::Idle;
};
ArchiveCaption CaptionForState(ArchiveState archiveState);
// Writes the caption in red at (55, 25), or (55, 80) on images wider than 640 pixels.
void DrawCaption(QImage& image, const QString& text);
// `UpdateFailImage`: captions the image held in the slot by the archive state and advances the
// state. False (state unchanged) when the state takes no caption.
bool UpdateFailImage(ArchiveSlots& archive, int camera, int detect, int slot,
                     ArchiveState* archiveState);
