#include "ui/MainWindow.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <QtDebug>

#include "app/SharedPixmaps.h"
#include "app/SystemCommands.h"
#include "app/TextCatalogue.h"
#include "archive/ArchiveSlots.h"
#include "camera/CameraSetup.h"
#include "camera/CameraStation.h"
#include "detection/ControlPortCycleIO.h"
#include "detection/DetectionController.h"
#include "detection/MonitorCycleServices.h"
#include "detection/StationCycleCamera.h"
#include "io/ControlPort.h"
#include "io/IOThread.h"
#include "params/OperationRecords.h"
#include "params/ParamStore.h"
#include "params/SystemParams.h"
#include "stats/HourlyResultCounter.h"
#include "ui/CameraTile.h"
#include "ui/StartupWarning.h"

MainWindow* g_mainWindow = nullptr;

namespace {
// Detection stopped and the clamp held: the factory parameters hold no regions.
constexpr int kMsgFactoryParameters = 641;
}  // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
    g_mainWindow = this;
    setObjectName(QStringLiteral("MainWindow"));
    m_logoutTimer.setSingleShot(false);
    m_screenOffTimer.setSingleShot(false);
    connect(&m_screenOffTimer, &QTimer::timeout, this, &MainWindow::TimerLCD);
    connect(&m_logoutTimer, &QTimer::timeout, this, &MainWindow::TimerLogout);
    connect(&m_checkDateTimer, &QTimer::timeout, this, &MainWindow::SlotCheckDate);

    LoadParameters();

    // The IO port and its thread, after the parameter load and the restart copies and before
    // anything can wait for the operator: from here on the board is polled and its first word
    // holds the clamp, whatever question or warning follows.
    g_controlPort = new ControlPort(this);
    connect(g_controlPort->StartIOThread(), &IOThread::sigIOChange, this,
            &MainWindow::SlotIOInputChange);
    SetParamFileWarning(ShowStartupWarning);
    for (const QString& text : m_deferredWarnings) {
        ShowStartupWarning(text);
    }
    m_deferredWarnings.clear();

    CreateCameras();

    BuildLayout();
    BuildDetection();
    if (m_factoryParameters) {
        m_cycle->HoldUntilManualStart(UiText(kMsgFactoryParameters));
    }

    if (ScreenOffSeconds() > 0) {
        m_screenOffTimer.start(ScreenOffSeconds() * 1000);
    }
}

// Parameter and record files, in start-up order: PARAM.db (with SN.db), RECORD.db, the
// parameter record, the edit copy, the restart copies.
void MainWindow::LoadParameters() {
    // Shown once the IO thread runs: a box waiting for the operator must not keep the board
    // without commands.
    SetParamFileWarning([this](const QString& text) { m_deferredWarnings << text; });
    OpenParamDatabase(&m_factoryParameters);
    OpenSerialDatabase();

    OperationRecords& records = OperationRecords::Instance();
    QPointer<MainWindow> self(this);
    records.SetLevelSource([self] { return self ? self->userLevel() : 0; });
    records.Open();
    m_checkDateTimer.start(OperationRecords::kCheckIntervalMs);

    ResetSystemParams();
    LoadSystemParams(*g_params);
    TakeRestartCopies(*g_params);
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
    const int perRow = std::max(1, std::min(3, static_cast<int>(m_stations.size())));
    for (size_t c = 0; c < m_stations.size(); ++c) {
        auto* tile = new CameraTile(
            *m_stations[c],
            [this, c] { return !m_cycle || m_cycle->cameraOk(static_cast<int>(c)); }, cameraBox);
        grid->addWidget(tile, static_cast<int>(c) / perRow, static_cast<int>(c) % perRow);
    }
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
    m_warningBox->hide();

    m_statusPart = new QLabel(UiText(45), this);
    m_statusPart->setObjectName(QStringLiteral("DottomDock_Describe_part1"));
    layout->addWidget(m_statusPart);
}

int MainWindow::AutoLogoutSeconds() const {
    return g_params->auto_logout_seconds;
}

int MainWindow::ScreenOffSeconds() const {
    return g_params->screen_off_seconds;
}

void MainWindow::InsertRecord(const QString& text) {
    OperationRecords::Instance().Insert(text, m_userLevel);
}

void MainWindow::ClearRecord() {
    OperationRecords::Instance().Clear();
}

void MainWindow::SlotCheckDate() {
    OperationRecords::Instance().CheckDate();
}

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
    m_screenOff = !on;
}

void MainWindow::SlotIOInputChange() {
    if (m_cycle) {
        m_cycle->Run();
    }
    if (QWidget* part = findChild<QWidget*>(QStringLiteral("DottomDock_Describe_part1"))) {
        part->update();
    }
}

void MainWindow::RefreshTask() {
    // The GUI thread is alive: keeps the IO thread's watchdog from silencing the board.
    if (g_controlPort) {
        g_controlPort->FeedWatchdog();
    }
    if (QWidget* part = findChild<QWidget*>(QStringLiteral("DottomDock_Describe_part1"))) {
        part->update();
    }
}

void MainWindow::TimerLCD() {
    m_screenOffTimer.stop();
    SetBacklight(false);
}

void MainWindow::TimerLogout() {
    m_logoutTimer.stop();
    m_userLevel = 0;
}
