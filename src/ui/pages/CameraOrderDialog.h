#pragma once

#include <QVector>
#include <vector>

#include "ui/kit/DialogFrame.h"
#include "ui/pages/PageServices.h"

class ComboBox;

// The camera reordering dialog of the camera page: one row per camera position, "Camera %1
// switches to:" with a choice of "NO.%1". Confirming a new order (no position chosen twice)
// asks to turn the power off, then moves every camera's regions and templates to its new
// position, binds the serial numbers in the new order and restarts or powers off the machine:
// the order takes effect at the next start.
class CameraOrderDialog : public DialogFrame {
    Q_OBJECT
  public:
    explicit CameraOrderDialog(const PageServices& services, QWidget* parent = nullptr);

    int cameraCount() const { return int(m_choices.size()); }
    ComboBox* choice(int position) const { return m_choices[size_t(position)]; }
    // The chosen new position of each camera.
    QVector<int> order() const;

  public slots:
    void confirm();

  private:
    const PageServices& m_services;
    std::vector<ComboBox*> m_choices;
};
