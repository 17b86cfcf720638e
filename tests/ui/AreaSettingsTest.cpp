#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include "KitTestSupport.h"
#include "app/AppGlobals.h"
#include "detection/CycleFakes.h"
#include "roi/RoiEditSession.h"
#include "roi/RoiRect.h"
#include "support/TestSupport.h"
#include "ui/camera/AreaSettingsMenu.h"
#include "ui/camera/CameraView.h"
#include "ui/kit/ComboBox.h"
#include "ui/kit/Slider.h"
#include "ui/kit/TouchLineEdit.h"
#include "vision/CameraDetector.h"

namespace {

// Frame 1280 x 720 shown in a 640 x 360 view: one widget pixel is two image pixels.
constexpr int kW = 1280;
constexpr int kH = 720;

void SendMove(QWidget* widget, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// A finger drag on the view from `from` to `to` (widget coordinates).
void Drag(QWidget* view, QPoint from, QPoint to) {
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    SendMove(view, (from + to) / 2);
    SendMove(view, to);
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
}

class AreaSettingsTest : public KitTest {
  protected:
    void SetUp() override {
        KitTest::SetUp();
        m_name = QUuid::createUuid().toString();
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(m_dir.filePath(QStringLiteral("PARAM.db")));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("create table cammer0 (name text, value text)")));

        view = new CameraView(0, &host);
        view->setGeometry(0, 0, 640, 360);
        QImage frame(kW, kH, QImage::Format_Grayscale8);
        frame.fill(100);
        view->setImage(frame);
        view->show();

        AreaContext context;
        AreaCamera camera;
        camera.committed = &committed;
        camera.working = &working;
        camera.view = view;
        camera.width = kW;
        camera.height = kH;
        context.cameras.push_back(camera);
        context.db = db;
        context.options.functionEnabled[kFuncDefect] = true;
        context.options.functionEnabled[kFuncSpot] = true;
        context.options.filterSize = 1;
        context.options.area = 100;
        context.minSpot = 1;
        context.record = [this](const QString& text) { records << text; };
        context.login = [] { return true; };
        context.prompts.warn = [this](const QString& text) { warnings << text; };
        context.prompts.confirm = [this](const QString& text) {
            questions << text;
            return answer;
        };
        menu = new AreaSettingsMenu(std::move(context), &host);
        menu->setGeometry(650, 0, 120, 560);
    }
    void TearDown() override {
        delete menu;
        delete view;
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        KitTest::TearDown();
    }
    int rows() {
        QSqlQuery q(db);
        return q.exec(QStringLiteral("select count(*) from cammer0 where name like 'ROI%'")) &&
                       q.next()
                   ? q.value(0).toInt()
                   : -1;
    }
    // Draws a rectangle over widget (100, 100) … (200, 150): image (200, 200) … (400, 300).
    void DrawRectangle() {
        menu->open(false);
        tap(menu->button(QStringLiteral("drawRect")));
        Drag(view, QPoint(100, 100), QPoint(200, 150));
    }

    TempWorkDir m_dir;
    QString m_name;
    QSqlDatabase db;
    CameraRegionTable committed{0};
    CameraRegionTable working{0};
    CameraView* view = nullptr;
    AreaSettingsMenu* menu = nullptr;
    QStringList records, warnings, questions;
    bool answer = true;
};

// Drawn with the finger, function and sensitivity set on the panel, kept: the row reaches
// cammer0, one record describes it, and a detection on the kept table judges that region.
TEST_F(AreaSettingsTest, DrawnRegionIsKeptAndJudged) {
    DrawRectangle();
    ASSERT_EQ(working.RegionCount(0), 1);
    const QRect drawn = working.Region(0, 0)->rect;
    EXPECT_NEAR(drawn.left(), 200, 2);
    EXPECT_NEAR(drawn.top(), 200, 2);
    EXPECT_NEAR(drawn.right(), 400, 2);
    EXPECT_NEAR(drawn.bottom(), 300, 2);
    EXPECT_EQ(working.function[0][0], kFuncSpot);  // the first enabled of the new-region order
    EXPECT_EQ(committed.RegionCount(0), 0);
    EXPECT_EQ(rows(), 0);  // nothing written while editing

    RegionParamPanel* panel = view->paramPanel();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_GT(panel->sensitivity->geometry().top(), 150);  // under the region
    tap(panel->function);
    EXPECT_EQ(working.function[0][0], kFuncDefect);
    EXPECT_EQ(working.paramB[0][0], 25);
    tap(panel->sensitivity->valueField());
    ASSERT_TRUE(padShown());
    typeOnPad({"3", "0", "OK"});
    EXPECT_EQ(working.paramB[0][0], 30);

    tap(menu->button(QStringLiteral("finish")));
    EXPECT_EQ(questions.size(), 1);
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(rows(), 1);
    ASSERT_EQ(records.size(), 1);
    EXPECT_TRUE(records[0].contains(QStringLiteral("30"))) << records[0].toStdString();

    CameraRegionTable kept(0);
    kept.Load(kW, kH, db);
    ASSERT_EQ(kept.RegionCount(0), 1);
    EXPECT_EQ(kept.paramB[0][0], 30);
    CameraDetector detector(0, kW, kH, false);
    detector.SetConfiguration(&kept);
    DetectorSettings settings;
    settings.displayAllParameters = true;
    settings.minSpot = 1;
    CameraDetector::Context context;
    const cv::Mat good(kH, kW, CV_8UC1, cv::Scalar(100));
    detector.Train(0, {good}, cv::Mat(), settings);
    cv::Mat outside = good.clone();
    outside(cv::Rect(800, 500, 20, 20)).setTo(20);  // a part left outside the region
    detector.Prepare(0, outside, settings);
    EXPECT_EQ(detector.Evaluate(0, context, settings).regions[0].ok, 1);
    cv::Mat inside = good.clone();
    inside(cv::Rect(290, 240, 20, 20)).setTo(20);  // a part left in the region
    detector.Prepare(0, inside, settings);
    const auto& judged = detector.Evaluate(0, context, settings);
    EXPECT_EQ(judged.regions[0].ok, 0);
    EXPECT_GT(judged.regions[0].value, 100);
}

TEST_F(AreaSettingsTest, DiscardWritesNothing) {
    DrawRectangle();
    ASSERT_EQ(working.RegionCount(0), 1);
    answer = false;
    tap(menu->button(QStringLiteral("finish")));
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(records.isEmpty());
    EXPECT_EQ(committed.RegionCount(0), 0);
    EXPECT_EQ(working.RegionCount(0), 0);
    EXPECT_FALSE(menu->isVisible());
}

// A save that fails keeps the page open with the working copy and says so.
TEST_F(AreaSettingsTest, FailedSaveKeepsTheWorkingCopy) {
    DrawRectangle();
    menu->show();
    db.close();
    tap(menu->button(QStringLiteral("finish")));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0], UiText(968));
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(working.RegionCount(0), 1);
    EXPECT_EQ(committed.RegionCount(0), 0);
    EXPECT_TRUE(records.isEmpty());
}

// Leaving without changes asks nothing; deleting with nothing selected says so.
// The spot preview follows every parameter change of the selected region: the dark part inside
// is found (area of the 20 x 20 blob: 19 x 19) and shown; a function without a preview shows none.
TEST_F(AreaSettingsTest, ParameterChangeRunsTheSpotPreview) {
    QImage frame(kW, kH, QImage::Format_Grayscale8);
    frame.fill(100);
    QPainter(&frame).fillRect(QRect(290, 240, 20, 20), QColor(20, 20, 20));
    view->setImage(frame);
    DrawRectangle();
    ASSERT_EQ(working.function[0][0], kFuncSpot);  // grey 0 ... 50 by default
    EXPECT_EQ(view->previewRegion(), -1);
    tap(view->paramPanel()->sensitivity->valueField());
    typeOnPad({"3", "0", "OK"});
    EXPECT_EQ(view->previewRegion(), 0);
    EXPECT_EQ(view->previewValue(), 19 * 19);
    tap(view->paramPanel()->function);
    ASSERT_EQ(working.function[0][0], kFuncDefect);
    EXPECT_EQ(view->previewRegion(), -1);
}

// The panel's button row keeps its order without overlaps; in Japanese the two switch buttons
// are wider (180 instead of 120) and the row moves right by their extra width.
TEST_F(AreaSettingsTest, PanelRowWidensTheSwitchesInJapanese) {
    const int language = g_languageIndex;
    const struct {
        int language;
        int switchWidth;
    } cases[] = {{1, 120}, {3, 180}};
    DrawRectangle();
    RegionParamPanel* p = view->paramPanel();
    for (const auto& c : cases) {
        g_languageIndex = c.language;
        view->refreshPanel();
        EXPECT_EQ(p->paramSwitch->width(), c.switchWidth) << c.language;
        EXPECT_EQ(p->roiSwitch->width(), c.switchWidth) << c.language;
        const QWidget* row[] = {p->funcLabel, p->function, p->paramSwitch, p->outN,
                                p->roiSwitch, p->part,     p->steps[0],    p->steps[1],
                                p->steps[2],  p->steps[3]};
        for (size_t i = 1; i < std::size(row); ++i) {
            EXPECT_GT(row[i]->x(), row[i - 1]->geometry().right()) << c.language << " " << i;
            EXPECT_EQ(row[i]->y(), row[0]->y());
        }
    }
    g_languageIndex = language;
}

// A click-by-click polygon holds 8096 points; the tap after that says so once and keeps 8095.
TEST_F(AreaSettingsTest, PolygonPointLimitSaysSoOnce) {
    menu->open(false);
    tap(menu->button(QStringLiteral("drawPolygon")));
    tap(view, QPoint(5, 5));
    for (int i = 1; i <= RoiEditSession::kMaxPolygonPoints; ++i) {
        tap(view, QPoint(300, 200));
    }
    RoiEditSession* session = menu->session(0);
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_EQ(session->polygonInProgress().size(), RoiEditSession::kMaxPolygonPoints + 1);
    tap(view, QPoint(300, 200));
    EXPECT_EQ(warnings, QStringList{UiText(35)});
    EXPECT_EQ(session->polygonInProgress().size(), RoiEditSession::kMaxPolygonPoints);
}

// "Two same parameters": choosing the mould detection notes once per run that its parameters
// follow the product's; with product detection off, the product detection is refused.
TEST_F(AreaSettingsTest, SameParametersNoteOnceAndDisabledProductRefused) {
    menu->context().pairing = DetectionPairing::ProductToMould;
    menu->open(false);
    menu->SlotChangeDetect(1);
    EXPECT_EQ(menu->detection(), 1);
    menu->SlotChangeDetect(0);
    menu->SlotChangeDetect(1);
    EXPECT_EQ(warnings, QStringList{UiText(119)});
    EXPECT_EQ(menu->detection(), 1);

    warnings.clear();
    menu->context().productEnabled = false;
    menu->SlotChangeDetect(0);
    EXPECT_EQ(warnings, QStringList{UiText(118)});
    EXPECT_EQ(menu->detection(), 1);
}

TEST_F(AreaSettingsTest, NothingChangedAsksNothingAndDeleteNeedsASelection) {
    menu->open(false);
    tap(menu->button(QStringLiteral("deleteRoi")));
    EXPECT_EQ(warnings, QStringList{UiText(65)});
    tap(menu->button(QStringLiteral("finish")));
    EXPECT_TRUE(questions.isEmpty());
}

// The NG alarm screen against the fake board: the mould NG holds the clamp and the alarm; a
// re-detection with the part removed judges OK, releases the outputs and archives both images.
class NgAlarmScreenTest : public AreaSettingsTest {
  protected:
    void SetUp() override {
        AreaSettingsTest::SetUp();
        CycleSettings s;
        s.stageDelay_tenths = {0, 0};
        s.alarmClearedByDoor = doorLiftsAlarm;
        rig = std::make_unique<CycleRig>(1, s);
        menu->context().cycle = rig->cycle.get();
        rig->cameras[0]->verdicts = {true, false};
        rig->Pulse(1);  // product OK, mould NG
        ASSERT_EQ(rig->cycle->screenMode(), ScreenMode::NgAlarm);
        ASSERT_EQ(rig->io.Out(1), 1);
        ASSERT_EQ(rig->io.Out(3), 1);
        menu->open(true, 0, 1);
    }
    std::unique_ptr<CycleRig> rig;
    bool doorLiftsAlarm = false;  // "Open the safety door to lift the alarm"
};

TEST_F(NgAlarmScreenTest, RedetectWithThePartRemovedReleases) {
    EXPECT_EQ(menu->source(), AreaSettingsMenu::Live);
    EXPECT_TRUE(menu->button(QStringLiteral("reCheck"))->isVisible());
    EXPECT_TRUE(menu->button(QStringLiteral("noCheck"))->isVisible());
    EXPECT_FALSE(menu->button(QStringLiteral("finish"))->isVisible());
    rig->cameras[0]->verdicts = {true};  // the part was taken out of the mould
    tap(menu->button(QStringLiteral("reCheck")));
    EXPECT_NE(rig->cycle->screenMode(), ScreenMode::NgAlarm);
    EXPECT_EQ(rig->io.Out(1), 0);
    EXPECT_EQ(rig->io.Out(3), 0);
    EXPECT_TRUE(rig->services.archived.contains(QStringLiteral("0/1 OKNG")));
    EXPECT_TRUE(rig->cameras[0]->calls.contains(QStringLiteral("caption 1 NG 7")));
}

TEST_F(NgAlarmScreenTest, DontDetectReleasesWithoutJudgingTheCameraAgain) {
    rig->cameras[0]->verdicts = {false, false};  // the part is still there
    const int evaluations = rig->cameras[0]->Evaluations();
    tap(menu->button(QStringLiteral("noCheck")));
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0], UiText(105).arg(1));
    EXPECT_EQ(rig->cameras[0]->Evaluations(), evaluations);
    EXPECT_EQ(rig->io.Out(1), 0);
    EXPECT_EQ(rig->io.Out(3), 0);
    EXPECT_TRUE(records.contains(UiText(106).arg(1)));
    EXPECT_TRUE(rig->services.archived.contains(QStringLiteral("0/1 NG")));
}

// Refused without changing anything: the answer "no" keeps the alarm.
TEST_F(NgAlarmScreenTest, DontDetectAnsweredNoKeepsTheAlarm) {
    answer = false;
    tap(menu->button(QStringLiteral("noCheck")));
    EXPECT_EQ(rig->cycle->screenMode(), ScreenMode::NgAlarm);
    EXPECT_EQ(rig->io.Out(1), 1);
    EXPECT_EQ(rig->io.Out(3), 1);
    EXPECT_TRUE(records.isEmpty());
}

// With "Open the safety door to lift the alarm" the NG actions wait until the door was opened
// since the alarm; then they go ahead.
class DoorFirstTest : public NgAlarmScreenTest {
  protected:
    DoorFirstTest() { doorLiftsAlarm = true; }
};

TEST_F(DoorFirstTest, NgActionsWaitForTheDoorToOpen) {
    rig->io.in[1] = rig->io.previous[1] = 1;  // the door is closed
    for (const char* action : {"addTemplate", "noCheck"}) {
        warnings.clear();
        tap(menu->button(QLatin1String(action)));
        EXPECT_EQ(warnings, QStringList{UiText(195)}) << action;
    }
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_TRUE(records.isEmpty());
    EXPECT_EQ(rig->io.Out(3), 1);

    rig->io.in[1] = 0;  // the door opens
    rig->Tick();
    ASSERT_EQ(rig->cycle->screenMode(), ScreenMode::NgAlarm);
    warnings.clear();
    tap(menu->button(QStringLiteral("noCheck")));
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_EQ(questions, QStringList{UiText(105).arg(1)});
    EXPECT_EQ(rig->io.Out(1), 0);
    EXPECT_TRUE(records.contains(UiText(106).arg(1)));
}

}  // namespace
