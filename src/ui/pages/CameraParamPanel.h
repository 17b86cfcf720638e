#pragma once

#include <QTimer>
#include <QWidget>

#include "ui/pages/PageServices.h"

class ParameterForm;
class QLabel;
class QPushButton;
struct ParameterField;

// The camera page of both editors: the selected camera's fields from the descriptor table with
// live preview through the camera stations, next camera, restore defaults and one-key exposure.
class CameraParamPanel : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kAutoExposureMs = 2000;

    CameraParamPanel(PageServices& services, bool hideFactoryFields, QWidget* parent = nullptr);

    int camera() const { return m_camera; }
    // Simple display (parameter page only): the factory fields stay hidden.
    bool simpleMode() const { return m_simple; }
    QPushButton* showModeButton() const { return m_showMode; }
    ParameterForm* form() const { return m_form; }
    void load();

  public slots:
    void SlotChangeCamera();
    void SlotRestoreDefaultSettings();
    void SlotAutoExposeTime();
    void SlotAutoExposeTimeTimeout();
    void SlotChangeShowMode();
    void SlotTuneCamera();

  signals:
    // "reordering" was pressed: the camera reordering dialog opens next.
    void tuneCameraRequested();

  private:
    void preview(const ParameterField* field, int value);
    CameraStation* station() const;

    PageServices& m_services;
    ParameterForm* m_form;
    QLabel* m_title;
    QPushButton* m_showMode = nullptr;
    bool m_dialog;
    bool m_simple = false;
    QTimer m_autoExposure;
    int m_camera = 0;
};
