#pragma once

#include "roi/RoiShape.h"

// Rectangle region (type code 1). Its geometry is rect itself.
// Text record "0 x y right bottom"; JSON {x, y, right, bottom}.
// Handle codes: 0 top-left, 1 top, 2 top-right, 3 left, 4 right, 5 bottom-left, 6 bottom,
// 7 bottom-right.
class RoiRect : public RoiShape {
  public:
    RoiRect() = default;
    explicit RoiRect(const QRect& r) { rect = r; }

    void fromJson(const QJsonObject& object) override;
    void fromText(QTextStream& stream, const QJsonObject& limits) override;
    void toJson(QJsonObject& object) const override;
    QString toText() const override;
    void draw(QPainter& painter) const override;
    void drawScaled(QPainter& painter, float sx, float sy) const override;
    bool hitHandle(const QPoint& point, int& code) const override;
    void setSelected(bool selected) override { this->selected = selected; }
    bool isSelected() const override { return selected; }
    void normalize() override {}
    bool containsNear(const QPoint& point) const override;
    cv::Mat mask() const override;
    void dragHandle(int code, const QPoint& from, const QPoint& to) override;
    void nudgePart(int part, int direction, int W, int H) override;
    void translate(int dx, int dy, int W, int H) override;
    QPoint anchorPoint() const override { return rect.topLeft(); }
    int typeCode() const override { return kShapeRect; }
    QString displayName() const override;
    int partCount() const override { return 2; }

    bool selected = false;
};
