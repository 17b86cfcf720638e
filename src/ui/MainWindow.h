#pragma once

#include <QLabel>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "app/TouchGate.h"
#include "camera/CameraSetup.h"
#include "camera/CameraStation.h"
#include "detection/CyclePorts.h"

class ArchiveSlots;
struct ArchiveCounters;
class ControlPortCycleIO;
class DetectionController;
class HourlyResultCounter;
class MonitorCycleServices;
class ImageArchiveThread;
class StationCycleCamera;

// The main window: the composition root of everything the operator sees and of the detection
// cycle. It is created once and lives until the process ends.
class MainWindow : public QWidget, public TouchTarget, public CycleScreen {
    Q_OBJECT
  public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // TouchTarget
    int AutoLogoutSeconds() const override;
    int ScreenOffSeconds() const override;
    void RestartLogoutTimer(int ms) override;
    void RestartScreenOffTimer(int ms) override;
    bool ScreenIsOff() const override { return m_screenOff; }
    void WakeScreen() override;  // also CycleScreen

    // CycleScreen: what the detection cycle asks of the screen.
    void ShowWarning(const QString& text) override;
    void HideWarning() override;
    void ScreenModeChanged(int mode) override;
    void ShowNgAlarm(int shownCamera) override;
    void ReturnToNormal() override;
    bool ParameterDialogShown() const override;
    void HideParameterDialog() override;
    bool AreaPageShown() const override;
    bool OtherDialogShown() const override;
    void HideHelp() override;
    bool LoginGate() override;
    bool PasswordBox() override;
    bool Confirm(const QString& question) override;
    void Warn(const QString& text) override;
    void OpenAreaSettings() override;
    void RefreshReports() override;
    void Repaint() override;
    bool ScreenOff() const override { return m_screenOff; }
    // Called when the operator leaves area settings (and right away while no area page exists).
    std::function<void()> onAreaSettingsLeft;

    void SetBacklight(bool on);
    int userLevel() const { return m_userLevel; }
    void setUserLevel(int level) { m_userLevel = level; }

    // Appends one operation record with the current user level.
    void InsertRecord(const QString& text);
    // Deletes today's records (the caller checks the level and asks first).
    void ClearRecord();

    QTimer* logoutTimer() { return &m_logoutTimer; }
    QTimer* screenOffTimer() { return &m_screenOffTimer; }

    // Repaints what the 100 ms refresh task keeps current.
    void RefreshTask();

    // One station per camera position, in screen order (two simulated ones when no camera could
    // be opened).
    const std::vector<std::unique_ptr<CameraStation>>& cameraStations() const { return m_stations; }
    CameraSetup* cameraSetup() const { return m_cameraSetup.get(); }
    // Rewrites the SN binding from the stations' serial texts (order: camera i to slot order[i]).
    void SaveSerialBinding(bool clear, const QVector<int>& order = {});
    DetectionController* cycle() const { return m_cycle.get(); }

  public Q_SLOTS:
    // The board reported a new input word (IOThread::sigIOChange, queued to the GUI thread).
    void SlotIOInputChange();
    void TimerLCD();
    void TimerLogout();
    // The operation records' day-change check (every 60 s).
    void SlotCheckDate();

  private:
    void BuildLayout();
    // Archive, statistics and the detection cycle on the stations and the IO port.
    void BuildDetection();
    void LoadParameters();
    void CreateCameras();

    QTimer m_logoutTimer;
    QTimer m_screenOffTimer;
    QTimer m_checkDateTimer;
    bool m_screenOff = false;
    int m_userLevel = 0;  // 0 not logged in, 1 operator, 2 service
    QLabel* m_title = nullptr;
    QWidget* m_statusPart = nullptr;
    QLabel* m_warningBox = nullptr;
    QLabel* m_modeLabel = nullptr;
    int m_shownCamera = -1;
    // Texts of the parameter files' warnings raised before the IO thread ran.
    QStringList m_deferredWarnings;
    // PARAM.db was missing or damaged: the factory copy (no regions) replaced it.
    bool m_factoryParameters = false;

    std::unique_ptr<CameraSetup> m_cameraSetup;
    std::vector<std::unique_ptr<CameraStation>> m_stations;
    std::vector<std::unique_ptr<StationCycleCamera>> m_cycleCameras;
    std::unique_ptr<ArchiveSlots> m_archive;
    std::unique_ptr<ArchiveCounters> m_counters;
    ImageArchiveThread* m_saveThread = nullptr;
    std::unique_ptr<HourlyResultCounter> m_hourly;
    std::unique_ptr<ControlPortCycleIO> m_cycleIO;
    std::unique_ptr<MonitorCycleServices> m_services;
    std::unique_ptr<DetectionController> m_cycle;
};

// The one main window of the process (null until it is constructed).
extern MainWindow* g_mainWindow;
