#pragma once

#include <QVector>
#include <QWidget>
#include <memory>
#include <vector>

class CameraPanel;
class CameraStation;
class QSplitter;

// The camera area: one panel per camera in camera order, in rows of equal height whose panels
// share the width equally. Shows every camera or one alone.
class CameraGrid : public QWidget {
    Q_OBJECT
  public:
    CameraGrid(const std::vector<std::unique_ptr<CameraStation>>& stations,
               QWidget* parent = nullptr);

    // Panels per row for n cameras, one entry per row (5 cameras: 2, 2, 1).
    static QVector<int> RowSizes(int cameraCount);

    const std::vector<CameraPanel*>& panels() const { return m_panels; }
    int cameraCount() const { return static_cast<int>(m_panels.size()); }
    // The camera shown alone, or -1 while all are shown.
    int layoutIndex() const { return m_index; }
    // The current camera: the one shown alone, or the camera count for all.
    int currentCamera() const { return m_index < 0 ? cameraCount() : m_index; }

  public Q_SLOTS:
    // -1 shows every panel, any other index only that camera's.
    void slotChangeCameraLayout(int index);

  Q_SIGNALS:
    void currentCameraChanged(int camera);

  private:
    std::vector<CameraPanel*> m_panels;
    std::vector<QSplitter*> m_rows;
    int m_index = -1;
};
