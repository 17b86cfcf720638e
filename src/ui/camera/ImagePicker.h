#pragma once

#include <QWidget>

#include "archive/PictureListModel.h"

class QButtonGroup;
class QGridLayout;
class QLabel;
class QListView;
class QPushButton;

// The image browser: picture type, camera and detection buttons over the list of matching files
// (a PictureListModel, so thousands of archived pictures are one model, not one widget each).
// It drives the area-settings page through its four signals.
class ImagePicker : public QWidget {
    Q_OBJECT
  public:
    // twoStations: left/right machine types (four detection buttons instead of two).
    ImagePicker(int cameraCount, bool twoStations, QWidget* parent = nullptr);

    PictureSource source() const { return m_source; }
    int camera() const { return m_camera; }
    int detection() const { return m_detection; }
    PictureListModel& model() { return m_model; }
    QListView* listView() const { return m_list; }
    QPushButton* sourceButton(PictureSource source) const;
    QPushButton* cameraButton(int camera) const;  // cameraCount: "all cameras"
    QPushButton* detectionButton(int detection) const;

  public Q_SLOTS:
    // These choose without a tap (the page and the main window keep the picker in step); each
    // emits its signal like a tap does.
    void selectSource(int source);
    void selectCamera(int camera);
    void selectDetection(int detection);
    // Follows a choice made on the area-settings page: marks the buttons and rebuilds the list
    // without emitting (the page made the change already).
    void showChoice(int source, int camera, int detection);

  Q_SIGNALS:
    void sourceChange(int source);
    void cameraChange(int camera);
    void detectChange(int detection);
    void imageChange(int row);

  private:
    void rebuild();
    void showSourceGroups();
    static void markChosen(QButtonGroup* group, int id);

    PictureListModel m_model;
    PictureSource m_source = PictureSource::Template;
    int m_camera = 0;
    int m_detection = 0;
    QButtonGroup* m_sources = nullptr;
    QButtonGroup* m_cameras = nullptr;
    QButtonGroup* m_detections = nullptr;
    QList<QWidget*> m_hiddenWhenLive;
    QListView* m_list = nullptr;
};
