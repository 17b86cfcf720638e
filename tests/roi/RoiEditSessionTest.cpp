/*
 * Drives RoiEditSession with the calls a touch screen would make and checks the region table it
 * edits. A drawing starts with requestShape, collects points through press and move, and ends with
 * release or, for a clicked polygon, endPolygon; the returned Notice tells whether a region was
 * added. Session and test share one table, so tests also write parameters straight into it and
 * expect the session to pick them up. The last test needs no session: it compares two tables and
 * checks the change records that describe their differences.
 */
#include <gtest/gtest.h>

#include "app/TextCatalogue.h"
#include "roi/IgnorePoints.h"
#include "roi/RegionChangeRecords.h"
#include "roi/RoiCircle.h"
#include "roi/RoiEditSession.h"
#include "roi/RoiPolygon.h"
#include "roi/RoiRect.h"
#include "support/TestSupport.h"

namespace {

constexpr int kW = 640;
constexpr int kH = 480;
using Notice = RoiEditSession::Notice;

// Functions left out of the list keep their default state. The filter size 3 and area 100 come
// back later as paramA and paramC of a new defect region.
RegionEditOptions Options(std::initializer_list<int> functions) {
    RegionEditOptions o;
    for (int f : functions) {
        o.functionEnabled[f] = true;
    }
    o.filterSize = 3;
    o.area = 100;
    o.width = kW;
    o.height = kH;
    return o;
}

class EditSession : public ::testing::Test {
  protected:
    // A rectangle from a to b drawn by the finger.
    Notice drawRect(QPoint a, QPoint b) {
        // The shape has to be requested before the press; without a request, a press selects or
        // drags an existing region instead.
        session.requestShape(kShapeRect, false);
        session.press(a);
        session.move((a + b) / 2);
        session.move(b);
        return session.release();
    }
    const RoiShape* region(int i) const { return table.Region(0, i); }

    CameraRegionTable table{0};
    // The session works on the table declared above it, so that order matters: the table is built
    // first and destroyed last.
    RoiEditSession session{table, Options({kFuncDefect, kFuncSpot, kFuncSimilarity})};
};

TEST_F(EditSession, EachShapeIsDrawnFromTouchPoints) {
    EXPECT_EQ(drawRect({100, 100}, {200, 150}), Notice::Added);
    EXPECT_EQ(region(0)->typeCode(), kShapeRect);
    EXPECT_EQ(region(0)->rect.topLeft(), QPoint(100, 100));
    EXPECT_EQ(region(0)->rect.bottomRight(), QPoint(200, 150));

    session.requestShape(kShapeCircle, false);
    session.press({300, 300});
    // The drag spans a 60 by 60 square, and the circle fills it: radius 60 / 2 = 30, centre 300 +
    // 30 = 330 on both axes.
    session.move({360, 360});
    EXPECT_EQ(session.release(), Notice::Added);
    const auto* circle = dynamic_cast<const RoiCircle*>(region(1));
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->r, 30);
    EXPECT_EQ(QPoint(circle->xc, circle->yc), QPoint(330, 330));

    session.requestShape(kShapePolygon, false);
    // For a clicked polygon a release does not finish the shape; the vertices pile up until
    // endPolygon.
    for (QPoint p : {QPoint(50, 300), QPoint(120, 300), QPoint(90, 380)}) {
        session.press(p);
        session.release();
    }
    EXPECT_TRUE(session.isDrawingPolygon());
    EXPECT_EQ(session.endPolygon(), Notice::Added);
    const auto* polygon = dynamic_cast<const RoiPolygon*>(region(2));
    ASSERT_NE(polygon, nullptr);
    EXPECT_EQ(polygon->pointCount, 3);

    // With true as the second argument the polygon is drawn freehand: the moves supply the outline
    // and the release closes it, with no endPolygon call.
    session.requestShape(kShapePolygon, true);
    session.press({400, 50});
    for (int i = 1; i <= 8; ++i) {
        session.move({400 + 10 * i, 50 + 7 * i});
    }
    EXPECT_EQ(session.release(), Notice::Added);
    EXPECT_EQ(table.RegionCount(0), 4);
    EXPECT_EQ(table.shapeType[0][3], kShapePolygon);
    EXPECT_EQ(session.selected(), 3);
    EXPECT_EQ(table.roiCount[0], 4);
}

TEST_F(EditSession, TooSmallShapesAndShortPolygonsAreDropped) {
    EXPECT_EQ(drawRect({100, 100}, {110, 140}), Notice::Dropped);  // 10 x 40
    session.requestShape(kShapePolygon, false);
    session.press({10, 10});
    session.press({60, 10});
    EXPECT_EQ(session.endPolygon(), Notice::Dropped);
    session.requestShape(kShapePolygon, true);
    session.press({200, 200});
    // This stroke runs 20 pixels to the right with no height, so it encloses nothing.
    for (int i = 1; i <= 4; ++i) {
        session.move({200 + 5 * i, 200});
    }
    EXPECT_EQ(session.release(), Notice::Dropped);
    // A press without a move ends the request and adds nothing.
    session.requestShape(kShapeRect, false);
    session.press({300, 300});
    EXPECT_EQ(session.release(), Notice::None);
    EXPECT_EQ(session.requestedShape(), RoiShapeType(0));
    EXPECT_EQ(table.RegionCount(0), 0);
}

TEST_F(EditSession, ClickPolygonIgnoresATapOnItsFirstVertex) {
    session.requestShape(kShapePolygon, false);
    // The fourth tap is 5 pixels away from the first vertex on both axes, which counts as hitting
    // it, so the polygon stays at three points.
    for (QPoint p : {QPoint(50, 50), QPoint(150, 50), QPoint(150, 150), QPoint(55, 45)}) {
        session.press(p);
    }
    EXPECT_EQ(session.polygonInProgress().size(), 3);
}

TEST_F(EditSession, AFullDetectionRefusesAnotherRegion) {
    for (int i = 0; i < kMaxRegions; ++i) {
        // Lays 40-pixel squares on a 60-pixel grid, ten to a row, so they never overlap. For i =
        // 13, x is 10 + 3 * 60 = 190 and y is 10 + 1 * 60 = 70.
        const int x = 10 + (i % 10) * 60;
        const int y = 10 + (i / 10) * 60;
        ASSERT_EQ(drawRect({x, y}, {x + 40, y + 40}), Notice::Added) << i;
    }
    // At 100 by 60 this rectangle is larger than the accepted ones, so its size cannot be the
    // cause of the refusal.
    EXPECT_EQ(drawRect({100, 400}, {200, 460}), Notice::RegionLimit);
    EXPECT_EQ(table.RegionCount(0), kMaxRegions);
}

TEST_F(EditSession, NewRegionParameters) {
    // The first region takes spot detection when it is enabled.
    drawRect({100, 100}, {200, 200});
    EXPECT_EQ(table.function[0][0], kFuncSpot);
    EXPECT_EQ(table.paramA[0][0], 12800);
    EXPECT_EQ(table.paramB[0][0], 80);
    EXPECT_EQ(table.paramC[0][0], 500);
    // A second one copies the first one's parameters, not the defaults.
    table.paramB[0][0] = 33;
    drawRect({300, 100}, {400, 200});
    EXPECT_EQ(table.function[0][1], kFuncSpot);
    EXPECT_EQ(table.paramB[0][1], 33);

    CameraRegionTable other;
    // A separate table and session with just defect detection enabled, so the spot preference
    // cannot apply and the defect defaults show.
    RoiEditSession defectOnly(other, Options({kFuncDefect}));
    defectOnly.requestShape(kShapeRect, false);
    defectOnly.press({10, 10});
    defectOnly.move({100, 100});
    defectOnly.release();
    EXPECT_EQ(other.function[0][0], kFuncDefect);
    EXPECT_EQ(other.paramA[0][0], 3);
    EXPECT_EQ(other.paramB[0][0], 25);
    EXPECT_EQ(other.paramC[0][0], 100);
}

TEST_F(EditSession, FunctionButtonCyclesThroughEnabledFunctionsWithTheirValues) {
    drawRect({100, 100}, {200, 200});
    struct Step {
        int function, a, b, c;
    };
    // The region starts as spot, so three presses go through the other two enabled functions and
    // wrap round to spot again. The values must be reset on the way, since spot and defect use
    // quite different numbers.
    const Step steps[] = {
        {kFuncSimilarity, 12800, 80, 500}, {kFuncDefect, 3, 25, 100}, {kFuncSpot, 12800, 80, 500}};
    for (const Step& s : steps) {
        session.changeFunction();
        EXPECT_EQ(table.function[0][0], s.function);
        EXPECT_EQ(table.paramB[0][0], s.b) << s.function;
        if (s.function != kFuncSimilarity) {
            EXPECT_EQ(table.paramA[0][0], s.a) << s.function;
            EXPECT_EQ(table.paramC[0][0], s.c) << s.function;
        }
    }
}

TEST_F(EditSession, SpotSlidersWriteTheGreyBandByPage) {
    drawRect({100, 100}, {200, 200});
    // One slider serves both ends of the grey band: the first page writes the minimum, the second
    // page the maximum. Both ends are packed into paramA, so writing 255 as the maximum must leave
    // the minimum at 20.
    session.setMinSize(20);
    session.toggleParamPage();
    ASSERT_TRUE(session.secondParamPage());
    session.setMinSize(300);  // clamped to a grey value
    EXPECT_EQ(SpotMinGray(table.paramA[0][0]), 20);
    EXPECT_EQ(SpotMaxGray(table.paramA[0][0]), 255);
    EXPECT_EQ(session.minSizeValue(), 255);
}

TEST_F(EditSession, HandleDragResizesAndIsClampedAtTheImageEdge) {
    drawRect({100, 100}, {200, 200});
    // A freshly drawn region stays selected, so the selection is cleared to show that a tap inside
    // the region selects it again. The next press then lands on a corner of a selected region and
    // grabs its handle.
    session.clearSelection();
    session.press({150, 150});
    session.release();
    ASSERT_EQ(session.selected(), 0);
    session.press({200, 200});  // bottom-right handle
    ASSERT_EQ(session.dragMode(), RoiEditSession::DragMode::Handle);
    session.move({260, 230});
    session.release();
    EXPECT_EQ(region(0)->rect.bottomRight(), QPoint(260, 230));
    session.press({260, 230});
    // Far outside the 640 by 480 image, the corner stops at 637 by 477 at most, while the opposite
    // corner stays where it was.
    session.move({5000, 5000});
    session.release();
    EXPECT_LE(region(0)->rect.right(), kW - 3);
    EXPECT_LE(region(0)->rect.bottom(), kH - 3);
    EXPECT_EQ(region(0)->rect.topLeft(), QPoint(100, 100));
}

TEST_F(EditSession, DraggingARegionPastTheEdgeKeepsItsSize) {
    drawRect({100, 100}, {200, 160});
    const QSize size = region(0)->rect.size();
    session.press({150, 130});
    // The finger travels -1050 and -1030 pixels, which would put the corner at (-950, -930). The
    // region stops at the 3-pixel margin as a whole instead of being cut.
    session.move({-900, -900});
    session.release();
    EXPECT_EQ(region(0)->rect.size(), size);
    EXPECT_EQ(region(0)->rect.topLeft(), QPoint(3, 3));
}

TEST_F(EditSession, StepButtonsNeverPushTheInnerRadiusPastTheOuter) {
    // Outer radius 50, inner radius 45: a full step of 10 would bring the inner one to 55, past
    // the outer.
    table.AddRegion(0, std::make_unique<RoiCircle>(200, 200, 50, 45), kFuncDefect, 3, 25, 100);
    session.select(0);
    ASSERT_EQ(session.partIndex(), 0);  // inner radius
    session.stepPart(0);                // +10
    const auto* circle = dynamic_cast<const RoiCircle*>(region(0));
    EXPECT_LE(circle->rn, circle->r);
    session.nextPart();
    session.nextPart();
    session.nextPart();
    EXPECT_EQ(session.partIndex(), 0);  // a circle has three parts
}

TEST_F(EditSession, MoveButtonsMoveOneOrAll) {
    drawRect({100, 100}, {150, 150});
    drawRect({300, 100}, {350, 150});
    // Drawing left the second region selected, so the first is selected explicitly; in the
    // starting mode moveBy shifts the selected region alone.
    session.select(0);
    session.moveBy(0, 1);
    EXPECT_EQ(region(0)->rect.top(), 101);
    EXPECT_EQ(region(1)->rect.top(), 100);
    session.cycleMoveMode();
    session.cycleMoveMode();
    ASSERT_EQ(session.moveMode(), RoiEditSession::MoveMode::All);
    session.moveBy(-1, 0);
    EXPECT_EQ(region(0)->rect.left(), 99);
    EXPECT_EQ(region(1)->rect.left(), 299);
}

TEST_F(EditSession, CopyNearTheBorderKeepsSizeInsideTheMargin) {
    drawRect({100, 100}, {180, 140});
    table.paramB[0][0] = 42;
    // Arming turns the next press into a copy request: it adds nothing itself but remembers the
    // tap, and copyTo does the work.
    session.armCopy();
    // The tap is at (635, 475). Centred there, a rectangle about 80 by 40 would reach roughly
    // (675, 495), so the copy has to be shifted back inside.
    ASSERT_EQ(session.press({kW - 5, kH - 5}), Notice::CopyRequested);
    EXPECT_EQ(session.copyTo(session.lastTap()), Notice::Added);
    ASSERT_EQ(table.RegionCount(0), 2);
    EXPECT_EQ(region(1)->rect.size(), region(0)->rect.size());
    EXPECT_LE(region(1)->rect.right(), kW - 3);
    EXPECT_LE(region(1)->rect.bottom(), kH - 3);
    EXPECT_EQ(table.paramB[0][1], 42);
    EXPECT_EQ(session.selected(), 1);
    EXPECT_FALSE(region(0)->isSelected());
}

// The copy lands centred where the finger tapped, whatever the shape.
TEST(RegionCopy, IsCentredOnTheTap) {
    // Far enough from the borders that neither copy needs shifting, which would spoil the
    // comparison of centres.
    const QPoint tap(320, 260);
    const QPoint corners[] = {{60, 60}, {160, 70}, {150, 150}, {70, 140}};
    for (const bool polygon : {false, true}) {
        SCOPED_TRACE(polygon ? "polygon" : "rectangle");
        CameraRegionTable table(0);
        RoiEditSession session(table, Options({kFuncDefect}));
        std::unique_ptr<RoiShape> shape;
        if (polygon) {
            shape = std::make_unique<RoiPolygon>(4, corners);
        } else {
            shape = std::make_unique<RoiRect>(QRect(QPoint(100, 100), QPoint(180, 140)));
        }
        ASSERT_TRUE(table.AddRegion(0, std::move(shape), kFuncDefect, 3, 25, 100));
        session.select(0);
        session.armCopy();
        ASSERT_EQ(session.press(tap), Notice::CopyRequested);
        ASSERT_EQ(session.copyTo(session.lastTap()), Notice::Added);
        ASSERT_EQ(table.RegionCount(0), 2);
        const QPoint centre = table.Region(0, 1)->rect.center();
        // Centres are whole pixels, so rounding may cost one pixel on each axis.
        EXPECT_LE((centre - tap).manhattanLength(), 2) << centre.x() << "," << centre.y();
        EXPECT_EQ(table.Region(0, 1)->rect.size(), table.Region(0, 0)->rect.size());
    }
}

TEST_F(EditSession, RoiSwitchCyclesThroughTheRegionsUnderTheTap) {
    drawRect({100, 100}, {200, 200});
    drawRect({400, 400}, {500, 460});  // elsewhere
    drawRect({120, 120}, {220, 220});
    drawRect({140, 90}, {240, 190});
    session.clearSelection();
    session.press({170, 150});
    session.release();
    // The tap at (170, 150) lies inside regions 0, 2 and 3 but not 1. It selects the lowest index
    // first, and the five switches then go 2, 3, back to 0, 2, 3.
    std::vector<int> seen{session.selected()};
    for (int i = 0; i < 5; ++i) {
        session.nextRegionAtTap();
        seen.push_back(session.selected());
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 2, 3, 0, 2, 3}));
}

TEST_F(EditSession, DeleteKeepsTheTableDenseAndClearsIgnorePoints) {
    TempWorkDir dir;
    IgnorePoints ignore(0, kW, kH);
    drawRect({10, 10}, {50, 50});
    drawRect({100, 10}, {150, 50});
    drawRect({200, 10}, {250, 50});
    table.paramB[0][2] = 77;
    // The point (120, 30) lies inside the second region, the one about to be deleted.
    ignore.set(0, 120, 30, true);
    session.select(1);
    EXPECT_TRUE(session.deleteSelected(&ignore));
    EXPECT_EQ(table.RegionCount(0), 2);
    EXPECT_EQ(table.roiCount[0], 2);
    // The third region has moved down to index 1, and its parameters must move with it, or it
    // would be checked with the deleted region's values.
    EXPECT_EQ(region(1)->rect.left(), 200);
    EXPECT_EQ(table.paramB[0][1], 77);
    EXPECT_FALSE(ignore.isIgnored(0, 120, 30));
    EXPECT_FALSE(session.deleteSelected(&ignore));  // nothing selected

    // This point lies outside both remaining regions, yet deleteAll clears it too.
    ignore.set(0, 5, 400, true);
    session.deleteAll(&ignore);
    EXPECT_EQ(table.RegionCount(0), 0);
    EXPECT_FALSE(ignore.isIgnored(0, 5, 400));
}

TEST_F(EditSession, EditingNeverTouchesAnotherDetection) {
    session.setDetection(1);
    drawRect({100, 100}, {200, 200});
    EXPECT_EQ(table.RegionCount(0), 0);
    EXPECT_EQ(table.RegionCount(1), 1);
}

// Change records: one per changed region, naming exactly what changed.
TEST(RegionChangeRecords, DescribeOnlyWhatChanged) {
    CameraRegionTable before(1);
    before.AddRegion(0, std::make_unique<RoiRect>(QRect(10, 10, 50, 50)), kFuncDefect, 3, 25, 100);
    before.AddRegion(0, std::make_unique<RoiRect>(QRect(100, 10, 50, 50)), kFuncDefect, 3, 25, 100);
    // The copy needs shapes of its own: the translate below must move the region in after and
    // leave before as it was.
    CameraRegionTable after(before);
    EXPECT_TRUE(DescribeRegionChanges(before, after, 0, false).isEmpty());

    after.paramB[0][0] = 30;
    QStringList records = DescribeRegionChanges(before, after, 0, false);
    ASSERT_EQ(records.size(), 1);
    // The 2 is the table's number 1 counted from one, not a region number; it is the same in the
    // record for the third region below.
    EXPECT_TRUE(records[0].startsWith(UiText(73).arg(2).arg(UiText(263))));
    EXPECT_TRUE(records[0].contains(UiText(94).arg(25).arg(30)));
    // Comparing just the opening characters keeps the check independent of values filled in later
    // in the text.
    EXPECT_FALSE(records[0].contains(UiText(95).left(4)));
    EXPECT_FALSE(records[0].contains(UiText(98)));

    // The earlier threshold edit is still in place, so three records are due, in region order:
    // changed, moved, added.
    after.regions[0][1]->translate(5, 0, 640, 480);
    after.AddRegion(0, std::make_unique<RoiRect>(QRect(200, 10, 50, 50)), kFuncSpot, 12800, 80,
                    500);
    records = DescribeRegionChanges(before, after, 0, false);
    ASSERT_EQ(records.size(), 3);
    EXPECT_TRUE(records[1].contains(UiText(98)));
    // Region index 2 is written as 3, and paramA 12800 appears as the two values 0 and 50, in line
    // with 50 * 256 + 0.
    EXPECT_TRUE(records[2].contains(
        UiText(80).arg(UiText(74)).arg(3).arg(UiText(77).arg(0).arg(50).arg(80).arg(500))));

    // With the tables swapped, the region that was added counts as deleted. The last argument, now
    // true, changes the name in the opening from text 263 to text 372.
    records = DescribeRegionChanges(after, before, 0, true);
    ASSERT_EQ(records.size(), 3);
    EXPECT_TRUE(records[2].startsWith(UiText(73).arg(2).arg(UiText(372)) + UiText(81).left(3)));
}

}  // namespace
