#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>

#include "camera/CameraRecords.h"
#include "detection/CyclePorts.h"

class MonitorCore;
class QLabel;
class QWidget;
class TouchTarget;

// The full pages the screen can show over the camera grid; the cycle asks which one is open.
enum class PageKind {
    ParameterDialog,
    ParameterPage,  // the full-screen parameter page: counts as the parameter dialog
    AreaPage,
    OtherDialog,  // camera order or IO names
    Help,
};

// Answers what the detection cycle and the camera start-up ask of the screen: warnings, the
// screen mode, the login gate, questions, and which full page is shown. Pages register here as
// they are built, so a new page adds no method to the main window.
class PageNavigator : public QObject, public CycleScreen, public CameraPromptUi {
    Q_OBJECT
  public:
    // host: the main window (parent of the boxes); touch: its backlight and timers.
    PageNavigator(MonitorCore& core, TouchTarget& touch, QWidget* host);

    void registerPage(PageKind kind, QWidget* page);
    QWidget* page(PageKind kind) const;
    bool isShown(PageKind kind) const;
    void showPage(PageKind kind);
    void hidePage(PageKind kind);
    // The area page calls this when the operator leaves it.
    void leaveAreaSettings();
    // Prepares the area page before it is shown: for area settings (ngAlarm false) or for the NG
    // alarm screen with its alarm camera (-1: all cameras).
    void setAreaOpener(std::function<void(bool ngAlarm, int camera)> opener) {
        m_areaOpener = std::move(opener);
    }

    // The warning box and the mode label of the main window (may be null while it is built).
    void setStatusWidgets(QLabel* warningBox, QLabel* modeLabel);
    // Camera shown alone by the NG alarm (-1: all cameras).
    int shownCamera() const { return m_shownCamera; }

    // CycleScreen
    void ShowWarning(const QString& text) override;
    void HideWarning() override;
    void ScreenModeChanged(int mode) override;
    void ShowNgAlarm(int shownCamera) override;
    void ReturnToNormal() override;
    bool ParameterDialogShown() const override {
        return isShown(PageKind::ParameterDialog) || isShown(PageKind::ParameterPage);
    }
    void HideParameterDialog() override {
        hidePage(PageKind::ParameterDialog);
        hidePage(PageKind::ParameterPage);
    }
    bool AreaPageShown() const override { return isShown(PageKind::AreaPage); }
    bool OtherDialogShown() const override { return isShown(PageKind::OtherDialog); }
    void HideHelp() override { hidePage(PageKind::Help); }
    // Modal questions to the operator (refused when nobody is present).
    bool LoginGate();
    bool PasswordBox();
    bool Confirm(const QString& question);
    void Warn(const QString& text) override;
    void OpenAreaSettings() override;
    void RefreshReports() override;
    void Repaint() override;
    bool ScreenOff() const override;
    void WakeScreen() override;
    void RestartScreenOffTimer(int ms) override;

    // CameraPromptUi
    bool confirm(const QString& text) override { return Confirm(text); }

  Q_SIGNALS:
    // The window's layout follows the screen mode.
    void screenModeChanged(int mode);
    // The NG alarm shows this camera alone (-1: all cameras).
    void ngAlarmShown(int camera);
    // A detection step ended: the camera reports show its regions.
    void reportsChanged();

  private:
    MonitorCore& m_core;
    TouchTarget& m_touch;
    QWidget* m_host;
    QPointer<QLabel> m_warningBox;
    QPointer<QLabel> m_modeLabel;
    int m_shownCamera = -1;
    std::map<PageKind, QPointer<QWidget>> m_pages;
    std::function<void(bool, int)> m_areaOpener;
};
