#pragma once

#include <QWidget>
#include <functional>

class CameraStation;

// One camera's picture on the main screen: the station's display frame scaled into the tile,
// its number, and the verdict of its last judgement (green OK, red NG).
class CameraTile : public QWidget {
    Q_OBJECT
  public:
    // verdictOk reports the camera's last verdict (may be empty: no verdict shown).
    CameraTile(CameraStation& station, std::function<bool()> verdictOk, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    CameraStation& m_station;
    std::function<bool()> m_verdictOk;
};
