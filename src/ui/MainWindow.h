#pragma once

#include <QLabel>
#include <QTimer>
#include <QWidget>

#include "app/TouchGate.h"

class MonitorCore;
class PageNavigator;

// The main window: the screen of the monitor, built on its core. It lays out the camera tiles,
// the mode label, the warning box and the status line; what the detection cycle asks of the
// screen goes through its page navigator. It is created once and lives until the process ends.
class MainWindow : public QWidget, public TouchTarget {
    Q_OBJECT
  public:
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

    // Repaints what the 100 ms refresh task keeps current.
    void RefreshTask();

    MonitorCore& core() const { return m_core; }
    PageNavigator& navigator() const { return *m_navigator; }

  public Q_SLOTS:
    // The board reported a new input word and the cycle ran on it.
    void SlotIOInputChange();
    void TimerLCD();
    void TimerLogout();

  private:
    void BuildLayout();

    MonitorCore& m_core;
    PageNavigator* m_navigator = nullptr;
    QTimer m_logoutTimer;
    QTimer m_screenOffTimer;
    bool m_screenOff = false;
    QLabel* m_title = nullptr;
    QWidget* m_statusPart = nullptr;
    QLabel* m_warningBox = nullptr;
    QLabel* m_modeLabel = nullptr;
};

// The one main window of the process (null until it is constructed).
extern MainWindow* g_mainWindow;
