#pragma once

#include <QWidget>

class QAbstractButton;
class QButtonGroup;

// One button per camera ("相机N") and one for all cameras, in the exclusive group "btnGroup".
// Button ids are the camera indexes; the all-cameras button has the id cameraCount.
class CameraButtonGroup : public QWidget {
    Q_OBJECT
  public:
    explicit CameraButtonGroup(int cameraCount, QWidget* parent = nullptr);

    QButtonGroup* buttonGroup() const { return m_group; }
    QAbstractButton* button(int id) const;
    int cameraCount() const { return m_cameraCount; }

  signals:
    // A camera index, or -1 for all cameras.
    void cameraChosen(int index);

  private:
    int m_cameraCount;
    QButtonGroup* m_group;
};
