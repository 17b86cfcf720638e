// The main screen on a core with simulated cameras and a fake IO board: layout, zoom, the dock's
// start/stop through the cycle, boxes, geometry, and touches on a dark screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/DeploySettings.h"
#include "app/TextCatalogue.h"
#include "archive/ArchiveSlots.h"
#include "archive/TemplateLibrary.h"
#include "camera/CameraStation.h"
#include "core/MonitorCore.h"
#include "detection/CountFile.h"
#include "detection/CycleSettings.h"
#include "detection/DetectionController.h"
#include "detection/StationCycleCamera.h"
#include "io/FakeBoardLink.h"
#include "io/IOWords.h"
#include "support/ModalAnswerer.h"
#include "support/MonitorUiTest.h"
#include "support/OffscreenScreen.h"
#include "support/PageTouch.h"
#include "support/TestSupport.h"
#include "ui/CameraTile.h"
#include "ui/MApplication.h"
#include "ui/kit/CameraButtonGroup.h"
#include "ui/kit/ConfirmBox.h"
#include "ui/main/BottomDock.h"
#include "ui/main/CameraGrid.h"
#include "ui/main/CameraPanel.h"
#include "ui/main/CameraPanelTitle.h"
#include "ui/main/HelpPage.h"
#include "ui/main/LoginCheck.h"
#include "ui/main/MainWindow.h"
#include "ui/main/MenuColumn.h"
#include "ui/main/PageNavigator.h"
#include "ui/main/ViewTransform.h"
#include "ui/pages/ParameterDialog.h"
#include "ui/pages/ParameterPage.h"

namespace {

// A window on n simulated cameras and a fake board, in a fresh working directory.
class MainScreen : public MonitorUiTest {
  protected:
    void TearDown() override {
        m_window.reset();
        m_core.reset();
        DeploySettings::Set(QStringLiteral("simulation/cameras"), 2);
        DeploySettings::Set(QStringLiteral("General/unattended"), true);
    }
    MainWindow& Open(int cameras) {
        DeploySettings::Set(QStringLiteral("simulation/cameras"), cameras);
        auto link = std::make_unique<FakeBoardLink>();
        board = link.get();
        m_core = std::make_unique<MonitorCore>(WorkDirLayout::current(), std::move(link));
        m_window = std::make_unique<MainWindow>(*m_core);
        m_window->show();
        return *m_window;
    }
    MonitorCore& core() { return *m_core; }
    DetectionController& cycle() { return *m_core->cycle(); }

    TempCurrentDir dir;
    FakeBoardLink* board = nullptr;

  private:
    std::unique_ptr<MonitorCore> m_core;
    std::unique_ptr<MainWindow> m_window;
};

// Answers every modal box that opens with the same answer; `seen` keeps what each asked or said
// (other boxes by their class name).
class BoxAnswerer : public ModalAnswerer {
  public:
    explicit BoxAnswerer(bool accept) : ModalAnswerer({}, accept) {}
};

// Panels per row, top to bottom.
QVector<int> RowSizes(const CameraGrid& grid) {
    QVector<int> rows;
    const auto* columns = grid.findChild<QSplitter*>(QString(), Qt::FindDirectChildrenOnly);
    for (int i = 0; columns && i < columns->count(); ++i) {
        rows << static_cast<QSplitter*>(columns->widget(i))->count();
    }
    return rows;
}

int VisiblePanels(const CameraGrid& grid) {
    int shown = 0;
    for (const CameraPanel* panel : grid.panels()) {
        shown += panel->isVisible() ? 1 : 0;
    }
    return shown;
}

}  // namespace

TEST(CameraGridRows, RowRuleForOneToEightCameras) {
    const QVector<QVector<int>> expected = {
        {1}, {2}, {3}, {2, 2}, {2, 2, 1}, {2, 2, 2}, {3, 3, 1}, {3, 3, 2},
    };
    for (int n = 1; n <= 8; ++n) {
        EXPECT_EQ(CameraGrid::RowSizes(n), expected[n - 1]) << n << " cameras";
    }
}

TEST(ViewTransformZoom, NineteenStepsNearlyThirtyTwoThenCappedAndBackToOne) {
    ViewTransform view;
    view.setCentre(QPointF(400, 300));
    for (int i = 0; i < 19; ++i) {
        view.scale(1);
    }
    EXPECT_NEAR(view.zoomX(), 31.948, 0.001);
    EXPECT_LT(view.zoomX(), 32.0);
    view.scale(1);
    EXPECT_EQ(view.zoomX(), 32.0);
    EXPECT_EQ(view.zoomY(), 32.0);
    view.scale(1);
    EXPECT_EQ(view.zoomX(), 32.0);
    // The zoom centre stays put on the screen.
    EXPECT_NEAR(view.offsetX(), 400 - 400 * 32.0, 1e-6);
    for (int i = 0; i < 40 && !view.identity(); ++i) {
        view.scale(-1);
    }
    EXPECT_EQ(view.zoomX(), 1.0);
    EXPECT_EQ(view.zoomY(), 1.0);
    EXPECT_EQ(view.offsetX(), 0.0);
    EXPECT_EQ(view.offsetY(), 0.0);
}

TEST(ViewTransformZoom, ZoomOutFromJustAboveOneSnapsToOne) {
    ViewTransform view;
    view.scale(1);  // 1.2
    view.move(3, 4);
    view.scale(-1);  // 1.0 exactly, offsets gone
    EXPECT_TRUE(view.identity());
    EXPECT_EQ(view.offsetX(), 0.0);
    EXPECT_EQ(view.offsetY(), 0.0);
}

TEST(ClockAndCycleText, CycleTimeInTenthsShownInSeconds) {
    EXPECT_EQ(ClockAndCycle::CycleText(123), QString::fromUtf8("周期12.3秒"));
}

TEST(RunStatus, StateDetectionAndColour) {
    PanelStatus status;
    status.runState = RunState::Stopped;
    status.detection = 1;
    EXPECT_EQ(CameraPanelTitle::RunStatusText(status, 2),
              QString::fromUtf8("<font style='color:#ff0000;'>3号相机 模腔 停止中</font>"));
    status.runState = RunState::Detecting;
    status.cyclePhase = CyclePhase::Finished;
    status.machineType = kMachineTwoColour;
    status.detection = 3;
    status.lastDuration_s = 0.12345;
    EXPECT_EQ(CameraPanelTitle::RunStatusText(status, 0),
              QString::fromUtf8("<font style='color:#00ff00;'>1号相机 右模腔 检测完 0.123</font>"));
}

TEST_F(MainScreen, LayoutFollowsTheRowRule) {
    for (int n : {1, 3, 5, 7}) {
        SCOPED_TRACE(n);
        MainWindow& window = Open(n);
        EXPECT_EQ(RowSizes(*window.grid()), CameraGrid::RowSizes(n));
        TearDown();
    }
}

TEST_F(MainScreen, TapOnAViewShowsThatCameraAloneAndReturnShowsAll) {
    MainWindow& window = Open(4);
    CameraGrid* grid = window.grid();
    ASSERT_EQ(grid->cameraCount(), 4);
    EXPECT_EQ(VisiblePanels(*grid), 4);
    EXPECT_EQ(grid->currentCamera(), 4);

    QTest::mouseClick(grid->panels()[2]->view(), Qt::LeftButton);
    EXPECT_EQ(VisiblePanels(*grid), 1);
    EXPECT_TRUE(grid->panels()[2]->isVisible());
    EXPECT_EQ(grid->currentCamera(), 2);
    // One camera: its name gives way to the camera buttons; the zoom button appears.
    EXPECT_FALSE(grid->panels()[2]
                     ->normalTitle()
                     ->findChild<QLabel*>(QStringLiteral("cameraLabel"))
                     ->isVisible());
    EXPECT_EQ(window.toolButtonState(), MainWindow::kToolsEnlargeOnly);

    CameraButtonGroup* buttons = grid->panels()[2]->normalTitle()->cameraButtons();
    ASSERT_TRUE(buttons->isVisible());
    QTest::mouseClick(buttons->button(1), Qt::LeftButton);  // camera 2 alone
    EXPECT_EQ(VisiblePanels(*grid), 1);
    EXPECT_TRUE(grid->panels()[1]->isVisible());
    QTest::mouseClick(grid->panels()[1]->normalTitle()->cameraButtons()->button(4),
                      Qt::LeftButton);  // all cameras
    EXPECT_EQ(VisiblePanels(*grid), 4);
    EXPECT_EQ(grid->currentCamera(), 4);
    EXPECT_EQ(window.toolButtonState(), MainWindow::kToolsHidden);
    EXPECT_TRUE(grid->panels()[0]
                    ->normalTitle()
                    ->findChild<QLabel*>(QStringLiteral("cameraLabel"))
                    ->isVisible());

    QTest::mouseClick(grid->panels()[3]->view(), Qt::LeftButton);
    window.SlotReturn();  // several cameras: back to all
    EXPECT_EQ(VisiblePanels(*grid), 4);
}

TEST_F(MainScreen, ZoomButtonsShowZoomAndHideAgain) {
    MainWindow& window = Open(1);
    EXPECT_EQ(window.toolButtonState(), MainWindow::kToolsEnlargeOnly);
    QPushButton* enlarge = window.toolButton(0);
    ASSERT_TRUE(enlarge->isVisible());
    QTest::mouseClick(enlarge, Qt::LeftButton);  // first press shows all seven
    EXPECT_EQ(window.toolButtonState(), MainWindow::kToolsAll);
    EXPECT_EQ(window.viewTransform().zoomX(), 1.0);
    EXPECT_TRUE(window.hideTimer()->isActive());
    for (int i = 0; i < 20; ++i) {
        QTest::mouseClick(enlarge, Qt::LeftButton);
    }
    EXPECT_EQ(window.viewTransform().zoomX(), 32.0);
    QTest::mouseClick(window.toolButton(1), Qt::LeftButton);  // reset
    EXPECT_TRUE(window.viewTransform().identity());
    window.MTimerScale();  // the 30 s hide timer's expiry
    EXPECT_EQ(window.toolButtonState(), MainWindow::kToolsEnlargeOnly);
    EXPECT_FALSE(window.toolButton(2)->isVisible());
}

TEST_F(MainScreen, StartStopIgnoredWhileTheParameterPageIsOpen) {
    MainWindow& window = Open(2);
    QWidget parameters(&window);
    window.navigator().registerPage(PageKind::ParameterDialog, &parameters);
    parameters.show();
    DeploySettings::Set(QStringLiteral("General/unattended"), false);
    BoxAnswerer answerer(true);
    const RunState before = cycle().runState();
    QTest::mouseClick(window.dock()->startStopButton(), Qt::LeftButton);
    EXPECT_EQ(cycle().runState(), before);
    parameters.hide();
    QTest::mouseClick(window.dock()->startStopButton(), Qt::LeftButton);
    EXPECT_NE(cycle().runState(), before);
    EXPECT_TRUE(answerer.seen.size() <= 1);
}

// The menu's system-parameter button opens the parameter dialog on the edit copy; while it is
// open the start/stop button does nothing.
TEST_F(MainScreen, SystemParameterButtonOpensTheDialog) {
    MainWindow& window = Open(2);
    ASSERT_EQ(core().params().password_enabled, 0);
    auto* menuButton = window.findChild<QToolButton*>(QStringLiteral("pBtnSetSystem"));
    ASSERT_NE(menuButton, nullptr);
    const RunState before = cycle().runState();
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<ParameterDialog*>(QApplication::activeModalWidget());
        seen = dialog != nullptr;
        EXPECT_TRUE(window.navigator().ParameterDialogShown());
        QTest::mouseClick(window.dock()->startStopButton(), Qt::LeftButton);
        EXPECT_EQ(cycle().runState(), before);
        if (dialog) {
            dialog->reject();
        }
    });
    QTest::mouseClick(menuButton, Qt::LeftButton);
    EXPECT_TRUE(seen);
    EXPECT_FALSE(window.navigator().ParameterDialogShown());
}

// The menu's logo opens the full-screen parameter page. Its "Reset Count" clears the counts the
// panels show and the counter file, "Switch C" shows the next camera alone, and "Exit" closes
// every camera before the process ends.
TEST_F(MainScreen, ParameterPageResetsCountsShowsCamerasAndExits) {
    ASSERT_TRUE(CountWrite(ParseCountText(QStringLiteral("5 2 7 3 "))));
    MainWindow& window = Open(2);
    ASSERT_NE(core().counters(), nullptr);
    ASSERT_EQ(core().counters()->total[1].load(), 7);
    int exits = 0;
    window.setExitProcess([&exits] { ++exits; });
    ParameterPage* page = window.parameterPage();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->isVisible());
    Tap(window.findChild<QToolButton*>(QStringLiteral("pBtnLogo")));
    ASSERT_TRUE(page->isVisible());
    EXPECT_TRUE(window.navigator().ParameterDialogShown());

    DeploySettings::Set(QStringLiteral("General/unattended"), false);
    BoxAnswerer answerer(true);
    Tap(page->findChild<QPushButton*>(QStringLiteral("ResetCount")));
    EXPECT_EQ(answerer.seen.value(0), UiText(616));
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(core().counters()->total[c].load(), 0) << c;
        EXPECT_EQ(core().counters()->ng[c].load(), 0) << c;
        EXPECT_EQ(CountRead().total[c], 0) << c;
    }

    Tap(page->pageButton(ParameterPage::kCamera));
    Tap(page->findChild<QPushButton*>(QStringLiteral("SwitchCamera")));
    EXPECT_EQ(window.grid()->layoutIndex(), 1);

    window.setUserLevel(2);
    Tap(page->pageButton(ParameterPage::kAdvanced));
    ASSERT_EQ(page->currentPage(), ParameterPage::kAdvanced);
    Tap(page->findChild<QPushButton*>(QStringLiteral("ExitProgram")));
    EXPECT_EQ(exits, 1);
    for (const auto& station : core().stations()) {
        EXPECT_FALSE(station->isOpen()) << station->position();
    }
}

// Both password options off: stopping asks the one question and nothing else. The board's
// outputs follow: the clamp is free while detecting and held again after the stop ("Stop
// clamping when stopping detection").
TEST_F(MainScreen, DockStartStopDrivesTheCycleAndTheBoard) {
    MainWindow& window = Open(2);
    ASSERT_EQ(core().params().password_enabled, 0);
    ASSERT_EQ(core().params().password_for_stop_detection, 0);
    g_params->stop_clamping_when_stopped = 1;
    cycle().ApplySettings(CycleSettingsFrom(*g_params, core().restart()));
    const unsigned clampBit = 1;
    const unsigned clampHeld = 1 ^ core().params().output_inactive_level[0];
    auto clamp = [&] { return board->outputs() & clampBit; };
    // A start on factory parameters waits for the operator, the clamp held.
    ASSERT_EQ(cycle().runState(), RunState::Stopped);
    ASSERT_TRUE(WaitFor([&] { return clamp() == clampHeld; }));
    QPushButton* button = window.dock()->startStopButton();
    EXPECT_FALSE(button->property("is_running").toBool());

    DeploySettings::Set(QStringLiteral("General/unattended"), false);
    BoxAnswerer answerer(true);
    QTest::mouseClick(button, Qt::LeftButton);  // starting asks nothing
    EXPECT_EQ(cycle().runState(), RunState::Detecting);
    EXPECT_TRUE(answerer.seen.isEmpty());
    EXPECT_TRUE(WaitFor([&] { return clamp() != clampHeld; }));
    EXPECT_TRUE(button->property("is_running").toBool());
    EXPECT_EQ(button->text(), UiText(722));

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(answerer.seen, QStringList{UiText(731)});
    EXPECT_EQ(cycle().runState(), RunState::Stopped);
    EXPECT_TRUE(WaitFor([&] { return clamp() == clampHeld; }));
    EXPECT_FALSE(button->property("is_running").toBool());
    EXPECT_EQ(button->text(), UiText(721));
}

// The stop-detection password option with "Enable Password" off: the password box comes first,
// and cancelling it keeps detection running without asking anything else.
TEST_F(MainScreen, StopPasswordOptionAsksForThePasswordFirst) {
    MainWindow& window = Open(2);
    g_params->password_for_stop_detection = 1;
    cycle().ApplySettings(CycleSettingsFrom(*g_params, core().restart()));
    QPushButton* button = window.dock()->startStopButton();
    QTest::mouseClick(button, Qt::LeftButton);  // start
    ASSERT_EQ(cycle().runState(), RunState::Detecting);
    DeploySettings::Set(QStringLiteral("General/unattended"), false);
    BoxAnswerer answerer(false);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(answerer.seen, QStringList{QStringLiteral("PasswordBox")});
    EXPECT_EQ(cycle().runState(), RunState::Detecting);
    EXPECT_EQ(core().userLevel(), kLoginNone);
}

// Resampling asks on the screen first; once every camera has taken its new templates, the
// review of the regions is offered after that cycle step, and (the password off) the area
// settings open on them.
TEST_F(MainScreen, ResampleAsksFirstAndOffersTheReviewAfterTheStep) {
    MainWindow& window = Open(2);
    QTest::mouseClick(window.dock()->startStopButton(), Qt::LeftButton);  // start
    ASSERT_EQ(cycle().runState(), RunState::Detecting);
    ASSERT_EQ(core().params().password_enabled, 0);
    DeploySettings::Set(QStringLiteral("General/unattended"), false);
    BoxAnswerer answerer(true);
    QTest::mouseClick(window.dock()->resampleButton(), Qt::LeftButton);
    EXPECT_EQ(answerer.seen, QStringList{UiText(137)});
    ASSERT_EQ(cycle().runState(), RunState::Resampling);
    ASSERT_EQ(cycle().screenMode(), ScreenMode::Normal);

    for (int d = 0; d < 2; ++d) {
        if (!cycle().settings().detectionEnabled[d]) {
            continue;
        }
        cycle().SlotManualTrig(d);
        ASSERT_TRUE(WaitFor(
            [&] {
                for (const auto& camera : core().cycleCameras()) {
                    if (camera->templates(d).count() == 0) {
                        return false;
                    }
                }
                return true;
            },
            30000))
            << "detection " << d;
    }
    ASSERT_TRUE(WaitFor([&] { return cycle().screenMode() == ScreenMode::AreaSettings; }, 30000));
    EXPECT_TRUE(window.navigator().AreaPageShown());
    EXPECT_EQ(answerer.seen, QStringList{UiText(137)});  // no login box with the password off
}

TEST_F(MainScreen, FillsA1920By1080ScreenWithoutAWindowManager) {
    ScopedScreenGeometry screen(QRect(0, 0, 1920, 1080));
    MainWindow& window = Open(2);
    EXPECT_EQ(window.geometry(), QRect(0, 0, 1920, 1080));
    EXPECT_EQ(window.minimumSize(), QSize(1920, 1080));
    EXPECT_EQ(window.maximumSize(), QSize(1920, 1080));
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window.menu()->width(), MenuColumn::kWidth);
}

// A touch on a dark screen only switches the backlight on; the next one acts.
TEST_F(MainScreen, PressOnADarkScreenOnlyWakesIt) {
    MainWindow& window = Open(3);
    auto* app = static_cast<MApplication*>(qApp);
    app->touchGate().SetTarget(&window);
    window.TimerLCD();
    ASSERT_TRUE(window.ScreenIsOff());
    CameraTile* view = window.grid()->panels()[1]->view();
    QTest::mouseClick(view, Qt::LeftButton);
    EXPECT_FALSE(window.ScreenIsOff());
    EXPECT_EQ(window.grid()->layoutIndex(), -1);
    QTest::mouseClick(view, Qt::LeftButton);
    EXPECT_EQ(window.grid()->layoutIndex(), 1);
    app->touchGate().SetTarget(nullptr);
}

// Pictures that are missing leave the space empty: no icon, no help page, nothing breaks.
TEST_F(MainScreen, MissingHelpPicturesLeaveEmptyPagesAndTheMenuShowsItsIcons) {
    MainWindow& window = Open(2);
    HelpPage* help = window.helpPage();
    EXPECT_EQ(help->pageCount(), 0);
    window.SlotHelp();
    EXPECT_TRUE(help->isVisible());
    help->SlotNext();
    help->SlotLast();
    help->SlotAlarm();
    EXPECT_EQ(HelpPage::currentPage(), 0);
    EXPECT_FALSE(help->grab().isNull());
    help->SlotReturn();
    EXPECT_FALSE(help->isVisible());
    auto* menuButton = window.findChild<QToolButton*>(QStringLiteral("pBtnSetSystem"));
    ASSERT_NE(menuButton, nullptr);
    // The compiled-in icon, readable at the dock's 30 pixels too.
    EXPECT_FALSE(menuButton->icon().isNull());
    EXPECT_FALSE(menuButton->icon().pixmap(30, 30).isNull());
    EXPECT_EQ(menuButton->text(), UiText(723));
    EXPECT_FALSE(window.grab().isNull());
}

TEST(HelpPageTurning, NextWrapsAndPreviousGoesToTheLast) {
    TempWorkDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("help")));
    for (const char* name : {"01.png", "02.png", "03.png"}) {
        QPixmap page(64, 48);
        page.fill(Qt::gray);
        ASSERT_TRUE(page.save(dir.filePath(QStringLiteral("help/")) + QLatin1String(name)));
    }
    HelpPage help(dir.filePath(QStringLiteral("help")));
    ASSERT_EQ(help.pageCount(), 3);
    HelpPage::setCurrentPage(0);
    help.SlotLast();
    EXPECT_EQ(HelpPage::currentPage(), 2);
    help.SlotNext();
    EXPECT_EQ(HelpPage::currentPage(), 0);
    help.SlotAlarm();  // fewer than seven pictures: the last one
    EXPECT_EQ(HelpPage::currentPage(), 2);
    HelpPage::setCurrentPage(0);
}

// Stored pictures must never pass for the live mould.
TEST_F(MainScreen, SimulatedCameraSaysSoInItsTitle) {
    MainWindow& window = Open(2);
    for (CameraPanel* panel : window.grid()->panels()) {
        const auto labels = panel->findChildren<QLabel*>(QStringLiteral("_lab_simulated"));
        ASSERT_EQ(labels.size(), 2);  // both title pages
        for (QLabel* label : labels) {
            EXPECT_EQ(label->text(), UiText(736));
        }
        EXPECT_TRUE(labels[0]->isVisibleTo(panel) || labels[1]->isVisibleTo(panel));
    }
}

// The service code is a deployment setting; with password protection on, the month, day and hour
// of the moment of the check follow it.
TEST(LoginCheck, ServiceCodeAndPasswordLevels) {
    SavedProcessState saved;
    const QDateTime now(QDate(2026, 3, 7), QTime(9, 41));
    SystemParams params;
    params.password = QStringLiteral("4711");
    params.password_enabled = 0;
    EXPECT_EQ(LoginLevelFor(QStringLiteral("9274"), params, now), kLoginService);
    EXPECT_EQ(LoginLevelFor(QStringLiteral("4711"), params, now), kLoginOperator);
    EXPECT_EQ(LoginLevelFor(QStringLiteral("1234"), params, now), kLoginNone);
    EXPECT_EQ(LoginLevelFor(QString(), params, now), kLoginNone);
    params.password_enabled = 1;
    EXPECT_EQ(LoginLevelFor(QStringLiteral("9274"), params, now), kLoginNone);
    EXPECT_EQ(LoginLevelFor(QStringLiteral("9274030709"), params, now), kLoginService);
    DeploySettings::Set(QStringLiteral("login/service_code"), QStringLiteral("5150"));
    EXPECT_EQ(LoginLevelFor(QStringLiteral("9274030709"), params, now), kLoginNone);
    EXPECT_EQ(LoginLevelFor(QStringLiteral("5150030709"), params, now), kLoginService);
    DeploySettings::Set(QStringLiteral("login/service_code"), QStringLiteral("9274"));
}
