#pragma once

#include <QWidget>

#include "ui/main/PanelStatus.h"

class CameraStation;
class CameraTile;
class CameraPanelTitleNormal;
class CameraPanelTitleSetRoi;
class QBoxLayout;
class QPushButton;
class QStackedWidget;

// One camera on the main screen: the stacked title (normal, area settings), the camera's view
// and, once one is set, its result report beside or under it with the button that hides it.
class CameraPanel : public QWidget {
    Q_OBJECT
  public:
    CameraPanel(CameraStation& station, int cameraCount, QWidget* parent = nullptr);

    int camera() const { return m_camera; }
    // Screen mode 0-3: the title page, the report and the hide button follow it.
    void setMode(int mode);
    // Camera shown alone, or -1 for all: the titles follow.
    void showLayout(int index);
    // The frames per second come from the panel's own camera.
    void refresh(PanelStatus status);
    void setPictureInfo(const QString& text);
    // The per-camera report (owned by the panel from now on).
    void setReport(QWidget* report);
    QWidget* report() const { return m_report; }

    CameraTile* view() const { return m_view; }
    CameraPanelTitleNormal* normalTitle() const { return m_normalTitle; }
    CameraPanelTitleSetRoi* setRoiTitle() const { return m_setRoiTitle; }
    QStackedWidget* titleStack() const { return m_titles; }

  Q_SIGNALS:
    void sigChangeCameraLayout(int index);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void placeHideButton();
    void updateReportVisibility();

    int m_camera;
    int m_cameraCount;
    int m_mode = 0;
    bool m_reportHidden = false;
    int m_framesPerSecond = 0;
    QStackedWidget* m_titles;
    CameraPanelTitleNormal* m_normalTitle;
    CameraPanelTitleSetRoi* m_setRoiTitle;
    QBoxLayout* m_box;
    CameraTile* m_view;
    QWidget* m_report = nullptr;
    QPushButton* m_hideButton;
};
