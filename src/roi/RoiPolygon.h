#pragma once

#include <QVector>

#include "roi/RoiShape.h"

// Closed polygon (type code 2) of at most kMaxPoints vertices in drawing order. rect is the
// bounding box from normalize(): width = max x - min x, height = max y - min y.
// Text record "N x1 y1 ... xN yN " (a blank after every pair); JSON {points: [{x, y}, ...]}.
// Parts and handle codes are vertex indices.
class RoiPolygon : public RoiShape {
  public:
    static constexpr int kMaxPoints = 8096;

    RoiPolygon() = default;
    // Takes min(count, kMaxPoints) vertices from the array.
    RoiPolygon(int count, const QPoint* vertices);

    void fromJson(const QJsonObject& object) override;
    void fromText(QTextStream& stream, const QJsonObject& limits) override;
    void toJson(QJsonObject& object) const override;
    QString toText() const override;
    void draw(QPainter& painter) const override;
    void drawScaled(QPainter& painter, float sx, float sy) const override;
    bool hitHandle(const QPoint& point, int& code) const override;
    void setSelected(bool selected) override { this->selected = selected; }
    bool isSelected() const override { return selected; }
    void normalize() override;
    bool containsNear(const QPoint& point) const override;
    cv::Mat mask() const override;
    void dragHandle(int code, const QPoint& from, const QPoint& to) override;
    void nudgePart(int part, int direction, int W, int H) override;
    void translate(int dx, int dy, int W, int H) override;
    QPoint anchorPoint() const override;
    int typeCode() const override { return kShapePolygon; }
    QString displayName() const override;
    int partCount() const override { return pointCount; }

    // Appends a vertex; false when the polygon is full.
    bool addPoint(const QPoint& p);

    QVector<QPoint> points;  // pointCount entries
    int pointCount = 0;
    bool selected = false;
};
