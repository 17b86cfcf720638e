#pragma once

#include <QImage>
#include <QPointer>
#include <QSqlDatabase>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "archive/PictureListModel.h"
#include "roi/RegionCommit.h"
#include "ui/camera/CameraView.h"

class ComboBox;
class DetectionController;
class IgnorePoints;
class QLabel;
class QPushButton;
class RoiEditSession;
class TemplateLibrary;

// One camera as the area-settings page sees it: its two region tables, its view and, where the
// program has them, its template libraries, ignore points and latest frame.
struct AreaCamera {
    CameraRegionTable* committed = nullptr;
    CameraRegionTable* working = nullptr;
    QPointer<CameraView> view;  // the view may go before the page
    int width = 0;
    int height = 0;
    bool thermal = false;
    // Looked up when used: the detection side of a camera is built after the page.
    std::function<IgnorePoints*()> ignore;
    std::function<TemplateLibrary*(int detection)> templates;
    std::function<QImage()> liveFrame;
    // The kept NG frames of a detection, newest first (age 0), and how many there are.
    std::function<QImage(int detection, int age)> lastNgFrame;
    std::function<int(int detection)> lastNgCount;
};

// What the page reaches outside the cameras.
struct AreaContext {
    std::vector<AreaCamera> cameras;
    DetectionController* cycle = nullptr;  // NG actions and re-check (null: none)
    QSqlDatabase db;                       // PARAM.db
    RegionEditOptions options;             // functions and defaults (size from the camera)
    bool twoStations = false;
    DetectionPairing pairing = DetectionPairing::None;
    QList<int> detectionsInUse{0, 1};
    bool showAllParameters = false;
    bool productEnabled = true;                  // "Enable detection prod"
    int minSpot = 3;                             // "Min Spot", for the region preview
    std::function<void(const QString&)> record;  // operation records
    std::function<bool()> login;                 // the login gate
    ViewPrompts prompts;
    std::function<void()> leave;  // the page was left (screen back to normal)
    // A committed change of camera c (regions kept, a template added or deleted) is handed to
    // its detection, which is trained with it before it judges again.
    std::function<void(int camera)> committedChange;
};

// Page 1 of the menu column: the area settings. Sources (template, live, last NG, OK and NG
// records), camera and detection choice, drawing and deleting regions, template browsing and
// adding/deleting, the NG alarm screen's actions (don't detect, re-detect, add as template,
// live/template switch) and leaving with keep or discard. Nothing reaches PARAM.db before the
// engineer keeps the changes.
class AreaSettingsMenu : public QWidget {
    Q_OBJECT
  public:
    enum Source { Template = 0, Live = 1, LastNg = 2, OkRecords = 3, NgRecords = 4 };

    explicit AreaSettingsMenu(AreaContext context, QWidget* parent = nullptr);
    ~AreaSettingsMenu() override;

    // Entering the page: the working tables start as copies of the committed ones. On the NG
    // alarm screen `camera` is the alarm camera (-1: all) and the live source is chosen.
    void open(bool ngAlarm, int camera = 0, int detection = 0);
    bool ngAlarmScreen() const { return m_ngAlarm; }
    int source() const { return m_source; }
    int camera() const { return m_camera; }
    int detection() const { return m_detection; }
    RoiEditSession* session(int camera) const;
    QString infoText() const { return m_infoText; }
    AreaContext& context() { return m_context; }

    // The buttons, by the name they carry (for the main window's layout and the tests).
    QPushButton* button(const QString& name) const;

  public Q_SLOTS:
    void SlotChangeSource(int source);
    void SlotChangeCamera(int camera);
    void SlotChangeDetect(int detection);
    void SlotTempList(int row);
    void SlotChangeOp();
    void SlotDrawRect();
    void SlotDrawCircle();
    void SlotDrawPolygon();
    void SlotDrawHand();
    void SlotCopyArea();
    void SlotDeleteROI();
    void SlotDeleteAllROI();
    void SlotTempLast();
    void SlotTempNext();
    void SlotTempDeleteCur();
    void SlotAddTemp();
    void SlotNoCheckCur();
    void SlotReCheck();
    void SlotAutoChange();
    // "完成设定": keep or discard, then leave (or back to live on the NG alarm screen).
    void SlotReturn();
    // Keeps the changes of every camera after asking. False when a save failed: the working
    // copies stay and the page stays open.
    bool SlotSaveData();

  Q_SIGNALS:
    // Text of the picture information line (template number, record picture …).
    void pictureInfo(const QString& text);
    // Source, camera and detection after every change (the image browser follows them).
    void choiceChanged(int source, int camera, int detection);
    void left();

  protected:
    // However the page goes (left, or the NG alarm ended), the views show the running regions.
    void hideEvent(QHideEvent* event) override;

  private:
    void updateButtons();
    void showPicture();
    void startEditing();
    void endEditing();
    bool oneCameraShown() const { return m_camera >= 0 && m_camera < cameraCount(); }
    int cameraCount() const { return int(m_context.cameras.size()); }
    AreaCamera* current();
    const AreaCamera* current() const;
    // The current camera's kept NG frames of the edited detection; the one m_picture shows.
    int lastNgCount() const;
    QImage shownLastNg() const;
    TemplateLibrary* currentTemplates();
    IgnorePoints* currentIgnorePoints();
    void setInfo(const QString& text);
    void showTemplate(TemplateLibrary* library, int slot);
    void stepPicture(int direction);
    bool cameraHasAlarm(int camera) const;
    // Warns and returns true while the NG alarm waits for the safety door to open.
    bool waitingForDoor();
    // The "Two same parameters" notes and the disabled-product refusal; false stops the change.
    bool acceptDetection(int detection);
    // Refuses (with a message naming camera and detection) regions that cannot be learned: a
    // changed detection with defect or similarity regions and no template of this camera.
    bool changesCanBeTrained();
    void handOver(int camera);

    AreaContext m_context;
    std::vector<std::unique_ptr<RoiEditSession>> m_sessions;
    bool m_ngAlarm = false;
    bool m_regionPage = true;
    int m_source = Template;
    int m_camera = 0;
    int m_detection = 0;
    int m_picture = 0;                   // shown NG frame or record picture
    bool m_sameParametersNoted = false;  // the notes are shown once per run
    PictureListModel m_records;
    QString m_infoText;
    ComboBox* m_sourceCombo = nullptr;
    ComboBox* m_cameraCombo = nullptr;
    ComboBox* m_detectCombo = nullptr;
    QLabel* m_info = nullptr;
    std::vector<QPushButton*> m_buttons;
};
