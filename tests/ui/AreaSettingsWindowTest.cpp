// The area settings inside the main window, on a core with a simulated camera and a fake board:
// the image browser opened from the camera label and driving the page, and region deletion
// clearing the camera's ignore points.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include "app/DeploySettings.h"
#include "app/WorkDirLayout.h"
#include "camera/CameraStation.h"
#include "core/MonitorCore.h"
#include "detection/DetectionController.h"
#include "detection/StationCycleCamera.h"
#include "io/FakeBoardLink.h"
#include "roi/IgnorePoints.h"
#include "roi/RoiEditSession.h"
#include "roi/RoiRect.h"
#include "support/MonitorUiTest.h"
#include "support/TestSupport.h"
#include "ui/camera/AreaSettingsMenu.h"
#include "ui/camera/CameraView.h"
#include "ui/camera/ImagePicker.h"
#include "ui/main/CameraGrid.h"
#include "ui/main/CameraPanel.h"
#include "ui/main/CameraPanelTitle.h"
#include "ui/main/MainWindow.h"
#include "ui/main/PageNavigator.h"

namespace {

class AreaSettingsWindow : public MonitorUiTest {
  protected:
    void SetUp() override {
        DeploySettings::Set(QStringLiteral("simulation/cameras"), 1);
        auto link = std::make_unique<FakeBoardLink>();
        core = std::make_unique<MonitorCore>(WorkDirLayout::current(), std::move(link));
        window = std::make_unique<MainWindow>(*core);
        window->show();
    }
    void TearDown() override {
        window.reset();
        core.reset();
        DeploySettings::Set(QStringLiteral("simulation/cameras"), 2);
    }
    // Enters area settings (template source, detection 0) with questions answered yes.
    AreaSettingsMenu* OpenArea() {
        window->navigator().OpenAreaSettings();
        auto* menu = qobject_cast<AreaSettingsMenu*>(window->navigator().page(PageKind::AreaPage));
        if (menu) {
            menu->context().prompts.confirm = [](const QString&) { return true; };
        }
        return menu;
    }
    CameraView* view() const { return window->grid()->panels()[0]->view(); }

    TempCurrentDir dir;
    std::unique_ptr<MonitorCore> core;
    std::unique_ptr<MainWindow> window;
};

// A tap on the camera label opens the browser under the title; choosing the OK records and a
// row shows that picture on the page, choosing a detection edits that detection, and the page's
// own choice of the live image is followed by the browser. A second tap closes it.
TEST_F(AreaSettingsWindow, ImageBrowserDrivesThePage) {
    AreaSettingsMenu* menu = OpenArea();
    ASSERT_NE(menu, nullptr);
    menu->context().productEnabled = true;  // both detections may be chosen
    const int shown = menu->detection();
    // Two archived OK pictures of the shown detection, the darker one older.
    const QString folder = WorkDirLayout::current().archiveDir(0, shown, false);
    ASSERT_TRUE(QDir().mkpath(folder));
    const int greys[2] = {40, 200};
    for (int i = 0; i < 2; ++i) {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(QColor(greys[i], greys[i], greys[i]));
        const QString file = QStringLiteral("%1/2026-03-14_10.00.0%2.jpg").arg(folder).arg(i);
        ASSERT_TRUE(picture.save(file));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(QDateTime(QDate(2026, 3, 14), QTime(10, 0, i)),
                      QFileDevice::FileModificationTime);
    }
    ImagePicker* picker = window->imagePicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_FALSE(picker->isVisible());

    CameraPanelTitleSetRoi* title = window->grid()->panels()[0]->setRoiTitle();
    auto* label = title->findChild<QLabel*>(QStringLiteral("cameraLabel"));
    ASSERT_TRUE(label && label->isVisible());
    QTest::mouseClick(label, Qt::LeftButton);
    ASSERT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->pos(), QPoint(0, title->height()));

    QTest::mouseClick(picker->sourceButton(PictureSource::OkRecords), Qt::LeftButton);
    EXPECT_EQ(menu->source(), AreaSettingsMenu::OkRecords);
    QListView* list = picker->listView();
    ASSERT_EQ(list->model()->rowCount(), 2);
    const QRect older = list->visualRect(list->model()->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, older.center());
    // New camera frames do not replace the stored picture.
    core->cycle()->Run();
    emit core->stations()[0]->repaintRequested();
    ASSERT_EQ(view()->image().size(), QSize(64, 48));
    EXPECT_NEAR(qGray(view()->image().pixel(32, 24)), greys[0], 8);

    QTest::mouseClick(picker->sourceButton(PictureSource::Template), Qt::LeftButton);
    QTest::mouseClick(picker->detectionButton(1 - shown), Qt::LeftButton);
    EXPECT_EQ(menu->source(), AreaSettingsMenu::Template);
    EXPECT_EQ(menu->detection(), 1 - shown);
    ASSERT_NE(view()->editSession(), nullptr);
    EXPECT_EQ(view()->editSession()->detection(), 1 - shown);

    menu->SlotChangeSource(AreaSettingsMenu::Live);
    EXPECT_EQ(picker->source(), PictureSource::Live);
    EXPECT_FALSE(picker->detectionButton(0)->isVisible());

    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_FALSE(picker->isVisible());
}

// Deleting a region on the page clears the camera's ignore points under it (and only there),
// in memory and in its bitmap file.
TEST_F(AreaSettingsWindow, DeletingARegionClearsItsIgnorePoints) {
    // The same region and ignore points in both detections: the page opens on either.
    CameraStation& station = *core->stations()[0];
    IgnorePoints& ignore = core->cycleCameras()[0]->ignorePoints();
    for (int d = 0; d < 2; ++d) {
        ASSERT_TRUE(station.committed.AddRegion(
            d, std::make_unique<RoiRect>(QRect(100, 100, 200, 200)), kFuncDefect, 3, 25, 100));
        ignore.set(d, 150, 150, true);
        ignore.set(d, 600, 500, true);
        ASSERT_TRUE(ignore.Save(d));
    }
    AreaSettingsMenu* menu = OpenArea();
    ASSERT_NE(menu, nullptr);
    const int d = menu->detection();

    QTest::mouseClick(view(), Qt::LeftButton, {}, view()->toWidget(QPointF(200, 200)).toPoint());
    ASSERT_EQ(menu->session(0)->selected(), 0);
    QTest::mouseClick(menu->button(QStringLiteral("deleteRoi")), Qt::LeftButton);
    EXPECT_EQ(station.working.RegionCount(d), 0);
    EXPECT_FALSE(ignore.isIgnored(d, 150, 150));
    EXPECT_TRUE(ignore.isIgnored(d, 600, 500));
    IgnorePoints saved(0, ignore.width(), ignore.height());
    ASSERT_TRUE(saved.Load(d));
    EXPECT_FALSE(saved.isIgnored(d, 150, 150));
    EXPECT_TRUE(saved.isIgnored(d, 600, 500));
}

}  // namespace
