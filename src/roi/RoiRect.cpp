/*
 * Keeps an axis-aligned rectangle as its inclusive corner coordinates in rect, which the loading,
 * saving, painting and editing code all share. JSON and text hold the same four numbers, but only
 * the text path clamps and orders them. For editing, hitHandle() turns a touch into a handle code
 * and dragHandle() applies a movement to the edges that code stands for, so the two must agree on
 * the numbering. nudgePart() instead steps one of two opposite corners by a pixel.
 */
#include "roi/RoiRect.h"

#include <QPainter>
#include <QTextStream>
#include <utility>

#include "app/TextCatalogue.h"
#include "roi/RoiGeometry.h"
#include "roi/ShapeSupport.h"

using namespace shape_support;

// The last two values are corner coordinates, not a size: x 10 and right 19 give a width of 10. A
// missing key reads as 0, and the corners are taken as they come, without clamping or swapping.
void RoiRect::fromJson(const QJsonObject& object) {
    rect.setCoords(object.value(QStringLiteral("x")).toInt(),
                   object.value(QStringLiteral("y")).toInt(),
                   object.value(QStringLiteral("right")).toInt(),
                   object.value(QStringLiteral("bottom")).toInt());
}

void RoiRect::fromText(QTextStream& stream, const QJsonObject& limits) {
    const int W = limits.value(QStringLiteral("width")).toInt();
    const int H = limits.value(QStringLiteral("height")).toInt();
    // Each value is read in its own statement because the stream must be consumed in record order,
    // and the evaluation order of arguments in a single call is unspecified. A record that ends
    // early supplies 0 for the rest.
    int left = ClampCoordinate(ReadInt(stream), true, W, H);
    int top = ClampCoordinate(ReadInt(stream), false, W, H);
    int right = ClampCoordinate(ReadInt(stream), true, W, H);
    int bottom = ClampCoordinate(ReadInt(stream), false, W, H);
    // A hand-edited record may have its corners swapped; a reversed rectangle has no mask.
    if (left > right) {
        std::swap(left, right);
    }
    if (top > bottom) {
        std::swap(top, bottom);
    }
    rect.setCoords(left, top, right, bottom);
}

void RoiRect::toJson(QJsonObject& object) const {
    // An empty rect has right = x - 1, so a default shape writes right and bottom as -1 and
    // fromJson() restores it as empty.
    object.insert(QStringLiteral("x"), rect.x());
    object.insert(QStringLiteral("y"), rect.y());
    object.insert(QStringLiteral("right"), rect.right());
    object.insert(QStringLiteral("bottom"), rect.bottom());
}

QString RoiRect::toText() const {
    // After the leading 0 the order must match the reads in fromText(): corners (10, 20) and (109,
    // 69) give "0 10 20 109 69".
    return QStringLiteral("0 %1 %2 %3 %4")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.right())
        .arg(rect.bottom());
}

void RoiRect::draw(QPainter& painter) const {
    painter.save();
    PrepareOutlinePen(painter, selected);
    painter.drawRect(rect);
    painter.restore();
}

void RoiRect::drawScaled(QPainter& painter, float sx, float sy) const {
    painter.save();
    PrepareOutlinePen(painter, selected);
    // Position and size are truncated separately, so the painted right edge can differ from the
    // scaled right coordinate: x 3 and width 3 at 0.5 give 1 and 1.
    painter.drawRect(Scale(rect.x(), sx), Scale(rect.y(), sy), Scale(rect.width(), sx),
                     Scale(rect.height(), sy));
    painter.restore();
}

bool RoiRect::hitHandle(const QPoint& p, int& code) const {
    code = -1;
    if (!selected) {
        return false;
    }
    // Corners are tested before edges, since a touch near a corner may also lie near an edge and
    // must resize both directions. On a small rectangle several corners can match; the first in
    // this list wins.
    const struct {
        QPoint corner;
        int code;
    } corners[] = {
        {rect.topLeft(), 0}, {rect.topRight(), 2}, {rect.bottomLeft(), 5}, {rect.bottomRight(), 7}};
    for (const auto& c : corners) {
        if (PointNear(c.corner, p, 20)) {
            code = c.code;
            return true;
        }
    }
    // The edge tolerance follows the size: a width of 100 gives 25 for the left and right edges, a
    // width below 4 gives 0.
    const int xTol = rect.width() / 4;
    const int yTol = rect.height() / 4;
    if (NearEdge(rect.x(), p.x(), p.y(), rect.top(), rect.bottom(), xTol)) {
        code = 3;
    } else if (NearEdge(rect.right(), p.x(), p.y(), rect.top(), rect.bottom(), xTol)) {
        code = 4;
    } else if (NearEdge(rect.y(), p.y(), p.x(), rect.left(), rect.right(), yTol)) {
        code = 1;
    } else if (NearEdge(rect.bottom(), p.y(), p.x(), rect.left(), rect.right(), yTol)) {
        code = 6;
    }
    return code >= 0;
}

bool RoiRect::containsNear(const QPoint& point) const {
    // Touches up to 20 pixels outside count as well: with left 100 and right 199, x from 80 to 219
    // is accepted.
    return rect.adjusted(-20, -20, 20, 20).contains(point);
}

cv::Mat RoiRect::mask() const {
    // QRect's width is right - left + 1, so a reversed or empty rect reaches zero or less here and
    // must not become a matrix size.
    if (rect.width() <= 0 || rect.height() <= 0) {
        return cv::Mat();
    }
    return cv::Mat(rect.height(), rect.width(), CV_8UC1, cv::Scalar(255));
}

// Each case changes only the edges its handle touches, so the opposite side stays put while the
// size changes. An unknown code, including the -1 of a missed touch, leaves rect alone.
void RoiRect::dragHandle(int code, const QPoint& from, const QPoint& to) {
    const int dx = to.x() - from.x();
    const int dy = to.y() - from.y();
    switch (code) {
        case 0:
            rect.setTopLeft(rect.topLeft() + QPoint(dx, dy));
            break;
        case 1:
            rect.setTop(rect.top() + dy);
            break;
        case 2:
            rect.setTop(rect.top() + dy);
            rect.setRight(rect.right() + dx);
            break;
        case 3:
            rect.setLeft(rect.left() + dx);
            break;
        case 4:
            rect.setRight(rect.right() + dx);
            break;
        case 5:
            rect.setLeft(rect.left() + dx);
            rect.setBottom(rect.bottom() + dy);
            break;
        case 6:
            rect.setBottom(rect.bottom() + dy);
            break;
        case 7:
            rect.setBottomRight(rect.bottomRight() + QPoint(dx, dy));
            break;
        default:
            break;
    }
}

void RoiRect::nudgePart(int part, int direction, int W, int H) {
    // Part 0 is the top-left corner; every other value moves the bottom-right one. Directions are
    // 0 up, 1 left, 2 down and 3 right, one edge by one pixel per call.
    if (part == 0) {
        switch (direction) {
            case 0:
                rect.setTop(rect.top() - 1);
                break;
            case 1:
                rect.setLeft(rect.left() - 1);
                break;
            case 2:
                rect.setTop(rect.top() + 1);
                break;
            case 3:
                rect.setLeft(rect.left() + 1);
                break;
            default:
                break;
        }
    } else {
        switch (direction) {
            case 0:
                rect.setBottom(rect.bottom() - 1);
                break;
            case 1:
                rect.setRight(rect.right() - 1);
                break;
            case 2:
                rect.setBottom(rect.bottom() + 1);
                break;
            case 3:
                rect.setRight(rect.right() + 1);
                break;
            default:
                break;
        }
    }
    ClampRect(rect, W, H, false);
}

void RoiRect::translate(int dx, int dy, int W, int H) {
    rect.translate(dx, dy);
}

QString RoiRect::displayName() const {
    return UiText(74);
}
