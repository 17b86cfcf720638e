#pragma once

#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "app/TouchGate.h"
#include "ui/main/ViewTransform.h"

class BottomDock;
class CameraGrid;
class HelpPage;
class ImagePicker;
class MenuColumn;
class MonitorCore;
class CycleCommands;
class PageNavigator;
class ParameterEditSession;
class ParameterPage;
class StatisticsDialog;
class TemperatureChart;
class QPushButton;
class QScreen;

// The main window, the only top-level window: the camera grid with the menu column on its right
// and the bottom dock, fixed to the screen's size and position (with or without a window
// manager). What the detection cycle asks of the screen goes through its page navigator; every
// button acts through the cycle's slots. It is created once and lives until the process ends.
class MainWindow : public QWidget, public TouchTarget {
    Q_OBJECT
  public:
    // State of the seven zoom and pan buttons.
    enum ToolButtons { kToolsHidden = 0, kToolsEnlargeOnly = 1, kToolsAll = 2 };
    static constexpr int kToolHideMs = 30000;

    // Starts the core's IO, cameras and detection that have not run yet, asking the operator
    // through this window.
    explicit MainWindow(MonitorCore& core, QWidget* parent = nullptr);
    ~MainWindow() override;

    // TouchTarget
    int AutoLogoutSeconds() const override;
    int ScreenOffSeconds() const override;
    void RestartLogoutTimer(int ms) override;
    void RestartScreenOffTimer(int ms) override;
    bool ScreenIsOff() const override { return m_screenOff; }
    void WakeScreen() override;

    void SetBacklight(bool on);
    int userLevel() const;
    void setUserLevel(int level);

    // Appends one operation record with the current user level.
    void InsertRecord(const QString& text);
    // Deletes today's records (the caller checks the level and asks first).
    void ClearRecord();

    QTimer* logoutTimer() { return &m_logoutTimer; }
    QTimer* screenOffTimer() { return &m_screenOffTimer; }
    QTimer* hideTimer() { return &m_hideTimer; }

    // Repaints what the 100 ms refresh task keeps current: titles, lamps, clock, buttons.
    void RefreshTask();

    MonitorCore& core() const { return m_core; }
    PageNavigator& navigator() const { return *m_navigator; }
    CameraGrid* grid() const { return m_grid; }
    MenuColumn* menu() const { return m_menu; }
    BottomDock* dock() const { return m_dock; }
    HelpPage* helpPage() const { return m_help; }
    // The image browser of the area settings (hidden until a camera label is tapped).
    ImagePicker* imagePicker() const { return m_imagePicker; }
    // Created on the first press of their menu buttons (null before).
    StatisticsDialog* statisticsDialog() const { return m_statistics; }
    // "系统正在初始化" while the window is built; hidden at the end of construction.
    QLabel* startupBox() const { return m_startupBox; }
    TemperatureChart* temperatureChart() const { return m_temperature; }
    const ViewTransform& viewTransform() const { return m_transform; }
    int toolButtonState() const { return m_toolState; }
    QPushButton* toolButton(int i) const { return m_tools[i]; }
    // The full-screen parameter page (hidden until the menu's logo is tapped).
    ParameterPage* parameterPage() const { return m_parameterPage; }
    // How the process ends once "Exit" closed the cameras (by default: exit code 0 after 1 s).
    void setExitProcess(std::function<void()> exitProcess) {
        m_exitProcess = std::move(exitProcess);
    }

  public Q_SLOTS:
    // The board reported a new input word and the cycle ran on it.
    void SlotIOInputChange();
    void TimerLCD();
    void TimerLogout();

    void MEnlargeScale();
    void MReductionScale();
    void MRecovery();
    void MScale(int delta);
    void MHideAll();
    void MShowHide(int state);
    void MTimerScale();
    void SlotMove(int dx, int dy);
    void SlotMoveT();
    void SlotMoveB();
    void SlotMoveL();
    void SlotMoveR();

    void SlotStartStop();
    void SlotReTrain();
    void SlotSystemPara();
    // The parameter page, with the parameter dialog's login rules.
    void SlotParameterPage();
    void SlotAdjustArea();
    void SlotShowStatisticsWidget();
    void SlotTemperatureChart();
    void SlotManualTrig(int detect);
    // Area settings with the camera's NG records (a press on a panel's verdict).
    void SlotShowAlarmImage(int camera);
    void SlotHelp();
    void SlotReturn();
    void SlotFPS();
    // After every detection step: each camera's report shows the running detection's regions.
    void RefreshReports();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void ShowStartupBox();
    void BuildLayout();
    void BuildToolButtons();
    // Every judgement of a camera goes to its view: verdict colours, measured values, NG boxes.
    void ShowJudgementsOnViews();
    void FitToScreen(QScreen* screen);
    // The layout follows the screen mode: title pages, dock and menu page.
    void ApplyScreenMode(int mode);
    void UpdateToolButtons();
    void ConnectViewTouches();
    void AfterTransformChange();
    bool FullPageOpen() const;
    bool ParameterOrAreaShown() const;
    // The login rules of the parameter pages; false when they stay closed.
    bool MayOpenParameters();
    void BuildParameterPage();

    MonitorCore& m_core;
    PageNavigator* m_navigator = nullptr;
    // The operator's start/stop, resample and area commands (null before the cycle exists).
    CycleCommands* m_commands = nullptr;
    QTimer m_logoutTimer;
    QTimer m_screenOffTimer;
    QTimer m_hideTimer;
    QTimer m_fpsTimer;
    bool m_screenOff = false;
    bool m_blink = false;
    int m_screenMode = 0;
    CameraGrid* m_grid = nullptr;
    MenuColumn* m_menu = nullptr;
    BottomDock* m_dock = nullptr;
    HelpPage* m_help = nullptr;
    ImagePicker* m_imagePicker = nullptr;
    StatisticsDialog* m_statistics = nullptr;
    TemperatureChart* m_temperature = nullptr;
    QLabel* m_warningBox = nullptr;
    QLabel* m_startupBox = nullptr;
    ViewTransform m_transform;
    int m_toolState = kToolsHidden;
    std::array<QPushButton*, 7> m_tools{};
    std::unique_ptr<ParameterEditSession> m_pageSession;
    ParameterPage* m_parameterPage = nullptr;
    std::function<void()> m_exitProcess;
};
