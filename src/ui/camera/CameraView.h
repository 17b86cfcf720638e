#pragma once

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QVector>
#include <QWidget>
#include <functional>

#include "detection/ShownResult.h"
#include "roi/RoiEditSession.h"
#include "ui/camera/PictureFit.h"

class CameraRegionTable;
class CameraStation;
class IgnorePoints;
class ViewTransform;
class ComboBox;
class QPushButton;
class QLabel;
class Slider;

// What the camera view asks of the screen: a message, and a question answered yes or no. The
// area-settings page routes them through the kit's boxes; tests answer them directly.
struct ViewPrompts {
    std::function<void(const QString&)> warn;
    std::function<bool(const QString&)> confirm;
};
// The kit's WarningBox and ConfirmBox (nothing is asked with nobody present).
ViewPrompts KitPrompts(QWidget* parent);

// The floating parameter panel of the region editor: sliders, function and switch buttons, the
// output-group combo, the part and step buttons, and the move row. Hidden while nothing is
// selected.
class RegionParamPanel : public QWidget {
    Q_OBJECT
  public:
    explicit RegionParamPanel(QWidget* parent);

    Slider* minSize = nullptr;
    Slider* sensitivity = nullptr;
    Slider* area = nullptr;
    QLabel* funcLabel = nullptr;
    QPushButton* function = nullptr;
    QPushButton* paramSwitch = nullptr;
    ComboBox* outN = nullptr;
    QPushButton* roiSwitch = nullptr;
    QPushButton* part = nullptr;
    QPushButton* steps[4] = {};
    QPushButton* moves[4] = {};
    QPushButton* moveMode = nullptr;
};

// The picture area of one camera panel: the camera's image scaled into the widget (with the
// zoom and pan of the single-camera view), the regions of the shown detection in their verdict
// colours with their measured values, the NG boxes, the alarm-area reference of the selected
// region and the alarm blink. In editing mode touches go, as image points, to a RoiEditSession;
// the view paints what the session holds and shows the messages its notices ask for.
class CameraView : public QWidget {
    Q_OBJECT
  public:
    explicit CameraView(int cameraIndex, QWidget* parent = nullptr);
    ~CameraView() override;

    int cameraIndex() const { return m_camera; }
    int camera() const { return m_camera; }

    // The picture: a frame of the camera's size (8-bit grey or 32-bit RGB).
    void setImage(const QImage& image);
    const QImage& image() const { return m_image; }
    // Shows the station's display buffer (and follows its repaint requests).
    void attachStation(CameraStation* station);
    void showStationFrame();
    // Off while the view shows a template or a stored picture: new frames do not replace it.
    void setFollowStation(bool on) { m_followStation = on; }
    bool followsStation() const { return m_followStation; }

    // Regions of `detection` in `table` are painted (the committed table on the main screen,
    // the working one while editing).
    void setRegions(const CameraRegionTable* table, int detection);
    int detection() const { return m_detection; }
    // Verdict (true OK) and measured value per region of the shown detection, the camera's
    // verdict and the blob boxes of NG regions (image coordinates).
    void setResults(const QVector<bool>& regionOk, const QVector<int>& values, bool cameraOk,
                    const QVector<QRect>& ngBoxes = {});
    // A judgement of the cycle: painted only while its detection is the one shown, and its NG
    // boxes only over the live picture (they belong to that frame). Detection -1 clears.
    void showResult(const ShownResult& result);
    bool cameraOk() const { return m_cameraOk; }
    const QVector<bool>& regionOk() const { return m_regionOk; }
    const QVector<int>& values() const { return m_values; }
    const QVector<QRect>& ngBoxes() const { return m_ngBoxes; }
    // The found pixels of the NG regions, painted red in the blink's on phase over the live
    // picture.
    const QVector<ShownResult::FoundPixels>& ngPixels() const { return m_ngPixels; }
    // Detection of the results shown (-1: results set directly, shown on any detection).
    int resultDetection() const { return m_resultDetection; }
    // The alarm blink: the frame flashes red every `periodMs` until stopped.
    void startAlarmBlink(int periodMs = 500);
    void stopAlarmBlink();
    bool blinking() const { return m_blinkTimer.isActive(); }
    // The screen mode (0 normal, 1 result shown, 2 NG alarm, 3 area settings) decides whether the
    // regions are drawn and in which colours; -1 (a view outside the main window): always, in
    // their verdict colours.
    void setScreenMode(int mode);
    int screenMode() const { return m_screenMode; }
    // "real-time display ROI": the regions are drawn, dark blue, on the running picture as well.
    void setShowRegionsOnLive(bool on);
    // The regions drawn now (editing: the selected one, or all when none is selected or all move).
    bool regionsDrawn() const;
    // Single-camera view: the image point last touched and the grey value under it (-1: none).
    QPoint probePoint() const { return m_probePoint; }
    int probeValue() const { return m_probeValue; }
    // "Display all the parameters": min-size and area sliders on the panel.
    void setShowAllParameters(bool on) { m_showAll = on; }
    // Output-group combo (detection 0 in ejector-pulse mode).
    void setShowOutputGroup(bool on) { m_showOutN = on; }
    // "Min Spot" and the ignore points (may be null) of the region preview.
    void setPreviewSettings(int minSpot, IgnorePoints* ignore) {
        m_minSpot = minSpot;
        m_ignore = ignore;
    }

    // Zoom and pan of the single-camera view (read at every paint and touch; null: none):
    // the picture keeps its proportions, centred (PictureFit).
    void setTransform(const ViewTransform* transform);
    QPoint toImage(const QPoint& widgetPoint) const;
    QPointF toWidget(const QPointF& imagePoint) const;

    // Editing mode: touches go to the session (null ends editing).
    void setEditSession(RoiEditSession* session);
    RoiEditSession* editSession() const { return m_session; }
    void setPrompts(const ViewPrompts& prompts) { m_prompts = prompts; }
    RegionParamPanel* paramPanel() const { return m_panel; }
    // Re-reads the selected region into the panel and places it under the region.
    void refreshPanel();
    // The region preview of the spot functions, run after every parameter change on the panel:
    // the pixels the selected region's settings find in the shown picture, and their area (the
    // blob count for the white spot count). Region -1: no preview shown.
    int previewRegion() const { return m_previewRegion; }
    int previewValue() const { return m_previewValue; }

  Q_SIGNALS:
    // A tap (press and release on the view) outside editing.
    void click(int cameraIndex);
    // Single-camera view: a touch at this view point (the zoom centre follows it), and a drag of
    // the running or live picture by this many view pixels (panning when zoomed).
    void touched(const QPointF& viewPoint);
    void panned(const QPointF& delta);
    // Something in the working table changed (the page marks the camera as edited).
    void regionsEdited();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void handleNotice(RoiEditSession::Notice notice);
    void edited();
    void connectPanel();
    void setSelectedValue(void (RoiEditSession::*setter)(int), int value);
    void actOnSelected(const std::function<void(RoiEditSession&)>& action, bool changesParameters);
    void paintRegions(QPainter& painter, float sx, float sy);
    bool regionDrawn(int region) const;
    void paintIgnorePoints(QPainter& painter, float sx, float sy);
    void paintReferenceSquares(QPainter& painter, float sx, float sy);
    void paintLegend(QPainter& painter);
    void paintFoundPixels(QPainter& painter, float sx, float sy);
    void paintProbe(QPainter& painter);
    void probe(const QPoint& viewPoint);
    void runPreview();
    void clearPreview();
    bool previewShown() const;
    PictureFit fit() const;

    int m_camera;
    QImage m_image;
    QImage m_scaled;  // m_image scaled to the widget, rebuilt on a new frame or size
    qint64 m_scaledKey = -1;
    QPointer<CameraStation> m_station;
    const CameraRegionTable* m_table = nullptr;
    int m_detection = 0;
    QVector<bool> m_regionOk;
    QVector<int> m_values;
    QVector<QRect> m_ngBoxes;
    QVector<ShownResult::FoundPixels> m_ngPixels;
    bool m_cameraOk = true;
    int m_screenMode = -1;
    bool m_showRegionsOnLive = false;
    QPoint m_probePoint{-1, -1};
    int m_probeValue = -1;
    QPoint m_lastDrag;
    int m_resultDetection = -1;
    bool m_blinkOn = false;
    QTimer m_blinkTimer;
    const ViewTransform* m_transform = nullptr;
    bool m_showAll = false;
    bool m_showOutN = false;
    RoiEditSession* m_session = nullptr;
    ViewPrompts m_prompts;
    RegionParamPanel* m_panel = nullptr;
    bool m_pressed = false;
    bool m_followStation = true;
    int m_minSpot = 3;
    IgnorePoints* m_ignore = nullptr;
    int m_previewRegion = -1;
    int m_previewValue = 0;
    QRect m_previewRect;  // image coordinates of the region's rectangle when previewed
    QImage m_preview;     // found pixels cyan, the rest transparent
};
