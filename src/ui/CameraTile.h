#pragma once

#include <QWidget>

class CameraStation;
class ViewTransform;

// One camera's picture: the station's display frame scaled into the widget, zoomed and panned by
// the window's view transform while one camera fills the screen. A tap reports the camera.
class CameraTile : public QWidget {
    Q_OBJECT
  public:
    explicit CameraTile(CameraStation& station, QWidget* parent = nullptr);

    // Applied while set (the single-camera view); null draws the whole frame.
    void setTransform(const ViewTransform* transform);
    int camera() const;

  Q_SIGNALS:
    void click(int camera);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    CameraStation& m_station;
    const ViewTransform* m_transform = nullptr;
    bool m_pressed = false;
};
