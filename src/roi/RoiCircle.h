#pragma once

#include "roi/RoiShape.h"

// RoiCircle or ring (type code 4): centre (xc, yc), outer radius r, inner radius rn (0 = disc).
// Every edit keeps 0 <= rn <= r and rect = (xc - r, yc - r, 2r, 2r).
// Text record "0 xc yc P" with P = rn * 65536 + r; JSON {xc, yc, r, rn}.
// Parts for nudgePart: 0 inner radius, 1 outer radius, 2 centre.
class RoiCircle : public RoiShape {
  public:
    RoiCircle() = default;
    RoiCircle(int xc, int yc, int r, int rn);

    void fromJson(const QJsonObject& object) override;
    void fromText(QTextStream& stream, const QJsonObject& limits) override;
    void toJson(QJsonObject& object) const override;
    QString toText() const override;
    void draw(QPainter& painter) const override;
    void drawScaled(QPainter& painter, float sx, float sy) const override;
    bool hitHandle(const QPoint& point, int& code) const override;
    void setSelected(bool selected) override { this->selected = selected; }
    bool isSelected() const override { return selected; }
    // Centre and radius from rect, then renormalize().
    void normalize() override;
    bool containsNear(const QPoint& point) const override;
    cv::Mat mask() const override;
    void dragHandle(int code, const QPoint& from, const QPoint& to) override;
    void nudgePart(int part, int direction, int W, int H) override;
    void translate(int dx, int dy, int W, int H) override;
    QPoint anchorPoint() const override { return rect.topLeft(); }
    int typeCode() const override { return kShapeCircle; }
    QString displayName() const override;
    int partCount() const override { return 3; }

    // Restores the invariants from xc, yc, r, rn (r and rn never negative, rn <= r).
    void renormalize();

    int xc = 0;
    int yc = 0;
    int r = 0;
    int rn = 0;
    bool selected = false;
};
