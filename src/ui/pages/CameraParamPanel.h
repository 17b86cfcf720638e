#pragma once

#include <QTimer>
#include <QWidget>

#include "ui/pages/PageServices.h"

class ParameterForm;
class QLabel;
struct ParameterField;

// The camera page of both editors: the selected camera's fields from the descriptor table with
// live preview through the camera stations, next camera, restore defaults and one-key exposure.
class CameraParamPanel : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kAutoExposureMs = 2000;

    CameraParamPanel(PageServices& services, bool hideFactoryFields, QWidget* parent = nullptr);

    int camera() const { return m_camera; }
    ParameterForm* form() const { return m_form; }
    void load();

  public slots:
    void SlotChangeCamera();
    void SlotRestoreDefaultSettings();
    void SlotAutoExposeTime();
    void SlotAutoExposeTimeTimeout();

  signals:
    // "reordering": the window shows the camera reorder page.
    void tuneCameraRequested();

  private:
    void preview(const ParameterField* field, int value);
    CameraStation* station() const;

    PageServices& m_services;
    ParameterForm* m_form;
    QLabel* m_title;
    QTimer m_autoExposure;
    int m_camera = 0;
};
