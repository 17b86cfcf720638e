/*
 * Exercises the region shapes through their shared calls: reading and writing text records,
 * clamping into the image, hit testing, dragging, nudging, cloning, masks and drawing. Text
 * records go through one helper that takes off the leading number, creates the shape for a type
 * code, lets it read the rest and normalizes it; the other tests build shapes directly. Calls that
 * must respect the image get its size as arguments. Tables of cases print the failing input where
 * the values alone would not identify it.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTextStream>
#include <algorithm>
#include <memory>

#include "roi/RoiCircle.h"
#include "roi/RoiGeometry.h"
#include "roi/RoiPolygon.h"
#include "roi/RoiRect.h"

namespace {

// With the clamping margin of 3, coordinates in an image of this size end up between 3 and 1917
// across and between 3 and 1077 down.
constexpr int kW = 1920;
constexpr int kH = 1080;

// Reads a record the way the table reader does: leading field first, then the shape.
std::unique_ptr<RoiShape> ReadRecord(int type, const QString& record, int W = kW, int H = kH) {
    // QTextStream keeps a pointer to the string it reads, so the record is copied into a writable
    // local that outlives the stream.
    QString text = record;
    QTextStream stream(&text, QIODevice::ReadOnly);
    int leading = 0;
    stream >> leading;
    std::unique_ptr<RoiShape> shape = CreateShapeForType(type);
    // The leading number has already left the stream, so the shape gets it as pointCount. For a
    // polygon it is the number of vertices that follow; the rectangle and circle records here
    // carry 0.
    shape->fromText(stream, QJsonObject{{"width", W}, {"height", H}, {"pointCount", leading}});
    shape->normalize();
    return shape;
}

}  // namespace

TEST(Shapes, TextRecordsRoundTripByteForByte) {
    struct Case {
        int type;
        const char* record;
    } cases[] = {
        {kShapeRect, "0 10 20 300 400"},
        {kShapeCircle, "0 100 120 1310760"},  // rn 20 in the high half, r 40 in the low half
        {kShapeCircle, "0 500 500 100"},
        {kShapePolygon, "3 10 10 50 10 30 40 "},
    };
    for (const auto& c : cases) {
        auto shape = ReadRecord(c.type, QString::fromLatin1(c.record));
        EXPECT_EQ(shape->toText(), QString::fromLatin1(c.record)) << c.record;
        EXPECT_EQ(shape->typeCode(), c.type);
    }
    // A matching text could hide a wrong split of the packed number, so the fields are checked as
    // well: 1310760 = 20 * 65536 + 40.
    auto circle = ReadRecord(kShapeCircle, QStringLiteral("0 100 120 1310760"));
    const auto* c = static_cast<RoiCircle*>(circle.get());
    EXPECT_EQ(c->xc, 100);
    EXPECT_EQ(c->yc, 120);
    EXPECT_EQ(c->r, 40);
    EXPECT_EQ(c->rn, 20);
    // The box starts at the centre minus r and is 2 * r wide: 100 - 40 = 60, 120 - 40 = 80, size
    // 80.
    EXPECT_EQ(c->rect, QRect(60, 80, 80, 80));
}

// In the case with both radii, 3276830 = 50 * 65536 + 30. The outer 30 shrinks to 10 - 3 = 7, the
// inner 50 ends at 7 too, and packing gives 7 * 65536 + 7 = 458759. Polygon vertices are clamped
// one by one, so the outline may change its form.
TEST(Shapes, ReadingClampsIntoTheImage) {
    struct Case {
        int type;
        const char* record;
        const char* expected;
    } cases[] = {
        {kShapeRect, "0 0 1 5000 2000", "0 3 3 1917 1077"},
        {kShapeRect, "0 2 2 -7 -1", "0 3 3 3 3"},
        {kShapeRect, "0 300 400 10 20", "0 10 20 300 400"},  // swapped corners
        // Centre 10 px from the left border: r = xc - 3.
        {kShapeCircle, "0 10 500 30", "0 10 500 7"},
        // Near the right border: r = W - xc - 1.
        {kShapeCircle, "0 1900 500 50", "0 1900 500 19"},
        // Inner radius fitted the same way, then cut to the outer one.
        {kShapeCircle, "0 10 500 3276830", "0 10 500 458759"},
        {kShapePolygon, "3 0 1 9000 2 5 9000 ", "3 3 3 1917 3 5 1077 "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadRecord(c.type, QString::fromLatin1(c.record))->toText(),
                  QString::fromLatin1(c.expected))
            << c.record;
    }
}

// Whatever a record holds, the shape read from it lies in the image, however small the image:
// the detection must never get a region beyond it.
TEST(Shapes, ReadingKeepsEveryShapeInsideTinyImages) {
    // A margin of 3 on both sides cannot fit into the short sides used here, so the cases check
    // containment and no exact coordinates. In "0 9 9 70000" the last number unpacks to rn 1 and r
    // 4464, far beyond the 3x3 image.
    struct Case {
        int type;
        const char* record;
        int W;
        int H;
    } cases[] = {
        {kShapeCircle, "0 25 3 3", 257, 1},  {kShapeCircle, "0 0 0 5", 1, 1},
        {kShapeCircle, "0 9 9 70000", 3, 3}, {kShapeRect, "0 25 3 40 9", 257, 1},
        {kShapeRect, "0 0 0 9 9", 2, 2},     {kShapePolygon, "3 0 0 9 0 5 9 ", 3, 257},
    };
    for (const auto& c : cases) {
        const auto shape = ReadRecord(c.type, QString::fromLatin1(c.record), c.W, c.H);
        const QRect r = shape->rect;
        // An empty box counts as one pixel. Without the max, a box of zero width at x = W would
        // pass although it starts outside the image.
        EXPECT_TRUE(r.x() >= 0 && r.y() >= 0 && r.x() + std::max(r.width(), 1) <= c.W &&
                    r.y() + std::max(r.height(), 1) <= c.H)
            << c.record << " in " << c.W << "x" << c.H << ": " << r.x() << "," << r.y() << " "
            << r.width() << "x" << r.height();
    }
}

// The rule is 0 <= rn <= r after construction, nudging and dragging, with the box following the
// centre and the outer radius.
TEST(Shapes, CircleRadiusInvariants) {
    RoiCircle inner(100, 100, 40, 60);
    EXPECT_EQ(inner.rn, 40);
    RoiCircle negative(100, 100, 40, -5);
    EXPECT_EQ(negative.rn, 0);

    RoiCircle nudged(500, 500, 40, 5);
    nudged.nudgePart(0, 3, kW, kH);  // inner radius -10
    EXPECT_EQ(nudged.rn, 0);
    nudged.nudgePart(1, 0, kW, kH);  // outer radius +10
    EXPECT_EQ(nudged.r, 50);
    // Direction 0 grows a radius by 10 and direction 3 shrinks it by 10, but for the centre
    // direction 3 means one pixel to the right.
    nudged.nudgePart(0, 0, kW, kH);
    EXPECT_EQ(nudged.rn, 10);
    nudged.nudgePart(2, 3, kW, kH);  // centre right
    EXPECT_EQ(nudged.xc, 501);
    EXPECT_EQ(nudged.rect, QRect(451, 450, 100, 100));

    RoiCircle dragged(500, 500, 40, 30);
    // The new radius is the pointer's distance from the centre, sqrt(12 * 12 + 5 * 5) = 13, not
    // the distance dragged from (0, 0). The inner radius of 30 would then be larger and is cut to
    // 13.
    dragged.dragHandle(7, QPoint(0, 0), QPoint(500 + 12, 500 + 5));  // distance 13
    EXPECT_EQ(dragged.r, 13);
    EXPECT_EQ(dragged.rn, 13);
    EXPECT_EQ(dragged.rect, QRect(487, 487, 26, 26));
}

// Codes run row by row: 0 to 2 along the top, 3 and 4 at the left and right, 5 to 7 along the
// bottom. An unselected shape offers no handle, even exactly on a corner.
TEST(Shapes, RectangleHandles) {
    RoiRect rect(QRect(QPoint(100, 100), QPoint(299, 199)));
    // No handle has the code 99, so finding -1 afterwards proves that a miss writes the code too.
    int code = 99;
    EXPECT_FALSE(rect.hitHandle(QPoint(100, 100), code));
    EXPECT_EQ(code, -1);
    rect.setSelected(true);
    struct Case {
        QPoint p;
        int code;
    } cases[] = {
        {{100, 100}, 0},  {{200, 101}, 1},  {{299, 100}, 2},  {{101, 150}, 3},
        {{298, 150}, 4},  {{100, 199}, 5},  {{200, 198}, 6},  {{299, 199}, 7},
        {{200, 150}, -1}, {{600, 600}, -1}, {{100, 250}, -1},  // below the left edge's span
    };
    for (const auto& c : cases) {
        int got = 99;
        EXPECT_EQ(rect.hitHandle(c.p, got), c.code >= 0) << c.p.x() << "," << c.p.y();
        EXPECT_EQ(got, c.code) << c.p.x() << "," << c.p.y();
    }
}

// The handle is a band of 20 pixels on both sides of r, split into eight directions; (430, 570) is
// about 99 from the centre and hits. Unlike on the rectangle, codes 0 to 2 lie at the bottom and 5
// to 7 at the top.
TEST(Shapes, CircleHandles) {
    RoiCircle circle(500, 500, 100, 0);
    int code = 99;
    EXPECT_FALSE(circle.hitHandle(QPoint(600, 500), code));
    EXPECT_EQ(code, -1);
    circle.setSelected(true);
    struct Case {
        QPoint p;
        int code;
    } cases[] = {
        {{500, 500}, -1},  // centre is inside r - 20
        {{500, 600}, 1},  {{500, 400}, 6}, {{600, 500}, 4}, {{400, 500}, 3},  {{430, 570}, 0},
        {{570, 570}, 2},  {{430, 430}, 5}, {{570, 430}, 7}, {{500, 650}, -1},  // beyond r + 20
    };
    for (const auto& c : cases) {
        int got = 99;
        EXPECT_EQ(circle.hitHandle(c.p, got), c.code >= 0) << c.p.x() << "," << c.p.y();
        EXPECT_EQ(got, c.code) << c.p.x() << "," << c.p.y();
    }
}

TEST(Shapes, PolygonHandlesAndSelection) {
    const QPoint small[] = {{100, 100}, {140, 100}, {140, 140}};
    RoiPolygon polygon(3, small);
    EXPECT_EQ(polygon.rect, QRect(100, 100, 40, 40));
    int code = 99;
    EXPECT_FALSE(polygon.hitHandle(QPoint(140, 100), code));
    polygon.setSelected(true);
    // The point is 5 pixels off vertex 1 in both directions and still hits; the code is the vertex
    // index.
    EXPECT_TRUE(polygon.hitHandle(QPoint(145, 105), code));
    EXPECT_EQ(code, 1);
    // The small box grows 20 px left and up only.
    EXPECT_TRUE(polygon.containsNear(QPoint(81, 81)));
    EXPECT_TRUE(polygon.containsNear(QPoint(105, 135)));  // outside the triangle, inside the box
    EXPECT_FALSE(polygon.containsNear(QPoint(150, 150)));

    const QPoint big[] = {{100, 100}, {300, 100}, {300, 300}};
    RoiPolygon large(3, big);
    // At 200 pixels the outline decides instead of the box. Where between 40 and 200 pixels the
    // rule changes is not checked here.
    EXPECT_TRUE(large.containsNear(QPoint(280, 150)));
    EXPECT_FALSE(large.containsNear(QPoint(150, 280)));  // in the box, outside the outline
    EXPECT_FALSE(large.containsNear(QPoint(200, 100)));  // on the outline
}

// Unlike handles, this test needs no selection. The rectangle covers 100 to 149 and so grows to 80
// to 169; the circle reaches r + 20 = 30 from its centre, which x = 170 just meets.
TEST(Shapes, RectangleAndCircleSelectionGrowsTwentyPixels) {
    RoiRect rect(QRect(100, 100, 50, 50));
    EXPECT_TRUE(rect.containsNear(QPoint(80, 80)));
    EXPECT_TRUE(rect.containsNear(QPoint(169, 169)));
    EXPECT_FALSE(rect.containsNear(QPoint(79, 100)));
    RoiCircle circle(200, 200, 10, 0);
    EXPECT_TRUE(circle.containsNear(QPoint(170, 200)));
    EXPECT_FALSE(circle.containsNear(QPoint(169, 200)));
}

TEST(Shapes, Masks) {
    RoiRect rect(QRect(10, 20, 30, 40));
    // A mask has the size of the shape's box and counts from the box corner, not from the image
    // origin.
    cv::Mat m = rect.mask();
    EXPECT_EQ(m.type(), CV_8UC1);
    EXPECT_EQ(m.cols, 30);
    EXPECT_EQ(m.rows, 40);
    EXPECT_EQ(cv::countNonZero(m), 30 * 40);

    RoiCircle ring(100, 100, 20, 10);
    m = ring.mask();
    // Asserted because at() does not check its indices in release builds, so reading on with a
    // wrong size could leave the matrix.
    ASSERT_EQ(m.cols, 40);
    EXPECT_EQ(m.at<uchar>(20, 20), 0);         // centre lies in the hole
    // at() takes the row first. The box starts at (80, 80), which puts the centre at row 20,
    // column 20, and this pixel 15 to its right.
    EXPECT_EQ(m.at<uchar>(20, 20 + 15), 255);  // between rn and r
    EXPECT_EQ(m.at<uchar>(0, 0), 0);           // corner outside the disc
    RoiCircle disc(100, 100, 20, 0);
    EXPECT_EQ(disc.mask().at<uchar>(20, 20), 255);

    const QPoint tri[] = {{10, 10}, {50, 10}, {10, 50}};
    RoiPolygon polygon(3, tri);
    m = polygon.mask();
    ASSERT_EQ(m.cols, 40);
    ASSERT_EQ(m.rows, 40);
    // (5, 5) is image point (15, 15), inside the slanted side x + y = 60; (35, 35) is (45, 45),
    // well beyond it.
    EXPECT_EQ(m.at<uchar>(5, 5), 255);
    EXPECT_EQ(m.at<uchar>(35, 35), 0);

    EXPECT_TRUE(RoiPolygon().mask().empty());
    EXPECT_TRUE(RoiCircle().mask().empty());
}

TEST(Shapes, JsonCopiesCompareEqual) {
    const QPoint pts[] = {{10, 10}, {50, 10}, {30, 40}, {12, 33}};
    std::unique_ptr<RoiShape> shapes[] = {
        std::make_unique<RoiRect>(QRect(5, 6, 70, 80)),
        std::make_unique<RoiCircle>(300, 200, 50, 20),
        std::make_unique<RoiPolygon>(4, pts),
    };
    for (const auto& s : shapes) {
        std::unique_ptr<RoiShape> copy = CloneShape(*s);
        EXPECT_TRUE(copy->sameAs(*s));
        EXPECT_EQ(copy->rect, s->rect);
        EXPECT_EQ(copy->toText(), s->toText());
        // The shapes lie clear of the right border, so a shift of one pixel is not clamped away.
        // The original must stay as it was, or the two would still compare equal.
        copy->translate(1, 0, kW, kH);
        copy->normalize();
        EXPECT_FALSE(copy->sameAs(*s));
    }
    // Same JSON keys never make different shape types equal.
    EXPECT_FALSE(shapes[0]->sameAs(*shapes[1]));
}

TEST(Shapes, RectangleDragsAndNudges) {
    struct Case {
        int code;
        QRect expected;
    } cases[] = {
        {0, QRect(QPoint(105, 97), QPoint(200, 200))},
        {1, QRect(QPoint(100, 97), QPoint(200, 200))},
        {2, QRect(QPoint(100, 97), QPoint(205, 200))},
        {3, QRect(QPoint(105, 100), QPoint(200, 200))},
        {4, QRect(QPoint(100, 100), QPoint(205, 200))},
        {5, QRect(QPoint(105, 100), QPoint(200, 197))},
        {6, QRect(QPoint(100, 100), QPoint(200, 197))},
        {7, QRect(QPoint(100, 100), QPoint(205, 197))},
        {8, QRect(QPoint(100, 100), QPoint(200, 200))},
    };
    for (const auto& c : cases) {
        RoiRect rect(QRect(QPoint(100, 100), QPoint(200, 200)));
        // The pointer moves by (5, -3) and the code decides which edges follow: code 0 takes left
        // to 105 and top to 97, code 3 takes left alone. Code 8 is no handle and changes nothing.
        rect.dragHandle(c.code, QPoint(10, 10), QPoint(15, 7));
        EXPECT_EQ(rect.rect, c.expected) << c.code;
    }
    RoiRect corner(QRect(QPoint(3, 3), QPoint(50, 50)));
    corner.nudgePart(0, 1, kW, kH);  // left edge left: held at 3
    EXPECT_EQ(corner.rect.left(), 3);
    corner.nudgePart(1, 3, kW, kH);  // right edge right
    EXPECT_EQ(corner.rect.right(), 51);
    EXPECT_EQ(corner.partCount(), 2);
}

TEST(Shapes, PolygonTranslateStaysInsideTheImage) {
    const QPoint pts[] = {{10, 10}, {50, 10}, {30, 40}};
    RoiPolygon polygon(3, pts);
    // The shift is shortened as a whole, here to (-10, -10), so the outline keeps its form. The
    // limits are 0 and size - 1, without the margin of 3 used when reading.
    polygon.translate(-100, -100, 200, 100);
    EXPECT_EQ(polygon.rect.topLeft(), QPoint(0, 0));
    polygon.translate(1000, 1000, 200, 100);
    EXPECT_EQ(polygon.rect.right(), 199);
    EXPECT_EQ(polygon.rect.bottom(), 99);
    EXPECT_EQ(polygon.anchorPoint(), polygon.points[0]);
    polygon.nudgePart(0, 1, 200, 100);
    polygon.nudgePart(7, 1, 200, 100);  // no such vertex: ignored
    // The box is 40 wide and ends at 199, so vertex 0 stood at 160 before the nudge to the left.
    EXPECT_EQ(polygon.points[0].x(), 159);
}

TEST(Geometry, ClampHelpers) {
    struct Case {
        int value;
        bool isX;
        int expected;
    } coordinates[] = {{0, true, 3},       {2, true, 3},        {3, true, 3},   {1917, true, 1917},
                       {1918, true, 1917}, {1078, false, 1077}, {-50, false, 3}};
    for (const auto& c : coordinates) {
        EXPECT_EQ(ClampCoordinate(c.value, c.isX, kW, kH), c.expected) << c.value;
    }
    struct RectCase {
        QRect in;
        bool keepSize;
        QRect expected;
    } rects[] = {
        {QRect(QPoint(-10, 0), QPoint(40, 20)), true, QRect(QPoint(3, 3), QPoint(53, 23))},
        {QRect(QPoint(180, 90), QPoint(210, 120)), true, QRect(QPoint(167, 67), QPoint(197, 97))},
        {QRect(QPoint(-10, 0), QPoint(250, 20)), false, QRect(QPoint(3, 3), QPoint(197, 20))},
        {QRect(QPoint(50, 60), QPoint(10, 20)), false, QRect(QPoint(10, 20), QPoint(50, 60))},
    };
    for (const auto& c : rects) {
        QRect r = c.in;
        // ClampRect changes its argument. With keepSize the box moves whole, so -10 to 40 becomes
        // 3 to 53; without it the edges are clamped separately and swapped corners are put in
        // order.
        ClampRect(r, 200, 100, c.keepSize);
        EXPECT_EQ(r, c.expected);
    }
    // The difference must be strictly below the tolerance, which is itself held between 3 and 50.
    EXPECT_TRUE(Near(10, 12, 0));  // tolerance raised to 3
    EXPECT_FALSE(Near(10, 13, 0));
    EXPECT_FALSE(Near(0, 50, 500));  // tolerance cut to 50
    EXPECT_TRUE(Near(0, 49, 500));
    // Being near the line is not enough: the third value must also lie in the span 0 to 5, ends
    // included.
    EXPECT_TRUE(NearEdge(10, 11, 5, 0, 5, 3));
    EXPECT_FALSE(NearEdge(10, 11, 6, 0, 5, 3));
}

TEST(Shapes, DrawingUsesAThickPenMagentaWhenSelected) {
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        // The inner block destroys the painter, which ends painting before the pixels are read.
        QPainter painter(&image);
        painter.setPen(QPen(Qt::green));
        RoiRect plain(QRect(10, 10, 50, 50));
        plain.draw(painter);
        RoiRect chosen(QRect(100, 10, 50, 50));
        chosen.setSelected(true);
        chosen.draw(painter);
        RoiCircle ring(100, 140, 40, 20);
        // Drawn after the selected rectangle and still expected in green, so a selected shape must
        // not leave its magenta pen in the painter.
        ring.drawScaled(painter, 1.0f, 1.0f);
    }
    EXPECT_EQ(image.pixelColor(10, 30), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(11, 30), QColor(Qt::green));  // width 3 reaches past the edge
    EXPECT_EQ(image.pixelColor(100, 30), QColor(Qt::magenta));
    EXPECT_EQ(image.pixelColor(80, 140), QColor(Qt::yellow));  // inner circle always yellow
    EXPECT_EQ(image.pixelColor(60, 140), QColor(Qt::green));

    QImage scaled(100, 100, QImage::Format_RGB32);
    scaled.fill(Qt::black);
    {
        QPainter painter(&scaled);
        painter.setPen(QPen(Qt::white));
        RoiRect(QRect(40, 40, 80, 80)).drawScaled(painter, 0.5f, 0.5f);
    }
    // At half scale the box spans 20 to 60 in both directions, so this pixel is on its left edge,
    // while (40, 30) is inside and stays black because shapes are not filled.
    EXPECT_EQ(scaled.pixelColor(20, 30), QColor(Qt::white));
    EXPECT_EQ(scaled.pixelColor(40, 30), QColor(Qt::black));
}
