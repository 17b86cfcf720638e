/*
 * Builds the main window, starts the core's input/output, cameras and detection in a fixed order,
 * and runs the timers for screen-off and logout. Questions and warnings go through the navigator,
 * which is handed to the cameras and the detection and writes to labels made here. User level and
 * records are passed straight on to the core, so the window keeps no copy of them.
 */
#include "ui/MainWindow.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <QtDebug>

#include "app/SharedPixmaps.h"
#include "app/SystemCommands.h"
#include "app/TextCatalogue.h"
#include "camera/CameraStation.h"
#include "core/MonitorCore.h"
#include "detection/DetectionController.h"
#include "params/SystemParams.h"
#include "ui/CameraTile.h"
#include "ui/StartupWarning.h"
#include "ui/main/PageNavigator.h"

MainWindow* g_mainWindow = nullptr;

MainWindow::MainWindow(MonitorCore& core, QWidget* parent) : QWidget(parent), m_core(core) {
    g_mainWindow = this;
    setObjectName(QStringLiteral("MainWindow"));
    // Both timers repeat, so their handlers have to stop them.
    m_logoutTimer.setSingleShot(false);
    m_screenOffTimer.setSingleShot(false);
    connect(&m_screenOffTimer, &QTimer::timeout, this, &MainWindow::TimerLCD);
    connect(&m_logoutTimer, &QTimer::timeout, this, &MainWindow::TimerLogout);
    // Must exist before the cameras and the detection start, since both are given it.
    m_navigator = new PageNavigator(m_core, *this, this);

    // The board is polled and holds the clamp before the first box can wait for the operator.
    m_core.startIo(ShowStartupWarning);
    m_core.startCameras(m_navigator, [this](const QString& text) { m_navigator->Warn(text); });
    // The tiles are made from the station list as it stands now, and the two labels passed on in
    // the next step are created in here.
    BuildLayout();
    m_navigator->setStatusWidgets(m_warningBox, m_modeLabel);
    connect(&m_core, &MonitorCore::inputsChanged, this, &MainWindow::SlotIOInputChange);
    m_core.startDetection(*m_navigator);

    // Zero or less leaves the screen on. The setting is in seconds and the timer counts
    // milliseconds: 300 becomes 300000.
    if (ScreenOffSeconds() > 0) {
        m_screenOffTimer.start(ScreenOffSeconds() * 1000);
    }
}

MainWindow::~MainWindow() {
    // The cycle asks its questions through the navigator, which goes with this window.
    m_core.stopDetection();
    // Cleared only if it still points here, so a window created later keeps its entry.
    if (g_mainWindow == this) {
        g_mainWindow = nullptr;
    }
}

void MainWindow::BuildLayout() {
    setWindowTitle(QStringLiteral("Mould Monitor"));
    setStyleSheet(QStringLiteral("MainWindow { background: #1e2226; } QLabel { color: #e8e8e8; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* titleBar = new QWidget(this);
    titleBar->setObjectName(QStringLiteral("TitleBar"));
    titleBar->setStyleSheet(QStringLiteral("#TitleBar { background: #2b3138; }"));
    auto* titleLayout = new QHBoxLayout(titleBar);
    auto* logo = new QLabel(titleBar);
    logo->setPixmap(Pixmaps().logo);
    m_title = new QLabel(tr("模具监视器") + QStringLiteral("  17.4.0.16"), titleBar);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(28);
    m_title->setFont(titleFont);
    titleLayout->addWidget(logo);
    titleLayout->addWidget(m_title, 1);
    layout->addWidget(titleBar);

    // One tile per camera, in rows of up to three.
    auto* cameraBox = new QWidget(this);
    cameraBox->setObjectName(QStringLiteral("CameraBox"));
    auto* grid = new QGridLayout(cameraBox);
    grid->setContentsMargins(3, 3, 3, 3);
    grid->setSpacing(3);
    // Two cameras share one row. With five, perRow is 3, and the tile with index 4 goes to row 1,
    // column 1. The lower limit of 1 keeps the divisor from being zero.
    const int perRow = std::max(1, std::min(3, static_cast<int>(m_core.stations().size())));
    const auto& stations = m_core.stations();
    for (size_t c = 0; c < stations.size(); ++c) {
        auto* tile = new CameraTile(
            *stations[c],
            [this, c] {
                const DetectionController* cycle = m_core.cycle();
                return !cycle || cycle->cameraOk(static_cast<int>(c));
            },
            cameraBox);
        grid->addWidget(tile, static_cast<int>(c) / perRow, static_cast<int>(c) % perRow);
    }
    // The stretch of 1 gives the tiles the height that the title and the labels do not need.
    layout->addWidget(cameraBox, 1);
    QFont bodyFont = font();
    bodyFont.setPixelSize(24);

    m_modeLabel = new QLabel(this);
    m_modeLabel->setObjectName(QStringLiteral("ScreenModeLabel"));
    m_modeLabel->setAlignment(Qt::AlignCenter);
    QFont modeFont = m_modeLabel->font();
    modeFont.setPixelSize(36);
    modeFont.setBold(true);
    m_modeLabel->setFont(modeFont);
    layout->addWidget(m_modeLabel);

    m_warningBox = new QLabel(this);
    m_warningBox->setObjectName(QStringLiteral("WarningBox"));
    m_warningBox->setAlignment(Qt::AlignCenter);
    m_warningBox->setStyleSheet(QStringLiteral(
        "#WarningBox { background: #353D45; color: #ffd24a; border: 2px solid #ffd24a;"
        " border-radius: 6px; padding: 24px; }"));
    m_warningBox->setFont(bodyFont);
    // Not added to the layout, so showing it covers part of the window instead of moving the
    // tiles.
    m_warningBox->hide();

    m_statusPart = new QLabel(UiText(45), this);
    // SlotIOInputChange and RefreshTask find the label by this name; if it is changed here alone,
    // they silently do nothing.
    m_statusPart->setObjectName(QStringLiteral("DottomDock_Describe_part1"));
    layout->addWidget(m_statusPart);
}

// In seconds, while RestartLogoutTimer takes milliseconds.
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

void MainWindow::RestartLogoutTimer(int ms) {
    m_logoutTimer.start(ms);
}

// Starting a running timer begins its interval again, so each call puts the screen-off back by the
// full time.
void MainWindow::RestartScreenOffTimer(int ms) {
    m_screenOffTimer.start(ms);
}

// Does not start the timer, which TimerLCD has stopped: without RestartScreenOffTimer the screen
// then stays on.
void MainWindow::WakeScreen() {
    SetBacklight(true);
}

// The one place that switches the light, so m_screenOff follows the last command.
void MainWindow::SetBacklight(bool on) {
    SystemCommands::SetBacklight(on);
    m_screenOff = !on;
}

void MainWindow::SlotIOInputChange() {
    if (QWidget* part = findChild<QWidget*>(QStringLiteral("DottomDock_Describe_part1"))) {
        part->update();
    }
}

// Has to be called regularly from the GUI thread, as each call feeds the watchdog once. The
// repaint is only scheduled here.
void MainWindow::RefreshTask() {
    // The GUI thread is alive: keeps the IO thread's watchdog from silencing the board.
    m_core.feedWatchdog();
    if (QWidget* part = findChild<QWidget*>(QStringLiteral("DottomDock_Describe_part1"))) {
        part->update();
    }
}

void MainWindow::TimerLCD() {
    m_screenOffTimer.stop();
    SetBacklight(false);
}

// Drops to level 0 once; the timer then rests until RestartLogoutTimer is called again.
void MainWindow::TimerLogout() {
    m_logoutTimer.stop();
    m_core.setUserLevel(0);
}
