/*
 * Builds the main screen, starts IO, cameras and detection, and ties the three to the widgets.
 * Buttons lead to slots that first check which page is open, then open a page or hand the request
 * to CycleCommands. In the other direction the navigator announces a screen mode, and
 * ApplyScreenMode fits panels, dock, menu and zoom tools to it. RefreshTask copies the state of
 * the cycle and the counters into the panels. The zoom tools all change one shared transform,
 * which the views use only while a single camera is shown in a normal mode.
 */
#include "ui/main/MainWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QtDebug>

#include "app/SharedPixmaps.h"
#include "app/SystemCommands.h"
#include "app/TextCatalogue.h"
#include "app/WorkDirLayout.h"
#include "archive/ArchiveSlots.h"
#include "camera/CameraStation.h"
#include "core/MonitorCore.h"
#include "detection/DetectionController.h"
#include "detection/StationCycleCamera.h"
#include "io/ControlPort.h"
#include "io/IOWords.h"
#include "params/OperationRecords.h"
#include "params/ParamStore.h"
#include "params/ParameterEditSession.h"
#include "params/SystemParams.h"
#include "stats/ResultStore.h"
#include "ui/CameraTile.h"
#include "ui/StartupWarning.h"
#include "ui/camera/AreaSettingsMenu.h"
#include "ui/camera/AreaSettingsSetup.h"
#include "ui/camera/CameraView.h"
#include "ui/camera/ImagePicker.h"
#include "ui/main/BottomDock.h"
#include "ui/main/CameraGrid.h"
#include "ui/main/CameraPanel.h"
#include "ui/main/CameraPanelTitle.h"
#include "ui/main/CycleCommands.h"
#include "ui/main/HelpPage.h"
#include "ui/main/IoLampPanel.h"
#include "ui/main/MenuColumn.h"
#include "ui/main/PageNavigator.h"
#include "ui/main/WindowPageServices.h"
#include "ui/pages/PageServices.h"
#include "ui/pages/ParameterDialog.h"
#include "ui/pages/ParameterPage.h"
#include "ui/review/CameraReport.h"
#include "ui/review/ReportRows.h"
#include "ui/review/StatisticsDialog.h"
#include "ui/review/TemperatureChart.h"
#include "vision/CameraDetector.h"

namespace {

constexpr int kMsgStatisticsOff = 732;
constexpr int kMsgChartOff = 733;
constexpr int kMsgNotLoaded = 734;
constexpr int kMsgStarting = 730;

// Modes below this one are the normal ones for UpdateToolButtons. This mode and the next hide the
// dock and show the area menu.
constexpr int kModeNgAlarm = 2;
constexpr int kModeAreaSettings = 3;

constexpr int kToolSize = 70;
constexpr int kToolX = 5;
// Seven buttons, 75 pixels apart: the last starts at y = 300 + 6 * 75 = 750 and ends at 820.
constexpr int kToolFirstY = 300;
constexpr int kToolPitch = 75;
// A held button repeats after 300 ms and then 20 times a second, so a held arrow moves the picture
// by 200 units a second.
constexpr int kRepeatDelayMs = 300;
constexpr int kRepeatIntervalMs = 50;
constexpr int kPanStep = 10;
constexpr int kFpsBlinkMs = 1000;
constexpr int kExitDelayMs = 1000;

// The values index m_tools, so their order must match the icons and handlers in BuildToolButtons.
enum Tool { kEnlarge, kRecovery, kReduce, kUp, kDown, kLeft, kRight };

}  // namespace

// The order of the steps counts. The navigator exists before the cameras start, because they get
// it; the layout comes after them, because the grid is made from the stations; detection starts
// last, when the pages it can call up are registered.
MainWindow::MainWindow(MonitorCore& core, QWidget* parent) : QWidget(parent), m_core(core) {
    setObjectName(QStringLiteral("MainWindow"));
    // No window manager on the panel: the window places and sizes itself.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    FitToScreen(QGuiApplication::primaryScreen());
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // The screen may change its size while the program runs; the fixed window size has to
        // follow.
        connect(screen, &QScreen::geometryChanged, this, [this, screen] { FitToScreen(screen); });
    }
    // Both timers repeat, but TimerLCD and TimerLogout stop them on the first timeout, so each
    // runs out once per start.
    m_logoutTimer.setSingleShot(false);
    m_screenOffTimer.setSingleShot(false);
    connect(&m_screenOffTimer, &QTimer::timeout, this, &MainWindow::TimerLCD);
    connect(&m_logoutTimer, &QTimer::timeout, this, &MainWindow::TimerLogout);
    m_hideTimer.setSingleShot(true);
    connect(&m_hideTimer, &QTimer::timeout, this, &MainWindow::MTimerScale);
    connect(&m_fpsTimer, &QTimer::timeout, this, &MainWindow::SlotFPS);
    m_navigator = new PageNavigator(m_core, *this, this);
    ShowStartupBox();

    // The board is polled and holds the clamp before the first box can wait for the operator.
    m_core.startIo(ShowStartupWarning);
    m_core.startCameras(m_navigator, [this](const QString& text) { m_navigator->Warn(text); });
    // The exit waits a second in the event loop, so the page that asked for it can return first.
    m_exitProcess = [] {
        QTimer::singleShot(kExitDelayMs, qApp, [] { QCoreApplication::exit(0); });
    };
    // BuildLayout creates the grid, the menu and the warning box that the following calls use, so
    // it has to stay first.
    BuildLayout();
    BuildParameterPage();
    BuildToolButtons();
    ConnectViewTouches();
    m_navigator->setStatusWidgets(m_warningBox, nullptr);
    connect(m_navigator, &PageNavigator::screenModeChanged, this, &MainWindow::ApplyScreenMode);
    connect(m_navigator, &PageNavigator::ngAlarmShown, this,
            [this](int camera) { m_grid->slotChangeCameraLayout(camera); });
    connect(&m_core, &MonitorCore::inputsChanged, this, &MainWindow::SlotIOInputChange);
    connect(m_navigator, &PageNavigator::reportsChanged, this, &MainWindow::RefreshReports);
    m_core.startDetection(*m_navigator);
    // Without a cycle m_commands stays null, and the slots that use it test for that.
    if (DetectionController* cycle = m_core.cycle()) {
        m_commands = new CycleCommands(*cycle, *m_navigator, this);
    }
    // The page was built before the cycle existed: its NG actions (re-detect, don't detect, add
    // as template) reach the cycle from now on.
    if (auto* area = qobject_cast<AreaSettingsMenu*>(m_navigator->page(PageKind::AreaPage))) {
        area->context().cycle = m_core.cycle();
    }
    ShowJudgementsOnViews();

    // A setting of 0 or less leaves the timer off. The parameters are in seconds and the timer
    // wants milliseconds: 120 becomes 120000.
    if (ScreenOffSeconds() > 0) {
        m_screenOffTimer.start(ScreenOffSeconds() * 1000);
    }
    if (AutoLogoutSeconds() > 0) {
        m_logoutTimer.start(AutoLogoutSeconds() * 1000);
    }
    m_fpsTimer.start(kFpsBlinkMs);
    // Fills the panels once, so that they show real states when the box disappears.
    RefreshTask();
    m_startupBox->hide();
}

// Shown while the cameras and the detection start; start-up questions appear over it.
void MainWindow::ShowStartupBox() {
    m_startupBox = new QLabel(UiText(kMsgStarting), this, Qt::Dialog | Qt::FramelessWindowHint);
    m_startupBox->setObjectName(QStringLiteral("StartupBox"));
    m_startupBox->setAlignment(Qt::AlignCenter);
    m_startupBox->setStyleSheet(
        QStringLiteral("#StartupBox { background: #353D45; color: white; border: 2px solid "
                       "#2687F2; padding: 30px; font-size: 26px; }"));
    m_startupBox->adjustSize();
    // The dialog flag makes the box a window of its own, so it is placed in screen coordinates, as
    // geometry() gives them for this window.
    m_startupBox->move(geometry().center() - m_startupBox->rect().center());
    m_startupBox->show();
    // The constructor goes on without returning to the event loop, so the box is painted at once
    // here and not by a later paint event.
    m_startupBox->repaint();
}

MainWindow::~MainWindow() {
    // The commands go first: a review still queued must not reach a cycle that is gone.
    delete m_commands;
    m_commands = nullptr;
    // The cycle reports through the navigator, which goes with this window.
    m_core.stopDetection();
}

// The fixed size keeps the layout from stretching the window beyond the screen; setGeometry adds
// the position. Without a primary screen the size is left alone.
void MainWindow::FitToScreen(QScreen* screen) {
    if (!screen) {
        return;
    }
    const QRect area = screen->geometry();
    setFixedSize(area.size());
    setGeometry(area);
}

// Builds the widgets from the inside out. The area settings come late because they need the views
// of the finished grid and the menu column that takes their menu.
void MainWindow::BuildLayout() {
    setWindowTitle(QStringLiteral("Mould Monitor"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("QWidget#MainWindow{background-color:#353D45;}"
                       "QLabel{color:white;font-size:18px;}"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    m_grid = new CameraGrid(m_core.stations(), this);
    for (CameraPanel* panel : m_grid->panels()) {
        // The panel owns the report from here on; RefreshReports finds it again through the panel.
        panel->setReport(new CameraReport);
    }
    m_menu = new MenuColumn(this);
    // The stretch factor gives all spare width to the cameras; the menu keeps its own.
    top->addWidget(m_grid, 1);
    top->addWidget(m_menu);
    layout->addLayout(top, 1);

    const SystemParams& params = m_core.params();
    // Names and pulse mode are read once, here. The lamp panel cannot change them later, so new
    // settings show after the window is built again.
    auto* lamps = new IoLampPanel(params.input_names, params.output_names,
                                  params.ejector_pulse_on_product_ng != 0);
    m_dock = new BottomDock(lamps, this);
    layout->addWidget(m_dock);

    MainMenu* menu = m_menu->mainMenu();
    connect(menu, &MainMenu::systemParameters, this, &MainWindow::SlotSystemPara);
    connect(menu, &MainMenu::areaSettings, this, &MainWindow::SlotAdjustArea);
    connect(menu, &MainMenu::statistics, this, &MainWindow::SlotShowStatisticsWidget);
    connect(menu, &MainMenu::temperatureChart, this, &MainWindow::SlotTemperatureChart);
    connect(menu, &MainMenu::manualTrigger, this, &MainWindow::SlotManualTrig);
    connect(m_dock, &BottomDock::startStopClicked, this, &MainWindow::SlotStartStop);
    connect(m_dock, &BottomDock::resampleClicked, this, &MainWindow::SlotReTrain);
    connect(m_grid, &CameraGrid::currentCameraChanged, this, [this] { UpdateToolButtons(); });
    for (CameraPanel* panel : m_grid->panels()) {
        connect(panel->normalTitle(), &CameraPanelTitleNormal::alarmImagesRequested, this,
                &MainWindow::SlotShowAlarmImage);
    }

    // Belongs to no layout, so it can lie over the other widgets. The constructor hands it to the
    // navigator.
    m_warningBox = new QLabel(this);
    m_warningBox->setObjectName(QStringLiteral("WarningBox"));
    m_warningBox->setAlignment(Qt::AlignCenter);
    m_warningBox->setStyleSheet(QStringLiteral(
        "#WarningBox { background: #353D45; color: #ffd24a; border: 2px solid #ffd24a;"
        " border-radius: 6px; padding: 24px; font-size: 24px; }"));
    m_warningBox->hide();

    m_help = new HelpPage(m_core.layout().helpDir(g_languageIndex != 0), this);
    m_help->hide();
    m_navigator->registerPage(PageKind::Help, m_help);

    // Collected in panel order, so an index in this list is also the index of the panel.
    std::vector<CameraView*> views;
    for (CameraPanel* panel : m_grid->panels()) {
        views.push_back(panel->view());
    }
    AreaSettingsMenu* area = InstallAreaSettings(m_core, *m_navigator, views, m_menu);
    m_menu->setAreaMenu(area);
    m_imagePicker =
        InstallImagePicker(*area, int(m_grid->panels().size()),
                           m_core.params().running_machine_type != kMachineStandard, this);
    for (CameraPanel* panel : m_grid->panels()) {
        connect(area, &AreaSettingsMenu::pictureInfo, panel, &CameraPanel::setPictureInfo);
        CameraPanelTitleSetRoi* title = panel->setRoiTitle();
        connect(title, &CameraPanelTitleSetRoi::imageBrowserToggled, this,
                [this, title] { ToggleImagePicker(*m_imagePicker, *title); });
    }
    // The browser belongs to the area settings and the NG alarm screen only.
    connect(m_navigator, &PageNavigator::screenModeChanged, m_imagePicker, [this](int mode) {
        if (mode != kModeNgAlarm && mode != kModeAreaSettings) {
            m_imagePicker->hide();
        }
    });
}

// Gives each cycle camera a function that brings its results to the matching view. A panel without
// a cycle camera is passed over and gets no results this way.
void MainWindow::ShowJudgementsOnViews() {
    for (CameraPanel* panel : m_grid->panels()) {
        StationCycleCamera* camera = m_core.cycleCamera(panel->camera());
        if (!camera) {
            continue;
        }
        // Becomes null when the view is deleted, so a result that arrives after that is dropped.
        QPointer<CameraView> view = panel->view();
        // A pointer and not a copy: the view is given the station's own table, which must live as
        // long as this function can be called.
        const CameraRegionTable* committed = &camera->station().committed;
        camera->setResultSink([this, view, committed](const ShownResult& result) {
            if (!view) {
                return;
            }
            // The main screen shows the regions of the detection just judged; the area page
            // (also the NG alarm screen) chooses the table and detection itself.
            if (result.detection >= 0 && !m_navigator->AreaPageShown()) {
                view->setRegions(committed, result.detection);
            }
            // Also reached when the detection is negative or the area page is open; only the
            // choice of regions is skipped then.
            view->showResult(result);
        });
    }
}

// Creates the seven tools over the grid, outside the layout. Icon i, handler i and m_tools[i]
// belong to the same value of Tool.
void MainWindow::BuildToolButtons() {
    const SharedPixmaps& p = Pixmaps();
    const QPixmap* icons[] = {&p.zoomIn,   &p.imageOrigin, &p.zoomOut,  &p.moveUp,
                              &p.moveDown, &p.moveLeft,    &p.moveRight};
    void (MainWindow::*handlers[])() = {&MainWindow::MEnlargeScale,   &MainWindow::MRecovery,
                                        &MainWindow::MReductionScale, &MainWindow::SlotMoveT,
                                        &MainWindow::SlotMoveB,       &MainWindow::SlotMoveL,
                                        &MainWindow::SlotMoveR};
    for (int i = 0; i < 7; ++i) {
        auto* button = new QPushButton(this);
        button->setObjectName(QStringLiteral("toolButton%1").arg(i));
        button->setGeometry(kToolX, kToolFirstY + kToolPitch * i, kToolSize, kToolSize);
        button->setIcon(QIcon(*icons[i]));
        button->setIconSize(QSize(kToolSize - 10, kToolSize - 10));
        button->setStyleSheet(QStringLiteral(
            "QPushButton{background-color:rgba(38,135,242,0.6);border:none;border-radius:4px;}"
            "QPushButton:pressed{background-color:#FFC107;}"));
        // A held button sends clicked again and again, which suits zoom and move steps. Going back
        // to the original picture needs only one click.
        button->setAutoRepeat(i != kRecovery);
        button->setAutoRepeatDelay(kRepeatDelayMs);
        button->setAutoRepeatInterval(kRepeatIntervalMs);
        button->hide();
        connect(button, &QPushButton::clicked, this, handlers[i]);
        m_tools[i] = button;
    }
    // Has to follow the loop, because it sets the visibility of all seven buttons.
    UpdateToolButtons();
}

// The zoom buttons serve the single-camera view in the normal screen modes.
void MainWindow::UpdateToolButtons() {
    // Layout index 2 in mode 0 gives true; index -1 (all cameras) or mode 2 gives false.
    const bool single = m_grid->layoutIndex() >= 0 && m_screenMode < kModeNgAlarm;
    for (CameraPanel* panel : m_grid->panels()) {
        // A null transform takes the zoom off a view. The values in m_transform are kept and apply
        // again when a single camera is shown.
        panel->view()->setTransform(single ? &m_transform : nullptr);
    }
    if (!single) {
        MShowHide(kToolsHidden);
    } else if (m_toolState == kToolsHidden) {
        MShowHide(kToolsEnlargeOnly);
    }
}

// The single-camera view zooms around the point last touched, and a drag pans it while zoomed
// with the tools shown.
void MainWindow::ConnectViewTouches() {
    const bool regionsOnLive = m_core.params().show_regions_on_live != 0;
    for (CameraPanel* panel : m_grid->panels()) {
        CameraView* view = panel->view();
        view->setShowRegionsOnLive(regionsOnLive);
        // MScale takes this point as the centre of the next zoom step.
        connect(view, &CameraView::touched, this,
                [this](const QPointF& point) { m_transform.setTouched(point); });
        connect(view, &CameraView::panned, this, [this](const QPointF& delta) {
            if (m_toolState != kToolsAll) {
                return;
            }
            // Each drag starts the hiding time anew, so the tools do not fold away while the
            // operator is panning.
            m_hideTimer.start(kToolHideMs);
            m_transform.pan(delta.x(), delta.y());
            AfterTransformChange();
        });
    }
}

// The one place that changes m_toolState, so state and visible buttons stay in step. The buttons
// are raised because they share the window with the grid and would otherwise be covered by it.
void MainWindow::MShowHide(int state) {
    m_toolState = state;
    for (int i = 0; i < 7; ++i) {
        const bool shown = state == kToolsAll || (state == kToolsEnlargeOnly && i == kEnlarge);
        m_tools[i]->setVisible(shown);
        if (shown) {
            m_tools[i]->raise();
        }
    }
}

// Folds the full set back to the enlarge button. The other two states are left as they are, so a
// timeout after the tools were hidden does not bring any back.
void MainWindow::MHideAll() {
    if (m_toolState == kToolsAll) {
        MShowHide(kToolsEnlargeOnly);
    }
}

void MainWindow::MTimerScale() {
    m_hideTimer.stop();
    MHideAll();
}

// The first press only unfolds the tools; a press with the full set shown zooms in by one step.
// Both restart the hiding time.
void MainWindow::MEnlargeScale() {
    m_hideTimer.start(kToolHideMs);
    if (m_toolState == kToolsEnlargeOnly) {
        MShowHide(kToolsAll);
        return;
    }
    if (m_toolState == kToolsAll) {
        MScale(1);
    }
}

void MainWindow::MReductionScale() {
    m_hideTimer.start(kToolHideMs);
    MScale(-1);
}

void MainWindow::MRecovery() {
    m_hideTimer.start(kToolHideMs);
    m_transform.reset();
    AfterTransformChange();
}

// Takes +1 to zoom in and -1 to zoom out. The centre is set before the step, because the step
// works around it: the last touched point, or the middle of the view while nothing has been
// touched. With all cameras shown the old centre stays.
void MainWindow::MScale(int delta) {
    const int index = m_grid->layoutIndex();
    if (index >= 0) {
        const QWidget* view = m_grid->panels()[index]->view();
        m_transform.setCentre(m_transform.touched() ? m_transform.touchedPoint()
                                                    : QPointF(view->rect().center()));
    }
    m_transform.scale(delta);
    AfterTransformChange();
}

// Shared by the four arrows: up passes (0, -10), right (10, 0). The callers restart the hiding
// time, this method does not.
void MainWindow::SlotMove(int dx, int dy) {
    m_transform.move(dx, dy);
    AfterTransformChange();
}

void MainWindow::SlotMoveT() {
    m_hideTimer.start(kToolHideMs);
    SlotMove(0, -kPanStep);
}

void MainWindow::SlotMoveB() {
    m_hideTimer.start(kToolHideMs);
    SlotMove(0, kPanStep);
}

void MainWindow::SlotMoveL() {
    m_hideTimer.start(kToolHideMs);
    SlotMove(-kPanStep, 0);
}

void MainWindow::SlotMoveR() {
    m_hideTimer.start(kToolHideMs);
    SlotMove(kPanStep, 0);
}

// The views hold a pointer to the transform, so a repaint is enough to show the new values.
void MainWindow::AfterTransformChange() {
    for (CameraPanel* panel : m_grid->panels()) {
        panel->view()->update();
    }
}

void MainWindow::ApplyScreenMode(int mode) {
    // Stored first, because UpdateToolButtons reads it further down.
    m_screenMode = mode;
    const bool regionsOnLive = m_core.params().show_regions_on_live != 0;
    for (CameraPanel* panel : m_grid->panels()) {
        // Read again at each mode change, so a changed parameter takes effect without a restart.
        panel->view()->setShowRegionsOnLive(regionsOnLive);
        panel->setMode(mode);
        panel->showLayout(m_grid->layoutIndex());
    }
    const bool editing = mode == kModeNgAlarm || mode == kModeAreaSettings;
    m_dock->setVisible(!editing);
    // Page 1 of the menu column is the area menu, page 0 the main menu. ParameterOrAreaShown
    // relies on these numbers.
    m_menu->setCurrentIndex(editing ? 1 : 0);
    if (mode == kModeNgAlarm) {
        m_navigator->HideHelp();
    }
    UpdateToolButtons();
    RefreshTask();
}

// The test of the menu page also covers a mode that shows the area menu while the navigator
// reports no open page.
bool MainWindow::ParameterOrAreaShown() const {
    return m_navigator->ParameterDialogShown() || m_navigator->AreaPageShown() ||
           m_menu->currentIndex() == 1;
}

// Stricter than ParameterOrAreaShown about other dialogs and the help page. Slots that open a page
// ask this, so that two pages never compete.
bool MainWindow::FullPageOpen() const {
    return m_navigator->ParameterDialogShown() || m_navigator->AreaPageShown() ||
           m_navigator->OtherDialogShown() || m_navigator->isShown(PageKind::Help);
}

void MainWindow::SlotStartStop() {
    if (m_commands) {
        m_commands->startStop();
    }
    // Refreshes at once, so that the button and the run status follow the command without delay.
    RefreshTask();
}

void MainWindow::SlotReTrain() {
    if (m_commands) {
        m_commands->resample();
    }
    RefreshTask();
}

bool MainWindow::MayOpenParameters() {
    if (FullPageOpen()) {
        return false;
    }
    // Service access is granted again only inside the parameter pages.
    if (m_core.userLevel() == 2) {
        // Level 2 drops to 1 while the password is enabled and to 0 otherwise, before the login
        // gate looks at it.
        m_core.setUserLevel(m_core.params().password_enabled ? 1 : 0);
    }
    // The mode is tested after the gate, as an NG alarm can arrive while the login box is open.
    return m_navigator->LoginGate() && m_screenMode != kModeNgAlarm;
}

void MainWindow::SlotSystemPara() {
    if (!MayOpenParameters()) {
        return;
    }
    // Lives on the stack beside the dialog and is declared before it, so it is destroyed after the
    // dialog that uses it. exec() returns only when the dialog closes.
    ParameterEditSession session(*g_params, *g_editParams, &SaveSystemParams,
                                 [this](const QString& text) {
                                     OperationRecords::Instance().Insert(text, m_core.userLevel());
                                 });
    // Registered while it is open, so the start/stop button and the other pages know.
    ParameterDialog dialog(
        WindowPageServices(m_core, *m_navigator, m_grid, &session, m_exitProcess), this);
    m_navigator->registerPage(PageKind::ParameterDialog, &dialog);
    dialog.exec();
    RefreshTask();
}

void MainWindow::SlotParameterPage() {
    if (!MayOpenParameters()) {
        return;
    }
    // Set at each opening, because FitToScreen may have changed the window since the last time.
    m_parameterPage->setGeometry(rect());
    m_parameterPage->showPage();
}

void MainWindow::BuildParameterPage() {
    // Kept as a member, because this page is built once and stays, unlike the dialog with its
    // session on the stack.
    m_pageSession = std::make_unique<ParameterEditSession>(
        *g_params, *g_editParams, &SaveSystemParams, [this](const QString& text) {
            OperationRecords::Instance().Insert(text, m_core.userLevel());
        });
    m_parameterPage =
        new ParameterPage(WindowPageServices(m_core, *m_navigator, m_grid, m_pageSession.get(),
                                             [this] {
                                                 // The member is read when the page asks for the
                                                 // exit, so a function set later is the one that
                                                 // runs.
                                                 if (m_exitProcess) {
                                                     m_exitProcess();
                                                 }
                                             }),
                          this);
    m_parameterPage->hide();
    m_navigator->registerPage(PageKind::ParameterPage, m_parameterPage);
    connect(m_parameterPage, &ParameterPage::closed, this, &MainWindow::RefreshTask);
    connect(m_menu->mainMenu(), &MainMenu::parameterPage, this, &MainWindow::SlotParameterPage);
}

// Does nothing while a page is open or an NG alarm is on the screen. The login is asked by the
// command, not here.
void MainWindow::SlotAdjustArea() {
    if (FullPageOpen() || m_screenMode == kModeNgAlarm) {
        return;
    }
    if (m_commands) {
        m_commands->adjustArea();
    }
}

// A refusal tells the operator why: first the setting that switches statistics off, then results
// that are not loaded.
void MainWindow::SlotShowStatisticsWidget() {
    if (!m_core.params().result_statistics_enabled) {
        m_navigator->Warn(UiText(kMsgStatisticsOff));
        return;
    }
    ResultStore* store = m_core.results();
    if (!store || !store->IsLoaded()) {
        m_navigator->Warn(UiText(kMsgNotLoaded));
        return;
    }
    // Created at the first call and used again. The numbers of cameras and detections are those of
    // that first call.
    if (!m_statistics) {
        m_statistics = new StatisticsDialog(*store, static_cast<int>(m_core.stations().size()),
                                            m_core.params().detections_per_cycle, this);
    }
    m_statistics->move(geometry().center() - m_statistics->rect().center());
    // Unlike exec(), open() returns at once, so the slot ends while the dialog is still up.
    m_statistics->open();
}

void MainWindow::SlotTemperatureChart() {
    if (!m_core.params().temperature_waveform_shown) {
        m_navigator->Warn(UiText(kMsgChartOff));
        return;
    }
    ResultStore* store = m_core.results();
    if (!store || !store->IsLoaded()) {
        m_navigator->Warn(UiText(kMsgNotLoaded));
        return;
    }
    if (!m_temperature) {
        m_temperature = new TemperatureChart(*store, static_cast<int>(m_core.stations().size()),
                                             m_core.params().detections_per_cycle, this);
    }
    // Called at each opening, also when the chart exists already from an earlier one.
    m_temperature->startLive();
    m_temperature->move(geometry().center() - m_temperature->rect().center());
    m_temperature->open();
}

void MainWindow::RefreshReports() {
    const DetectionController* cycle = m_core.cycle();
    // Without a cycle detection 0 is taken, though a panel is then still filled only if it has a
    // cycle camera.
    const int detect = cycle ? cycle->currentDetection() : 0;
    for (CameraPanel* panel : m_grid->panels()) {
        // The cast gives null for a panel without a report or with another kind of widget; such a
        // panel is left alone.
        auto* report = qobject_cast<CameraReport*>(panel->report());
        StationCycleCamera* camera = m_core.cycleCamera(panel->camera());
        if (!report || !camera) {
            continue;
        }
        report->setRows(BuildReportRows(camera->station().committed, detect,
                                        camera->detector().result(detect)));
    }
}

void MainWindow::SlotManualTrig(int detect) {
    if (DetectionController* cycle = m_core.cycle()) {
        cycle->SlotManualTrig(detect);
    }
}

// The NG records of a camera on the area-settings page.
void MainWindow::SlotShowAlarmImage(int camera) {
    if (FullPageOpen() || m_screenMode == kModeNgAlarm || !m_commands) {
        return;
    }
    // Returns nothing, so whether the login was granted shows only in the area page being open
    // afterwards.
    m_commands->adjustArea();
    auto* area = qobject_cast<AreaSettingsMenu*>(m_navigator->page(PageKind::AreaPage));
    if (!area || !m_navigator->AreaPageShown()) {
        return;  // refused at the login gate
    }
    // Keeps the number inside the grid: with 3 cameras, 5 becomes 2 and -1 becomes 0. The camera
    // is chosen before the source.
    area->SlotChangeCamera(qBound(0, camera, m_grid->cameraCount() - 1));
    area->SlotChangeSource(AreaSettingsMenu::NgRecords);
}

void MainWindow::SlotHelp() {
    m_navigator->showPage(PageKind::Help);
}

void MainWindow::SlotReturn() {
    if (ParameterOrAreaShown()) {
        return;
    }
    // With several cameras the way back leads to all of them. With one there is no other layout,
    // so the zoom is reset instead.
    if (m_grid->cameraCount() > 1) {
        m_grid->slotChangeCameraLayout(-1);
    } else {
        m_transform.reset();
        AfterTransformChange();
    }
}

void MainWindow::SlotFPS() {
    const DetectionController* cycle = m_core.cycle();
    // While detection is stopped, m_blink keeps its last value; without a cycle it goes on
    // changing.
    if (!cycle || cycle->runState() != RunState::Stopped) {
        m_blink = !m_blink;
    }
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event) {
    // A click on the window takes the keyboard focus away from the widget that had it.
    setFocus();
    QWidget::mouseReleaseEvent(event);
}

int MainWindow::AutoLogoutSeconds() const {
    return m_core.params().auto_logout_seconds;
}

int MainWindow::ScreenOffSeconds() const {
    return m_core.params().screen_off_seconds;
}

int MainWindow::userLevel() const {
    return m_core.userLevel();
}

void MainWindow::setUserLevel(int level) {
    m_core.setUserLevel(level);
}

void MainWindow::InsertRecord(const QString& text) {
    m_core.insertRecord(text);
}

void MainWindow::ClearRecord() {
    m_core.clearRecords();
}

// Takes milliseconds, while AutoLogoutSeconds gives seconds. Starting a running timer begins its
// time anew.
void MainWindow::RestartLogoutTimer(int ms) {
    m_logoutTimer.start(ms);
}

void MainWindow::RestartScreenOffTimer(int ms) {
    m_screenOffTimer.start(ms);
}

void MainWindow::WakeScreen() {
    SetBacklight(true);
}

void MainWindow::SetBacklight(bool on) {
    SystemCommands::SetBacklight(on);
    // Recorded with each switch, so the flag follows the last command given to the backlight.
    m_screenOff = !on;
}

void MainWindow::SlotIOInputChange() {
    // Without a port the lamps keep what they showed last.
    if (const ControlPort* port = m_core.port()) {
        m_dock->lamps()->setWords(static_cast<quint32>(port->words().latestInput()),
                                  static_cast<quint32>(port->words().publishedOutput()));
    }
}

void MainWindow::RefreshTask() {
    // The GUI thread is alive: keeps the IO thread's watchdog from silencing the board.
    m_core.feedWatchdog();
    SlotIOInputChange();
    const DetectionController* cycle = m_core.cycle();
    const ArchiveCounters* counters = m_core.counters();
    // One status serves all panels: machine type and cycle state are filled in once, and the loop
    // overwrites the values of the single camera on each pass. A value set for only some cameras
    // would carry over to the next panel.
    PanelStatus status;
    status.machineType = m_core.params().running_machine_type;
    if (cycle) {
        status.runState = cycle->runState();
        status.cyclePhase = cycle->cyclePhase();
        status.detection = cycle->currentDetection();
        m_dock->clock()->setCycleTime(cycle->cycleTime_tenths());
    }
    m_dock->setRunning(cycle && cycle->runState() != RunState::Stopped);
    for (CameraPanel* panel : m_grid->panels()) {
        const int c = panel->camera();
        // Without a cycle there is no verdict, and the camera counts as OK.
        status.verdictOk = !cycle || cycle->cameraOk(c);
        const StationCycleCamera* judged = m_core.cycleCamera(c);
        status.temperatureAlarm = judged && judged->temperatureAlarm();
        // A panel without a cycle camera gets 0, which RunStatusText leaves out of its text.
        status.lastDuration_s = judged ? judged->lastJudgement_s() : 0;
        status.ngCount = counters ? counters->ng[c].load() : 0;
        status.totalCount = counters ? counters->total[c].load() : 0;
        // The panel takes the status by value, so it can put in its own frames per second without
        // touching the one used for the next camera.
        panel->refresh(status);
    }
    m_dock->clock()->update();
}

void MainWindow::TimerLCD() {
    // Stops the repeating timer, so it stays quiet until RestartScreenOffTimer starts it again.
    m_screenOffTimer.stop();
    SetBacklight(false);
}

void MainWindow::TimerLogout() {
    m_logoutTimer.stop();
    // Level 0 is no login, so the next command that needs one asks again.
    m_core.setUserLevel(0);
}
