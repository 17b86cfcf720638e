/*
 * Implements a region bounded by a list of vertices, from loading and saving to painting, hit
 * tests and editing. The vertices are the real data, and normalize() derives rect from them for
 * containsNear(), mask() and translate(). addPoint(), fromJson(), dragHandle() and nudgePart()
 * leave rect as it was, so callers must run normalize() before relying on it.
 */
#include "roi/RoiPolygon.h"

#include <QJsonArray>
#include <QPainter>
#include <QTextStream>
#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "app/TextCatalogue.h"
#include "roi/RoiGeometry.h"
#include "roi/ShapeSupport.h"

using namespace shape_support;

// A negative count gives an empty polygon without reading vertices, and points beyond kMaxPoints
// are dropped.
RoiPolygon::RoiPolygon(int count, const QPoint* vertices) {
    const int n = std::clamp(count, 0, kMaxPoints);
    for (int i = 0; i < n; ++i) {
        points.append(vertices[i]);
    }
    pointCount = n;
    normalize();
}

bool RoiPolygon::addPoint(const QPoint& p) {
    if (pointCount >= kMaxPoints) {
        return false;
    }
    // Cutting the list to pointCount first ensures that the new vertex lands at index pointCount.
    points.resize(pointCount);
    points.append(p);
    ++pointCount;
    return true;
}

// A missing array gives an empty polygon and a missing coordinate becomes 0. Unlike fromText(),
// this does not clamp to the image.
void RoiPolygon::fromJson(const QJsonObject& object) {
    const QJsonArray array = object.value(QStringLiteral("points")).toArray();
    points.clear();
    for (int i = 0; i < array.size() && i < kMaxPoints; ++i) {
        const QJsonObject p = array.at(i).toObject();
        points.append(
            QPoint(p.value(QStringLiteral("x")).toInt(), p.value(QStringLiteral("y")).toInt()));
    }
    pointCount = points.size();
}

// The vertex count comes from limits, not from the stream. toText() writes it first, so the caller
// must already have consumed it.
void RoiPolygon::fromText(QTextStream& stream, const QJsonObject& limits) {
    const int W = limits.value(QStringLiteral("width")).toInt();
    const int H = limits.value(QStringLiteral("height")).toInt();
    const int count = std::clamp(limits.value(QStringLiteral("pointCount")).toInt(), 0, kMaxPoints);
    points.clear();
    points.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Separate statements fix the reading order; as arguments of a single call, y could be
        // read before x.
        const int x = ClampCoordinate(ReadInt(stream), true, W, H);
        const int y = ClampCoordinate(ReadInt(stream), false, W, H);
        points.append(QPoint(x, y));
    }
    pointCount = count;
    normalize();
}

void RoiPolygon::toJson(QJsonObject& object) const {
    QJsonArray array;
    for (int i = 0; i < pointCount; ++i) {
        QJsonObject p;
        p.insert(QStringLiteral("x"), points[i].x());
        p.insert(QStringLiteral("y"), points[i].y());
        array.append(p);
    }
    object.insert(QStringLiteral("points"), array);
}

// A triangle gives "3 10 10 50 10 30 40 ", with a trailing space.
QString RoiPolygon::toText() const {
    QString text = QString::number(pointCount) + QLatin1Char(' ');
    for (int i = 0; i < pointCount; ++i) {
        text += QString::number(points[i].x()) + QLatin1Char(' ') + QString::number(points[i].y()) +
                QLatin1Char(' ');
    }
    return text;
}

void RoiPolygon::draw(QPainter& painter) const {
    painter.save();
    PrepareOutlinePen(painter, selected);
    painter.drawPolygon(points.constData(), pointCount);
    painter.restore();
}

void RoiPolygon::drawScaled(QPainter& painter, float sx, float sy) const {
    QVector<QPoint> scaled;
    scaled.reserve(pointCount);
    for (int i = 0; i < pointCount; ++i) {
        scaled.append(QPoint(Scale(points[i].x(), sx), Scale(points[i].y(), sy)));
    }
    painter.save();
    PrepareOutlinePen(painter, selected);
    painter.drawPolygon(scaled.constData(), scaled.size());
    painter.restore();
}

// Handles exist only while the polygon is selected. The code is the vertex index that dragHandle()
// expects, and the lowest index wins where vertices are close together.
bool RoiPolygon::hitHandle(const QPoint& point, int& code) const {
    code = -1;
    if (!selected) {
        return false;
    }
    for (int i = 0; i < pointCount; ++i) {
        if (PointNear(points[i], point, 20)) {
            code = i;
            return true;
        }
    }
    return false;
}

void RoiPolygon::normalize() {
    if (pointCount <= 0) {
        rect = QRect(0, 0, 0, 0);
        return;
    }
    int minX = points[0].x();
    int maxX = minX;
    int minY = points[0].y();
    int maxY = minY;
    for (int i = 1; i < pointCount; ++i) {
        minX = std::min(minX, points[i].x());
        maxX = std::max(maxX, points[i].x());
        minY = std::min(minY, points[i].y());
        maxY = std::max(maxY, points[i].y());
    }
    // The width is the plain difference: x from 10 to 50 gives 40, so QRect::right() is 49. Limits
    // tested against right() have to allow for that pixel.
    rect = QRect(minX, minY, maxX - minX, maxY - minY);
}

bool RoiPolygon::containsNear(const QPoint& point) const {
    const QRect box(rect.x() - 20, rect.y() - 20, rect.width() + 20, rect.height() + 20);
    // Small polygons are hard to hit, so the enlarged box is enough for them. Larger ones need a
    // point strictly inside the outline, as the test returns 0 on the edge itself.
    if (box.width() < 80 || box.height() < 80 || pointCount < 3) {
        return box.contains(point);
    }
    std::vector<cv::Point> contour;
    contour.reserve(pointCount);
    for (int i = 0; i < pointCount; ++i) {
        contour.emplace_back(points[i].x(), points[i].y());
    }
    return cv::pointPolygonTest(contour, cv::Point2f(point.x(), point.y()), false) > 0;
}

// The mask covers only the bounding box, with vertices shifted to its top-left corner. A polygon
// without width or height gives an empty matrix.
cv::Mat RoiPolygon::mask() const {
    if (rect.width() <= 0 || rect.height() <= 0) {
        return cv::Mat();
    }
    cv::Mat image = cv::Mat::zeros(rect.height(), rect.width(), CV_8UC1);
    std::vector<cv::Point> shifted;
    shifted.reserve(pointCount);
    for (int i = 0; i < pointCount; ++i) {
        shifted.emplace_back(points[i].x() - rect.x(), points[i].y() - rect.y());
    }
    const cv::Point* polygon = shifted.data();
    const int count = static_cast<int>(shifted.size());
    cv::fillPoly(image, &polygon, &count, 1, cv::Scalar(255), cv::LINE_8);
    return image;
}

void RoiPolygon::dragHandle(int code, const QPoint& from, const QPoint& to) {
    if (code < 0 || code >= pointCount) {
        return;
    }
    // Adding the movement, rather than jumping to the target, keeps the offset between finger and
    // vertex.
    points[code] += to - from;
}

// For a polygon the directions 0 to 3 mean up, left, down and right, one pixel each.
void RoiPolygon::nudgePart(int part, int direction, int W, int H) {
    if (part < 0 || part >= pointCount) {
        return;
    }
    QPoint& p = points[part];
    switch (direction) {
        case 0:
            p.ry() -= 1;
            break;
        case 1:
            p.rx() -= 1;
            break;
        case 2:
            p.ry() += 1;
            break;
        case 3:
            p.rx() += 1;
            break;
        default:
            break;
    }
    p.setX(ClampCoordinate(p.x(), true, W, H));
    p.setY(ClampCoordinate(p.y(), false, W, H));
}

// Shortens the movement so that the box stays within the image: with W = 640 and right() at 630, a
// dx of 20 becomes 9. The wider margin is left to the caller.
void RoiPolygon::translate(int dx, int dy, int W, int H) {
    if (rect.x() + dx < 0) {
        dx = -rect.x();
    }
    if (rect.y() + dy < 0) {
        dy = -rect.y();
    }
    if (rect.right() + dx >= W) {
        dx = W - rect.right() - 1;
    }
    if (rect.bottom() + dy >= H) {
        dy = H - rect.bottom() - 1;
    }
    for (int i = 0; i < pointCount; ++i) {
        points[i] += QPoint(dx, dy);
    }
    normalize();
}

QPoint RoiPolygon::anchorPoint() const {
    return pointCount > 0 ? points[0] : QPoint();
}

QString RoiPolygon::displayName() const {
    return UiText(76);
}
