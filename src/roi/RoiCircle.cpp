/*
 * Implements a circular region with centre (xc, yc), outer radius r and inner radius rn, whose
 * mask is a ring when rn is above 0. The fields and rect describe the same circle: renormalize()
 * derives rect from the fields, normalize() the fields from rect. Loading, dragging and nudging
 * set the fields, while translate() moves rect alone, so normalize() has to follow before the
 * centre moves too.
 */
#include "roi/RoiCircle.h"

#include <QPainter>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "app/TextCatalogue.h"
#include "roi/RoiGeometry.h"
#include "roi/ShapeSupport.h"

using namespace shape_support;

namespace {

// Keeps one radius inside the image around the centre (tests in this order, each on the
// current value).
int FitRadius(int radius, int xc, int yc, int W, int H) {
    // With W = 640 and xc = 600, a radius of 100 reaches 700 and becomes 640 - 600 - 1 = 39.
    if (xc + radius > W) {
        radius = W - xc - 1;
    }
    if (xc - radius < 0) {
        // This goes negative for a centre closer than 3 to the edge: xc = 2 gives -1, which the
        // final clamp raises to 0.
        radius = xc - 3;
    }
    if (yc + radius > H) {
        radius = H - yc - 1;
    }
    if (yc - radius < 0) {
        radius = yc - 3;
    }
    // The steps above keep a normal image's circle inside; a tiny image can leave none.
    return std::clamp(radius, 0, std::max(0, std::min({xc, yc, W - xc, H - yc})));
}

}  // namespace

RoiCircle::RoiCircle(int xc, int yc, int r, int rn) : xc(xc), yc(yc), r(r), rn(rn) {
    renormalize();
}

void RoiCircle::renormalize() {
    // The outer radius is corrected first because the inner one is then limited by it.
    if (r < 0) {
        r = 0;
    }
    if (rn > r) {
        rn = r;
    } else if (rn < 0) {
        rn = 0;
    }
    // The side is exactly 2 * r so that normalize() gets the same values back: centre (100, 80)
    // with r = 30 gives a 60 x 60 rectangle at (70, 50).
    rect = QRect(xc - r, yc - r, 2 * r, 2 * r);
}

void RoiCircle::fromJson(const QJsonObject& object) {
    xc = object.value(QStringLiteral("xc")).toInt();
    yc = object.value(QStringLiteral("yc")).toInt();
    r = object.value(QStringLiteral("r")).toInt();
    rn = object.value(QStringLiteral("rn")).toInt();
    renormalize();
}

void RoiCircle::fromText(QTextStream& stream, const QJsonObject& limits) {
    const int W = limits.value(QStringLiteral("width")).toInt();
    const int H = limits.value(QStringLiteral("height")).toInt();
    // The stream must already be past the leading 0 that toText() writes. The centre is clamped
    // first because FitRadius() measures from it.
    xc = ClampCoordinate(ReadInt(stream), true, W, H);
    yc = ClampCoordinate(ReadInt(stream), false, W, H);
    // Split as unsigned so a negative packed value cannot give a negative radius.
    const auto packed = static_cast<quint32>(ReadInt(stream));
    // 655410 is 10 * 65536 + 50, so r becomes 50 and rn becomes 10.
    r = static_cast<int>(packed & 0xFFFFu);
    rn = static_cast<int>(packed >> 16);
    r = FitRadius(r, xc, yc, W, H);
    rn = FitRadius(rn, xc, yc, W, H);
    renormalize();
}

void RoiCircle::toJson(QJsonObject& object) const {
    object.insert(QStringLiteral("xc"), xc);
    object.insert(QStringLiteral("yc"), yc);
    object.insert(QStringLiteral("r"), r);
    object.insert(QStringLiteral("rn"), rn);
}

QString RoiCircle::toText() const {
    return QStringLiteral("0 %1 %2 %3").arg(xc).arg(yc).arg(rn * 65536 + r);
}

void RoiCircle::draw(QPainter& painter) const {
    drawScaled(painter, 1.0f, 1.0f);
}

void RoiCircle::drawScaled(QPainter& painter, float sx, float sy) const {
    painter.save();
    PrepareOutlinePen(painter, selected);
    painter.drawEllipse(Scale(rect.x(), sx), Scale(rect.y(), sy), Scale(rect.width(), sx),
                        Scale(rect.height(), sy));
    QPen inner = painter.pen();
    inner.setColor(Qt::yellow);
    painter.setPen(inner);
    painter.drawEllipse(Scale(xc - rn, sx), Scale(yc - rn, sy), Scale(2 * rn, sx),
                        Scale(2 * rn, sy));
    painter.restore();
}

bool RoiCircle::hitHandle(const QPoint& p, int& code) const {
    code = -1;
    if (!selected) {
        return false;
    }
    const qint64 dx = p.x() - xc;
    const qint64 dy = p.y() - yc;
    // Squared distances are compared in 64 bits, which needs no square root.
    const qint64 d2 = dx * dx + dy * dy;
    const qint64 outer = r + 20;
    const qint64 inner = r - 20;
    if (d2 > outer * outer || d2 < inner * inner) {
        return false;
    }
    // Codes run row by row as seen on screen, where y grows downwards: 0 to 2 below the centre
    // from left to right, 3 left, 4 right, 5 to 7 above it from left to right.
    if (Near(xc, p.x(), 20)) {
        code = p.y() > yc ? 1 : 6;
    } else if (Near(yc, p.y(), 20)) {
        code = p.x() >= xc ? 4 : 3;
    } else if (p.y() > yc) {
        code = p.x() < xc ? 0 : 2;
    } else {
        code = p.x() < xc ? 5 : 7;
    }
    return true;
}

void RoiCircle::normalize() {
    // The shorter side decides and the top left corner stays: a 60 x 40 rectangle gives r = 20,
    // with the centre 20 right of and below that corner.
    r = std::min(rect.width() / 2, rect.height() / 2);
    xc = rect.x() + r;
    yc = rect.y() + r;
    renormalize();
}

bool RoiCircle::containsNear(const QPoint& point) const {
    // Tests the enlarged bounding box, not the circle, so points in its corners count as well.
    return rect.adjusted(-20, -20, 20, 20).contains(point);
}

cv::Mat RoiCircle::mask() const {
    if (r <= 0) {
        return cv::Mat();
    }
    const int size = 2 * r;
    // Mask coordinates start at the top left corner of rect, which puts the centre at (r, r).
    const cv::Point centre(r, r);
    cv::Mat outer = cv::Mat::zeros(size, size, CV_8UC1);
    cv::circle(outer, centre, r, cv::Scalar(255), cv::FILLED, cv::LINE_8);
    if (rn <= 0) {
        return outer;  // a radius-0 circle would still blank the centre pixel
    }
    cv::Mat inner(size, size, CV_8UC1, cv::Scalar(255));
    cv::circle(inner, centre, rn, cv::Scalar(0), cv::FILLED, cv::LINE_8);
    cv::Mat ring;
    cv::bitwise_and(outer, inner, ring);
    return ring;
}

void RoiCircle::dragHandle(int code, const QPoint& from, const QPoint& to) {
    const double dx = to.x() - xc;
    const double dy = to.y() - yc;
    // The centre stays fixed and the radius becomes its distance to the pointer, whichever handle
    // was taken: from (100, 100) to (130, 140) gives 50. renormalize() then lowers rn if it
    // exceeds the new r.
    r = static_cast<int>(std::sqrt(dx * dx + dy * dy));
    renormalize();
}

void RoiCircle::nudgePart(int part, int direction, int W, int H) {
    // For the two radii the direction selects a step size; for any other part it means up, left,
    // down or right by one pixel.
    static const int kSteps[4] = {10, 1, -1, -10};
    if (direction < 0 || direction > 3) {
        return;
    }
    if (part == 0) {
        rn += kSteps[direction];
    } else if (part == 1) {
        r += kSteps[direction];
    } else {
        switch (direction) {
            case 0:
                --yc;
                break;
            case 1:
                --xc;
                break;
            case 2:
                ++yc;
                break;
            default:
                ++xc;
                break;
        }
    }
    renormalize();
    // Only rect is passed, so a correction made here reaches xc, yc and r through normalize().
    ClampRect(rect, W, H, false);
}

void RoiCircle::translate(int dx, int dy, int W, int H) {
    rect.translate(dx, dy);
}

QString RoiCircle::displayName() const {
    return UiText(75);
}
