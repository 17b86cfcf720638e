// What the engineer teaches on the area page is judged at the very next machine cycle, however
// the page was entered: a monitor with one simulated camera and a fake board in the main window,
// driven by taps and drags, cycles run by the board's mould-open input.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <QLabel>
#include "app/AppGlobals.h"
#include "app/DeploySettings.h"
#include "app/TextCatalogue.h"
#include "app/WorkDirLayout.h"
#include "archive/TemplateLibrary.h"
#include "camera/CameraStation.h"
#include "core/MonitorCore.h"
#include "detection/CycleStates.h"
#include "detection/DetectionController.h"
#include "detection/StationCycleCamera.h"
#include "io/ControlPort.h"
#include "io/FakeBoardLink.h"
#include "io/IOWords.h"
#include "params/SystemParams.h"
#include "roi/RoiEditSession.h"
#include "support/MonitorUiTest.h"
#include "support/PageTouch.h"
#include "support/TestSupport.h"
#include "support/WaitFor.h"
#include "ui/camera/AreaSettingsMenu.h"
#include "ui/camera/CameraView.h"
#include "ui/camera/ImagePicker.h"
#include "ui/kit/CheckBox.h"
#include "ui/main/CameraGrid.h"
#include "ui/main/CameraPanel.h"
#include "ui/main/CameraPanelTitle.h"
#include "ui/main/MainWindow.h"
#include "ui/main/PageNavigator.h"
#include "ui/pages/AdvancedParamTab.h"
#include "ui/pages/ParameterPage.h"

namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;
constexpr uint32_t kClampBit = 1u;
constexpr uint32_t kAlarmBit = 1u << 2;
const QRect kPart(760, 340, 400, 400);        // the moulded part, a bright disc
const QRect kPartRegion(700, 280, 520, 520);  // the region taught over it
const QRect kCorner(150, 150, 300, 300);      // an empty corner of the mould
const QRect kCornerRegion(100, 100, 400, 400);

enum class Scene {
    GoodPart,
    ShortShot,     // a wedge of the part is missing
    StampedPart,   // a good part with a dark stamp: new to the templates
    LeftInCorner,  // a good part, and a piece left in the corner
};

QImage Picture(Scene scene) {
    QImage picture(kW, kH, QImage::Format_Grayscale8);
    picture.fill(90);
    QPainter painter(&picture);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(220, 220, 220));
    painter.drawEllipse(kPart);
    if (scene == Scene::ShortShot) {
        painter.setBrush(QColor(90, 90, 90));
        painter.drawPie(kPart, 0, 70 * 16);
    } else if (scene == Scene::StampedPart) {
        painter.fillRect(QRect(kPart.center() - QPoint(40, 40), QSize(80, 80)), QColor(40, 40, 40));
    } else if (scene == Scene::LeftInCorner) {
        painter.fillRect(kCorner.adjusted(80, 80, -80, -80), QColor(230, 230, 230));
    }
    return picture;
}

enum class Outcome { Released, Alarm, None };

class TaughtRegion : public MonitorUiTest {
  protected:
    void SetUp() override {
        DeploySettings::Set(QStringLiteral("simulation/cameras"), 1);
        // The factory parameters, as a new panel PC has them.
        for (const char* file : {"PARAM.db", "SN.db"}) {
            ASSERT_TRUE(QFile::copy(FactoryPath(QStringLiteral("paraGroup/default/") + file),
                                    dir.filePath(QLatin1String(file))));
        }
        // Templates of the good part for the product and the mould detection.
        for (int d = 0; d < 2; ++d) {
            ASSERT_TRUE(QDir().mkpath(TemplateLibrary::FolderPath(0, d)));
            ASSERT_TRUE(Picture(Scene::GoodPart).save(TemplateLibrary::FilePath(0, d, 0), "BMP"));
        }
        Show(Scene::GoodPart, false);
        auto link = std::make_unique<FakeBoardLink>();
        board = link.get();
        core = std::make_unique<MonitorCore>(WorkDirLayout::current(), std::move(link));
        g_params->trigger_delay_tenths[0] = 1;
        g_params->trigger_delay_tenths[1] = 1;
        window = std::make_unique<MainWindow>(*core);
        window->show();
        ASSERT_NE(core->cycle(), nullptr);
        // Guard timeout only: a loaded machine may pause the start-up training for seconds.
        ASSERT_TRUE(WaitFor([&] { return board->setOutputCommands() > 0; }, 60000));
        if (core->cycle()->runState() == RunState::Stopped) {
            core->cycle()->start();  // factory parameters wait for a start
        }
        ASSERT_EQ(core->cycle()->runState(), RunState::Detecting);
        clampReleased = core->params().output_inactive_level[0] ? kClampBit : 0u;
        alarmOff = core->params().output_inactive_level[2] ? kAlarmBit : 0u;
    }
    void TearDown() override {
        window.reset();
        core.reset();
        DeploySettings::Set(QStringLiteral("simulation/cameras"), 2);
    }

    // Puts `scene` in front of the camera and waits until the camera delivers it.
    void Show(Scene scene, bool wait = true) {
        const QImage picture = Picture(scene);
        ++m_pictureTime;
        for (int k = 0; k < 2; ++k) {
            const QString file = WorkDirLayout::current().simulatedCameraImage(0, k);
            ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
            ASSERT_TRUE(picture.save(file, "BMP"));
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.setFileTime(QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addSecs(m_pictureTime),
                          QFileDevice::FileModificationTime);
        }
        if (!wait) {
            return;
        }
        CameraStation& station = *core->stations()[0];
        const QVector<QPoint> probes{kPart.center(), kPart.center() + QPoint(120, -40),
                                     kCorner.center()};
        ASSERT_TRUE(WaitFor([&] {
            station.pullFrame(false);
            for (const QPoint& p : probes) {
                if (station.acquisitionBuffer()[p.y() * kW + p.x()] != qGray(picture.pixel(p))) {
                    return false;
                }
            }
            return true;
        }));
    }

    // One machine cycle: the mould closes and opens again; waits until the monitor released the
    // clamp or raised the alarm.
    Outcome RunCycle() {
        board->SetInputs(0u);
        if (!WaitFor([&] { return core->port()->words().latestInput() == 0; })) {
            return Outcome::None;
        }
        const size_t before = board->outputHistory().size();
        board->SetInputs(1u);  // input 1: the mould is open
        Outcome outcome = Outcome::None;
        WaitFor(
            [&] {
                if (core->cycle()->screenMode() == ScreenMode::NgAlarm) {
                    outcome = Outcome::Alarm;
                    return true;
                }
                const std::vector<uint32_t> words = board->outputHistory();
                for (size_t i = before; i < words.size(); ++i) {
                    if ((words[i] & kClampBit) == clampReleased) {
                        outcome = Outcome::Released;
                        return true;
                    }
                }
                return false;
            },
            30000);
        return outcome;
    }

    bool HeldWithAlarm() {
        return WaitFor([&] {
            const uint32_t word = board->outputs();
            return (word & kClampBit) != clampReleased && (word & kAlarmBit) != alarmOff;
        });
    }

    AreaSettingsMenu* Page() const {
        return qobject_cast<AreaSettingsMenu*>(window->navigator().page(PageKind::AreaPage));
    }
    CameraView* View() const { return window->grid()->panels()[0]->view(); }

    // The page answers its questions with yes and keeps its warnings.
    void AnswerYes() {
        Page()->context().prompts.confirm = [](const QString&) { return true; };
        Page()->context().prompts.warn = [this](const QString& text) { warnings << text; };
    }

    void OpenFromMenu() {
        auto* button = window->findChild<QToolButton*>(QStringLiteral("pBtnSetROI"));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(Page() && Page()->isVisible());
        AnswerYes();
    }

    void Tap(const char* name) {
        QPushButton* button = Page()->button(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isVisible()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // The image browser under the camera title chooses the detection the page edits.
    void ChooseDetection(int d) {
        CameraPanelTitleSetRoi* title = window->grid()->panels()[0]->setRoiTitle();
        auto* label = title->findChild<QLabel*>(QStringLiteral("cameraLabel"));
        ASSERT_TRUE(label && label->isVisible());
        ImagePicker* picker = window->imagePicker();
        ASSERT_NE(picker, nullptr);
        QTest::mouseClick(label, Qt::LeftButton);
        ASSERT_TRUE(picker->isVisible());
        QTest::mouseClick(picker->detectionButton(d), Qt::LeftButton);
        QTest::mouseClick(label, Qt::LeftButton);
        ASSERT_EQ(Page()->detection(), d);
    }

    // Menu → area settings → a defect rectangle over the part → kept. Returns its detection.
    int TeachPartRegion() {
        OpenFromMenu();
        DrawDefectRegion(kPartRegion);
        const int d = View()->editSession() ? View()->editSession()->detection() : -1;
        Tap("finish");
        return d;
    }

    QPoint OnView(QPoint image) const { return View()->toWidget(QPointF(image)).toPoint(); }

    // Draws a rectangle over `image` on the view and makes it a defect region.
    void DrawDefectRegion(const QRect& image) {
        Tap("drawRect");
        CameraView* view = View();
        const QPoint from = OnView(image.topLeft());
        const QPoint to = OnView(image.bottomRight());
        ::Drag(view, from, to);
        RoiEditSession* session = view->editSession();
        ASSERT_NE(session, nullptr);
        const int d = session->detection();
        CameraRegionTable& working = core->stations()[0]->working;
        const int i = working.RegionCount(d) - 1;
        ASSERT_GE(i, 0);
        for (int taps = 0; taps < 12 && working.function[d][i] != kFuncDefect; ++taps) {
            QTest::mouseClick(view->paramPanel()->function, Qt::LeftButton);
        }
        ASSERT_EQ(working.function[d][i], kFuncDefect);
    }

    TempCurrentDir dir;
    std::unique_ptr<MonitorCore> core;
    std::unique_ptr<MainWindow> window;
    FakeBoardLink* board = nullptr;
    uint32_t clampReleased = 0;
    uint32_t alarmOff = 0;
    QStringList warnings;
    int m_pictureTime = 0;
};

// Menu → area settings → a defect rectangle over the part → kept: the next short shot holds
// the clamp and sounds the alarm, without a restart.
TEST_F(TaughtRegion, RegionTaughtFromTheMenuJudgesTheNextCycle) {
    Show(Scene::ShortShot);
    ASSERT_EQ(RunCycle(), Outcome::Released);  // nothing taught yet

    TeachPartRegion();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('|').toStdString();
    ASSERT_FALSE(Page()->isVisible());

    ASSERT_EQ(RunCycle(), Outcome::Alarm);
    EXPECT_FALSE(core->cycle()->cameraOk(0));
    EXPECT_TRUE(HeldWithAlarm());
}

// A region deleted and kept is no longer judged at the next cycle.
TEST_F(TaughtRegion, DeletedRegionIsNoLongerJudged) {
    const int taught = TeachPartRegion();
    ASSERT_GE(taught, 0);
    Show(Scene::GoodPart);
    ASSERT_EQ(RunCycle(), Outcome::Released);

    OpenFromMenu();
    ChooseDetection(taught);
    QTest::mouseClick(View(), Qt::LeftButton, {}, OnView(kPart.center()));
    ASSERT_EQ(View()->editSession()->selected(), 0);
    Tap("deleteRoi");
    Tap("finish");
    ASSERT_FALSE(Page()->isVisible());
    Show(Scene::ShortShot);
    EXPECT_EQ(RunCycle(), Outcome::Released);
}

// A good part the templates have not seen raises a false NG; "Add As Temp" on the alarm screen
// learns it: the re-check and the next cycle with the same part release the clamp.
TEST_F(TaughtRegion, AddAsTempClearsAFalseNgAtOnce) {
    TeachPartRegion();
    Show(Scene::StampedPart);
    ASSERT_EQ(RunCycle(), Outcome::Alarm);
    ASSERT_TRUE(Page()->isVisible() && Page()->ngAlarmScreen());
    AnswerYes();
    Tap("addTemplate");
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('|').toStdString();
    ASSERT_TRUE(WaitFor([&] { return core->cycle()->screenMode() != ScreenMode::NgAlarm; }));
    EXPECT_TRUE(core->cycle()->cameraOk(0));
    // The machine closes the mould only once the clamp is given free (the cycle's last stage).
    ASSERT_TRUE(WaitFor([&] { return (board->outputs() & kClampBit) == clampReleased; }, 30000));

    EXPECT_EQ(RunCycle(), Outcome::Released);
}

// On the NG alarm screen the engineer adds a region over a corner and keeps it: the re-check
// judges that region too, so a piece left there keeps the alarm.
TEST_F(TaughtRegion, RegionTaughtOnTheAlarmScreenJudgesTheRecheck) {
    TeachPartRegion();
    Show(Scene::ShortShot);
    ASSERT_EQ(RunCycle(), Outcome::Alarm);
    ASSERT_TRUE(Page()->isVisible() && Page()->ngAlarmScreen());
    AnswerYes();

    Tap("liveTemplate");  // to the template, where regions are drawn
    DrawDefectRegion(kCornerRegion);
    Tap("finish");  // keeps the regions, back to the live image
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('|').toStdString();

    Show(Scene::LeftInCorner);  // the short shot taken out, a piece left in the corner
    Tap("reCheck");
    // The kept region's model trains in the background: the re-check judges once it is in.
    ASSERT_TRUE(WaitFor([&] { return !core->cycle()->reCheckHeld(); }, 30000));
    EXPECT_EQ(core->cycle()->screenMode(), ScreenMode::NgAlarm);
    EXPECT_FALSE(core->cycle()->cameraOk(0));
    EXPECT_TRUE(HeldWithAlarm());

    Show(Scene::GoodPart);  // the piece taken out too
    Tap("reCheck");
    ASSERT_TRUE(WaitFor([&] { return !core->cycle()->reCheckHeld(); }, 30000));
    EXPECT_NE(core->cycle()->screenMode(), ScreenMode::NgAlarm);
    EXPECT_TRUE(core->cycle()->cameraOk(0));
}

// Regions that need templates are refused while the camera has none of its own: the page says
// which camera and detection, keeps the working copy and nothing is stored.
TEST_F(TaughtRegion, RegionsWithoutATemplateAreRefused) {
    for (int d = 0; d < 2; ++d) {
        ASSERT_TRUE(QFile::remove(TemplateLibrary::FilePath(0, d, 0)));
        core->cycleCamera(0)->templates(d).Load();
    }
    OpenFromMenu();
    DrawDefectRegion(kPartRegion);
    const int d = View()->editSession()->detection();
    Tap("finish");
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0], UiText(1040).arg(1).arg(d + 1));
    EXPECT_TRUE(Page()->isVisible());
    EXPECT_EQ(core->stations()[0]->committed.RegionCount(d), 0);
    EXPECT_EQ(core->stations()[0]->working.RegionCount(d), 1);
    CameraRegionTable stored(0);
    stored.Load(kW, kH);
    EXPECT_EQ(stored.RegionCount(d), 0);
}

// Two NG cycles keep two NG frames: "last NG image" shows the newest (the ring's second slot),
// and "previous" steps back to the older one.
TEST_F(TaughtRegion, LastNgImageShowsTheNewestFirst) {
    const int taught = TeachPartRegion();
    ASSERT_GE(taught, 0);
    Show(Scene::ShortShot);
    ASSERT_EQ(RunCycle(), Outcome::Alarm);
    AnswerYes();
    Show(Scene::GoodPart);
    Tap("reCheck");
    ASSERT_TRUE(WaitFor([&] { return core->cycle()->screenMode() != ScreenMode::NgAlarm; }));
    ASSERT_TRUE(WaitFor([&] { return (board->outputs() & kClampBit) == clampReleased; }, 30000));
    Show(Scene::StampedPart);
    ASSERT_EQ(RunCycle(), Outcome::Alarm);
    ASSERT_EQ(core->cycleCamera(0)->lastNgCount(taught), 2);

    CameraPanelTitleSetRoi* title = window->grid()->panels()[0]->setRoiTitle();
    auto* label = title->findChild<QLabel*>(QStringLiteral("cameraLabel"));
    ASSERT_TRUE(label && label->isVisible());
    QTest::mouseClick(label, Qt::LeftButton);
    ImagePicker* picker = window->imagePicker();
    ASSERT_TRUE(picker->isVisible());
    QTest::mouseClick(picker->sourceButton(PictureSource::LastNg), Qt::LeftButton);
    QTest::mouseClick(picker->detectionButton(taught), Qt::LeftButton);
    QTest::mouseClick(label, Qt::LeftButton);
    ASSERT_EQ(Page()->source(), AreaSettingsMenu::LastNg);
    ASSERT_EQ(Page()->detection(), taught);

    // Inside the stamp, on the part away from the short shot's missing wedge (upper right).
    const QPoint stamp = kPart.center() + QPoint(-20, 20);
    ASSERT_EQ(View()->image().size(), QSize(kW, kH));
    EXPECT_EQ(qGray(View()->image().pixel(stamp)), 40);  // the stamped part, kept last
    Tap("previous");
    EXPECT_EQ(qGray(View()->image().pixel(stamp)), 220);  // the short shot before it
    Tap("previous");
    EXPECT_EQ(qGray(View()->image().pixel(stamp)), 40);
}

// "Save all as test images" on the advanced page: every frame judged is saved, one picture per
// camera and detection, as the camera saw it.
TEST_F(TaughtRegion, SaveAllAsTestImagesSavesEveryJudgedFrame) {
    QTest::mouseClick(window->findChild<QToolButton*>(QStringLiteral("pBtnLogo")), Qt::LeftButton);
    ParameterPage* parameters = window->parameterPage();
    ASSERT_TRUE(parameters->isVisible());
    window->setUserLevel(2);  // the advanced page asks for the service login
    QTest::mouseClick(parameters->pageButton(ParameterPage::kAdvanced), Qt::LeftButton);
    CheckBox* box = parameters->advancedPanel()->testImagesBox();
    ASSERT_TRUE(box->isVisible());
    EXPECT_EQ(box->text(), UiText(201));
    EXPECT_FALSE(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(12, box->height() / 2));
    ASSERT_TRUE(core->cycle()->saveTestImages());
    QTest::mouseClick(parameters->confirmButton(), Qt::LeftButton);
    ASSERT_FALSE(parameters->isVisible());

    Show(Scene::GoodPart);
    ASSERT_EQ(RunCycle(), Outcome::Released);
    const WorkDirLayout& layout = WorkDirLayout::current();
    ASSERT_EQ(core->params().detection_enabled[1], 1);
    for (int d = 0; d < 2; ++d) {
        const QFileInfoList saved =
            QDir(layout.testImageDir(0, d))
                .entryInfoList({QStringLiteral("template*.bmp")}, QDir::Files);
        if (!core->params().detection_enabled[d]) {
            EXPECT_TRUE(saved.isEmpty()) << d;
            continue;
        }
        ASSERT_EQ(saved.size(), 1) << d;
        const QImage picture(saved[0].filePath());
        ASSERT_EQ(picture.size(), QSize(kW, kH)) << d;
        EXPECT_EQ(qGray(picture.pixel(kPart.center())), 220) << d;
        EXPECT_EQ(qGray(picture.pixel(kCorner.center())), 90) << d;
    }
}

}  // namespace
