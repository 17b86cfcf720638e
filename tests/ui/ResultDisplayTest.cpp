// A camera's judgements reach its view in the main window: the region verdicts, measured values
// and NG boxes of the frame judged, on the NG alarm screen too, and an OK re-check clears them.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>

#include "app/DeploySettings.h"
#include "app/WorkDirLayout.h"
#include "camera/CameraStation.h"
#include "core/MonitorCore.h"
#include "detection/CycleStates.h"
#include "detection/DetectionController.h"
#include "detection/StationCycleCamera.h"
#include "io/FakeBoardLink.h"
#include "roi/RoiRect.h"
#include "support/MonitorUiTest.h"
#include "support/TestSupport.h"
#include "support/WaitFor.h"
#include "ui/camera/CameraView.h"
#include "ui/main/CameraGrid.h"
#include "ui/main/CameraPanel.h"
#include "ui/main/MainWindow.h"
#include "vision/RegionFunctions.h"

namespace {

constexpr int kMould = 1;
const QRect kDarkRegion(100, 100, 300, 300);
const QRect kSpotRegion(700, 300, 500, 500);
const QRect kWhiteSpot(850, 450, 200, 200);

// The simulated camera's two pictures: grey with a white spot (k = 0), plain grey (k = 1).
void WritePictures() {
    const WorkDirLayout& layout = WorkDirLayout::current();
    for (int k = 0; k < 2; ++k) {
        const QString file = layout.simulatedCameraImage(0, k);
        QDir().mkpath(QFileInfo(file).path());
        QImage picture(1920, 1080, QImage::Format_Grayscale8);
        picture.fill(90);
        if (k == 0) {
            QPainter painter(&picture);
            painter.fillRect(kWhiteSpot, Qt::white);
        }
        ASSERT_TRUE(picture.save(file));
    }
}

class ResultDisplay : public MonitorUiTest {
  protected:
    void TearDown() override {
        window.reset();
        core.reset();
        DeploySettings::Set(QStringLiteral("simulation/cameras"), 2);
    }

    TempCurrentDir dir;
    std::unique_ptr<MonitorCore> core;
    std::unique_ptr<MainWindow> window;
};

// A mould detection with a white-area region on dark ground and one over a white spot: the NG
// alarm screen shows camera 0's view with the second region NG and the spot boxed, the first
// OK; when the spot is gone the operator's re-check comes out OK and the view holds no NG.
TEST_F(ResultDisplay, NgRegionAndBoxOnTheAlarmScreenClearedByAnOkJudgement) {
    WritePictures();
    DeploySettings::Set(QStringLiteral("simulation/cameras"), 1);
    core =
        std::make_unique<MonitorCore>(WorkDirLayout::current(), std::make_unique<FakeBoardLink>());
    window = std::make_unique<MainWindow>(*core);
    window->show();
    DetectionController& cycle = *core->cycle();
    StationCycleCamera& camera = *core->cycleCamera(0);
    CameraRegionTable& table = camera.station().committed;
    for (const QRect& r : {kDarkRegion, kSpotRegion}) {
        ASSERT_TRUE(
            table.AddRegion(kMould, std::make_unique<RoiRect>(r), kFuncWhiteArea, 0, 200, 100));
    }
    camera.Train(kMould);
    ASSERT_EQ(cycle.runState(), RunState::Stopped);  // factory parameters wait for a start
    cycle.start();
    CameraView* view = window->grid()->panels()[0]->view();
    ASSERT_TRUE(view->regionOk().isEmpty());

    cycle.SlotManualTrig(kMould);
    ASSERT_TRUE(WaitFor([&] { return cycle.screenMode() == ScreenMode::NgAlarm; }));
    EXPECT_EQ(view->detection(), kMould);
    EXPECT_EQ(view->resultDetection(), kMould);
    EXPECT_FALSE(view->cameraOk());
    EXPECT_TRUE(view->blinking());
    EXPECT_EQ(view->regionOk(), (QVector<bool>{true, false}));
    ASSERT_EQ(view->values().size(), 2);
    EXPECT_EQ(view->values()[0], 0);
    EXPECT_GT(view->values()[1], 100);
    ASSERT_EQ(view->ngBoxes().size(), 1);
    const QRect box = view->ngBoxes()[0];
    EXPECT_TRUE(kSpotRegion.contains(box)) << box.x() << "," << box.y();
    EXPECT_TRUE(box.contains(kWhiteSpot.center()));
    EXPECT_GT(box.width(), kWhiteSpot.width() / 2);
    // The spot's pixels blink red over the live picture; the region's other pixels do not.
    ASSERT_FALSE(view->ngPixels().isEmpty());
    view->startAlarmBlink();  // the blink's on phase
    const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shot.pixelColor(view->toWidget(kWhiteSpot.center()).toPoint()), QColor(255, 0, 0));
    EXPECT_NE(shot.pixelColor(view->toWidget(kSpotRegion.topLeft() + QPoint(40, 40)).toPoint()),
              QColor(255, 0, 0));

    camera.NextSimulatedFrame();  // the operator took the spot away
    cycle.Run();                  // the view's station pulls the frame
    cycle.AreaReCheck();
    EXPECT_NE(cycle.screenMode(), ScreenMode::NgAlarm);
    EXPECT_TRUE(view->cameraOk());
    // Leaving the alarm restarts detection, which resets every region to OK.
    EXPECT_FALSE(view->regionOk().contains(false));
    EXPECT_TRUE(view->ngBoxes().isEmpty());
    EXPECT_FALSE(view->blinking());
}

}  // namespace
