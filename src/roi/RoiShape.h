#pragma once

#include <QJsonObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <memory>
#include <opencv2/core.hpp>

class QPainter;
class QTextStream;

// Shape type codes as stored in the per-camera tables.
enum RoiShapeType { kShapeRect = 1, kShapePolygon = 2, kShapeCircle = 4 };

// One region shape in full-image pixel coordinates (x right, y down). Shapes know nothing of
// cameras, databases or detection. Owners hold them through std::unique_ptr<RoiShape>.
//
// Text record (the part of a table row after the six region fields): the leading field is 0 for
// rectangle and circle and the vertex count for a polygon; the table reader consumes it and
// passes it to fromText as limits["pointCount"], with limits["width"] / ["height"] the image size.
class RoiShape {
  public:
    virtual ~RoiShape() = default;

    // 1. Geometry from the JSON form (see each shape).
    virtual void fromJson(const QJsonObject& object) = 0;
    // 2. Geometry from a text stream positioned after the record's leading field; coordinates are
    //    clamped into the image given by limits {width, height, pointCount}.
    virtual void fromText(QTextStream& stream, const QJsonObject& limits) = 0;
    // 3. Writes the geometry into the object.
    virtual void toJson(QJsonObject& object) const = 0;
    // 4. The text record, leading field included.
    virtual QString toText() const = 0;
    // 5. Outline at image scale, pen width 3, magenta when selected.
    virtual void draw(QPainter& painter) const = 0;
    // 6. Outline with every x scaled by sx and every y by sy (truncated).
    virtual void drawScaled(QPainter& painter, float sx, float sy) const = 0;
    // 7. Same type code and an equal JSON form.
    // Same shape type and the same JSON form.
    virtual bool sameAs(const RoiShape& other) const;
    // 8. Resize-handle touch test of a selected shape: true and the handle code, or false and -1.
    virtual bool hitHandle(const QPoint& point, int& code) const = 0;
    // 9, 10. Selection flag.
    virtual void setSelected(bool selected) = 0;
    virtual bool isSelected() const = 0;
    // 11. Re-derives dependent geometry after an edit.
    virtual void normalize() = 0;
    // 12. Touch test for selecting the region.
    virtual bool containsNear(const QPoint& point) const = 0;
    // 13. CV_8UC1 image of rect's size, 255 inside the region and 0 outside, to be laid at
    //     rect.topLeft() in the image. Empty for a degenerate shape.
    virtual cv::Mat mask() const = 0;
    // 14. Drag of a handle by (to - from); no clamping (the editor clamps afterwards).
    virtual void dragHandle(int code, const QPoint& from, const QPoint& to) = 0;
    // 15. One step-button press on one part (direction 0..3), kept inside W x H.
    virtual void nudgePart(int part, int direction, int W, int H) = 0;
    // 16. Moves the whole shape.
    virtual void translate(int dx, int dy, int W, int H) = 0;
    // 17. Point near which the editor places its parameter panel.
    virtual QPoint anchorPoint() const = 0;
    // 18. RoiShapeType value.
    virtual int typeCode() const = 0;
    // 19. Name in the current UI language.
    virtual QString displayName() const = 0;
    // 20. Separately adjustable parts: rectangle 2, circle 3, polygon its vertex count.
    virtual int partCount() const = 0;

    // Bounding rectangle (inclusive right/bottom as QRect has them).
    QRect rect{0, 0, 0, 0};
};

// A new empty shape for a stored type code: 2 polygon, 4 circle, anything else rectangle.
std::unique_ptr<RoiShape> CreateShapeForType(int shapeType);
// A deep copy made through the JSON form, normalised.
std::unique_ptr<RoiShape> CloneShape(const RoiShape& shape);
