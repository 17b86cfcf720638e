#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

#include "camera/CameraInterface.h"
#include "roi/CameraRegionTable.h"

struct SystemParams;

// Everything the detection needs about one camera position, without widgets: the camera (owned),
// its state as the view sees it, and the frame buffers (allocated once at full frame size). The
// camera view paints a station and connects to its signals; it does not own the logic.
//
// Position c is 0-based. All members run on the GUI thread.
class CameraStation : public QObject {
    Q_OBJECT
  public:
    // `camera` was opened by CameraSetup::createCamera (null = no camera at this position: the
    // station is offline from the start and never comes online).
    // params is the live parameter record (it outlives the station): a reconnected camera is
    // configured from it again.
    CameraStation(int position, std::unique_ptr<CameraInterface> camera, bool colour,
                  const SystemParams& params, QObject* parent = nullptr);
    ~CameraStation() override;

    // The view constructor's camera steps: attachView, applyCameraParameters, the detection
    // context (the committed regions), startGrab when open, and the 1000 ms watch timer.
    void start(QObject* view, quintptr windowHandle, const SystemParams& params);

    // Pushes every stored parameter of this position and restarts acquisition. Abandoned as
    // soon as the camera is not open.
    void applyCameraParameters(const SystemParams& params);
    // Single-parameter pushes from the working or the saved record; no-ops unless open.
    void pushMirror(const SystemParams& params);
    void pushSharpness(const SystemParams& params);
    void pushAutoShading(const SystemParams& params);
    void pushFrameRate(const SystemParams& params);  // stopGrab, frame rate, startGrab
    void pushExposure(const SystemParams& params);
    void pushGain(const SystemParams& params);
    void pushContrast(const SystemParams& params);
    void pushGamma(const SystemParams& params);

    // Copies the newest frame into the acquisition buffer; counts it when new. With display
    // wanted (live display on and a live image source) the acquisition buffer also goes to the
    // display buffer and repaintRequested is emitted. Returns whether a new frame came.
    bool pullFrame(bool display);
    // Once a second: frame rate, loss ("The %1th Camera Lost, %2"), reconnection.
    void watchCamera();
    // Temperature of region i of detection d in degrees C from a thermal camera (truncated);
    // none from any other camera or when the camera has no current reading.
    std::optional<int> regionTemperature(int d, int i);
    // White balance once when colour is on and the camera is open.
    void whiteBalanceIfColour();
    // Exit: stopGrab then close, and the camera counts as not open.
    void shutdownCamera();

    // Loads the committed regions from the camera's table and makes the working copy equal.
    // Returns the detections whose region count was out of range (see CameraRegionTable::Load).
    QList<int> loadRegions();

    int position() const { return m_position; }
    CameraInterface* camera() const { return m_camera.get(); }
    bool isOpen() const { return m_open; }
    bool isOnline() const { return m_online; }
    bool isGrabbing() const { return m_grabbing; }
    int lostCounter() const { return m_lostCounter; }
    int lastFrameCount() const { return m_lastFrameCount; }
    int receivedFrames() const { return m_receivedFrames; }
    void resetReceivedFrames() { m_receivedFrames = 0; }
    QString serialText() const { return m_serialText; }
    QString familyText() const { return m_familyText; }
    bool isThermal() const { return m_thermal; }
    bool isSimulated() const { return m_simulated; }
    int imageWidth() const { return m_width; }
    int imageHeight() const { return m_height; }
    bool colour() const { return m_colour; }
    int frameLength() const { return static_cast<int>(m_acquisition.size()); }
    // The frame the detection reads (frameLength bytes).
    const uchar* acquisitionBuffer() const { return m_acquisition.data(); }
    // The frame on screen and when it was taken (ms since the epoch).
    const uchar* displayBuffer() const { return m_display.data(); }
    qint64 displayTimeMs() const { return m_displayTimeMs; }
    QTimer* watchTimer() { return &m_watchTimer; }

    // Regions: committed (what the detection uses) and working (what the editor changes).
    CameraRegionTable committed;
    CameraRegionTable working;

  Q_SIGNALS:
    void repaintRequested();
    void frameRateChanged(int framesPerSecond);
    void onlineChanged(bool online);

  private:
    void restartGrab(const SystemParams& params);

    int m_position;
    std::unique_ptr<CameraInterface> m_camera;
    bool m_colour;
    const SystemParams& m_params;
    bool m_open = false;
    bool m_online = true;
    bool m_grabbing = false;
    int m_lostCounter = 1;
    int m_lastFrameCount = 0;
    int m_receivedFrames = 0;
    QString m_serialText;
    QString m_familyText;
    bool m_thermal = false;
    bool m_simulated = false;
    int m_width = 0;
    int m_height = 0;
    std::vector<uchar> m_acquisition;
    std::vector<uchar> m_display;
    qint64 m_displayTimeMs = 0;
    QTimer m_watchTimer;
};
