// What the camera view paints over the picture: the regions by screen mode, the ignore points,
// the reference squares and their legend while editing, the found pixels of an NG alarm, and the
// value under the finger in the single-camera view, driven by touches.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include "roi/CameraRegionTable.h"
#include "roi/IgnorePoints.h"
#include "roi/RoiEditSession.h"
#include "roi/RoiRect.h"
#include "support/PageTouch.h"
#include "ui/camera/CameraView.h"
#include "ui/main/ViewTransform.h"
#include "vision/RegionFunctions.h"

namespace {

constexpr int kW = 400;
constexpr int kH = 300;
constexpr int kGround = 90;
const QRect kRegion(50, 50, 100, 80);
const QColor kGreen(0, 255, 0);
const QColor kRed(255, 0, 0);
const QColor kDarkBlue(0, 0, 139);
const QColor kCyan(0, 255, 255);
const QColor kBlue(0, 0, 255);
const QColor kSalmon(0xE9, 0x96, 0x7A);
const QColor kGroundColour(kGround, kGround, kGround);

QImage Plain() {
    QImage picture(kW, kH, QImage::Format_Grayscale8);
    picture.fill(kGround);
    return picture;
}

// Whether a pixel of this colour lies within 2 pixels of p (outlines are 3 pixels wide).
bool ColourNear(const QImage& shot, const QPoint& p, const QColor& colour) {
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            if (shot.pixelColor(p + QPoint(dx, dy)) == colour) {
                return true;
            }
        }
    }
    return false;
}

struct ViewRig {
    CameraRegionTable table;
    CameraView view{0};
    ViewRig(int function = kFuncDefect) {
        table.AddRegion(1, std::make_unique<RoiRect>(kRegion), function, 6, 25, 400);
        view.resize(kW, kH);  // one picture pixel per view pixel
        view.setImage(Plain());
        view.setRegions(&table, 1);
    }
    QImage Shot() { return view.grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

}  // namespace

// Regions are drawn on a result and over the alarm's live picture in their verdict colours; on
// the running picture only with "real-time display ROI", dark blue; never the position anchor,
// and not over the pictures the area page only shows.
TEST(CameraViewPainting, RegionsFollowTheScreenMode) {
    struct Case {
        const char* name;
        int function;
        int mode;
        bool regionsOnLive;
        bool regionOk;
        bool followStation;
        QColor expected;  // ground colour: not drawn
    };
    const Case cases[] = {
        {"outside the main window", kFuncDefect, -1, false, true, true, kGreen},
        {"running picture", kFuncDefect, 0, false, true, true, kGroundColour},
        {"running picture, real-time display ROI", kFuncDefect, 0, true, true, true, kDarkBlue},
        {"result shown, OK", kFuncDefect, 1, false, true, true, kGreen},
        {"result shown, NG", kFuncDefect, 1, false, false, true, kRed},
        {"result shown, position anchor", kFuncPosition, 1, false, true, true, kGroundColour},
        {"NG alarm, live picture", kFuncDefect, 2, false, false, true, kRed},
        {"NG alarm, stored picture", kFuncDefect, 2, false, false, false, kGroundColour},
        {"area settings, live picture", kFuncDefect, 3, true, true, true, kGroundColour},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewRig rig(c.function);
        rig.view.setScreenMode(c.mode);
        rig.view.setShowRegionsOnLive(c.regionsOnLive);
        rig.view.setFollowStation(c.followStation);
        rig.view.setResults({c.regionOk}, {0}, c.regionOk);
        const QImage shot = rig.Shot();
        const QPoint leftEdge(kRegion.left(), kRegion.center().y());
        if (c.expected == kGroundColour) {
            EXPECT_FALSE(ColourNear(shot, leftEdge, kGreen) || ColourNear(shot, leftEdge, kRed) ||
                         ColourNear(shot, leftEdge, kDarkBlue));
        } else {
            EXPECT_TRUE(ColourNear(shot, leftEdge, c.expected))
                << shot.pixelColor(leftEdge).name().toStdString();
        }
    }
}

// Editing the template: the ignore points inside the regions are cyan (those outside are not
// shown), a defect region carries the filter-size and alarm-area squares beside its centre, and
// the legend names them; without "Display all the parameters" the squares take the system's
// filter size and area.
TEST(CameraViewPainting, EditingShowsIgnorePointsReferenceSquaresAndLegend) {
    for (const bool showAll : {true, false}) {
        SCOPED_TRACE(showAll ? "region's own parameters" : "system parameters");
        ViewRig rig;
        IgnorePoints ignore(0, kW, kH);
        for (int y = 60; y < 66; ++y) {
            for (int x = 60; x < 66; ++x) {
                ignore.set(1, x, y, true);
            }
        }
        ignore.set(1, 300, 250, true);  // outside every region
        RegionEditOptions options;
        options.functionEnabled[kFuncDefect] = true;
        options.filterSize = 3;
        options.area = 100;  // a 10-pixel square
        options.width = kW;
        options.height = kH;
        RoiEditSession session(rig.table, options);
        session.setDetection(1);
        rig.view.setShowAllParameters(showAll);
        rig.view.setPreviewSettings(3, &ignore);
        rig.view.setEditSession(&session);
        const QImage shot = rig.Shot();

        EXPECT_EQ(shot.pixelColor(62, 62), kCyan);
        EXPECT_EQ(shot.pixelColor(300, 250), kGroundColour);
        // The region is 100 wide: the squares sit 25 pixels either side of its centre (100, 90).
        EXPECT_EQ(shot.pixelColor(75, 90), kBlue);
        EXPECT_EQ(shot.pixelColor(125, 90), kSalmon);
        // Alarm area 400 (a 20-pixel square) against the system's 100 (10 pixels).
        EXPECT_EQ(shot.pixelColor(125 + 7, 90) == kSalmon, showAll);
        EXPECT_EQ(shot.pixelColor(75 + 2, 90) == kBlue, showAll);  // filter 6 against 3
        // The legend, bottom left.
        EXPECT_TRUE(ColourNear(shot, QPoint(172, kH - 80 + 12), kBlue));
        EXPECT_TRUE(ColourNear(shot, QPoint(172, kH - 40 + 12), kSalmon));

        rig.view.setEditSession(nullptr);
        rig.view.setScreenMode(0);
        const QImage running = rig.Shot();
        EXPECT_EQ(running.pixelColor(62, 62), kGroundColour);
        EXPECT_EQ(running.pixelColor(75, 90), kGroundColour);
    }
}

// The NG alarm: the pixels the detection found blink red over the live picture, inside the NG
// region's rectangle only; a stored picture or the blink's off phase shows the picture alone.
TEST(CameraViewPainting, FoundPixelsBlinkRedOverTheLivePicture) {
    ViewRig rig;
    rig.view.setScreenMode(2);
    ShownResult result;
    result.detection = 1;
    result.cameraOk = false;
    result.regionOk = {false};
    result.values = {36};
    result.alarm = true;
    QImage overlay(kRegion.size(), QImage::Format_ARGB32_Premultiplied);
    overlay.fill(Qt::transparent);
    for (int y = 20; y < 26; ++y) {
        for (int x = 30; x < 36; ++x) {
            overlay.setPixel(x, y, qRgb(255, 0, 0));
        }
    }
    result.ngPixels.push_back({kRegion, overlay});
    rig.view.showResult(result);
    ASSERT_TRUE(rig.view.blinking());

    const QPoint found = kRegion.topLeft() + QPoint(32, 22);
    const QPoint beside = kRegion.topLeft() + QPoint(50, 40);
    QImage shot = rig.Shot();
    EXPECT_EQ(shot.pixelColor(found), kRed);
    EXPECT_EQ(shot.pixelColor(beside), kGroundColour);

    rig.view.setFollowStation(false);  // a stored picture: not the frame judged
    EXPECT_EQ(rig.Shot().pixelColor(found), kGroundColour);
    rig.view.setFollowStation(true);

    // Wait for the blink's off phase.
    bool offSeen = false;
    for (int i = 0; i < 200 && !offSeen; ++i) {
        QTest::qWait(10);
        offSeen = rig.Shot().pixelColor(found) == kGroundColour;
    }
    EXPECT_TRUE(offSeen);
}

// The single-camera view, zoomed: a touch shows the grey value under the finger and becomes the
// zoom centre, and a drag pans the picture by the finger's way (not when the whole picture is
// shown).
TEST(CameraViewPainting, SingleViewReadsTheValueUnderTheFingerAndPans) {
    ViewRig rig;
    QImage ramp(kW, kH, QImage::Format_Grayscale8);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            ramp.scanLine(y)[x] = uchar(x % 200 + y % 50);
        }
    }
    rig.view.setImage(ramp);
    ViewTransform transform;
    rig.view.setTransform(&transform);
    QObject::connect(&rig.view, &CameraView::touched,
                     [&](const QPointF& p) { transform.setTouched(p); });
    QObject::connect(&rig.view, &CameraView::panned, [&](const QPointF& d) {
        transform.pan(d.x(), d.y());
        rig.view.update();
    });

    Drag(&rig.view, QPoint(100, 100), QPoint(140, 120));  // not zoomed: nothing moves
    EXPECT_EQ(transform.offsetX(), 0.0);
    EXPECT_EQ(rig.view.probePoint(), QPoint(140, 120));
    EXPECT_EQ(rig.view.probeValue(), 140 % 200 + 120 % 50);

    transform.setCentre(transform.touchedPoint());
    transform.scale(1);
    transform.scale(1);
    const QPoint under = rig.view.toImage(QPoint(200, 150));
    Drag(&rig.view, QPoint(200, 150), QPoint(230, 140));
    // The picture followed the finger: the point first touched is under it again.
    EXPECT_EQ(rig.view.toImage(QPoint(230, 140)), under);
    EXPECT_EQ(rig.view.probePoint(), under);
    EXPECT_EQ(rig.view.probeValue(), under.x() % 200 + under.y() % 50);
    EXPECT_EQ(transform.touchedPoint(), QPointF(230, 140));
}
