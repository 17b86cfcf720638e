#pragma once

#include <QWidget>

#include "ui/main/PanelStatus.h"

class CameraButtonGroup;
class QBoxLayout;
class QHBoxLayout;
class QLabel;

// The title row of a camera panel: the camera's name (and that it is simulated), the camera
// buttons while one camera fills the screen, and the run status. Two pages share it: the normal
// title (report and verdict) and the area-settings title (picture information).
class CameraPanelTitle : public QWidget {
    Q_OBJECT
  public:
    CameraPanelTitle(int camera, int cameraCount, bool simulated, QWidget* parent = nullptr);

    // Rebuilds the texts.
    virtual void refresh(const PanelStatus& status);
    // One camera shown: the camera buttons instead of the camera's name.
    virtual void showSingle(bool single);
    CameraButtonGroup* cameraButtons() const { return m_buttons; }

    // The run-status text of a camera (rich text in the state's colour).
    static QString RunStatusText(const PanelStatus& status, int camera);
    // Name of a detection for the machine type ("成品", "左模腔" ...; empty when it has none).
    static QString DetectionName(int machineType, int detection);

  Q_SIGNALS:
    void sigChangeCameraLayout(int index);

  protected:
    // Puts the camera's name and the simulated marker into the layout.
    void addCameraLabel(QBoxLayout* layout);
    // Puts the camera buttons into the layout (vertically centred).
    void addCameraButtons(QBoxLayout* layout);

    int m_camera;
    QLabel* m_cameraLabel;
    QLabel* m_simulatedLabel;
    CameraButtonGroup* m_buttons = nullptr;
    QLabel* m_runStatus;
};

class CameraPanelTitleNormal : public CameraPanelTitle {
    Q_OBJECT
  public:
    CameraPanelTitleNormal(int camera, int cameraCount, bool simulated, QWidget* parent = nullptr);
    void refresh(const PanelStatus& status) override;

    // The report text: frames per second, NG count, total count.
    static QString ReportText(const PanelStatus& status);

  Q_SIGNALS:
    // A press on the verdict: the camera's NG pictures are asked for.
    void alarmImagesRequested(int camera);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLabel* m_report;
    QLabel* m_result;
};

class CameraPanelTitleSetRoi : public CameraPanelTitle {
    Q_OBJECT
  public:
    CameraPanelTitleSetRoi(int camera, int cameraCount, bool simulated, QWidget* parent = nullptr);
    void showSingle(bool single) override;
    void setPictureInfo(const QString& text);

  Q_SIGNALS:
    // A press on the camera's name opens or closes the image browser.
    void imageBrowserToggled();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLabel* m_pictureInfo;
};
