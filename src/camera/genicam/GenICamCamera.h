#pragma once

#include <QByteArray>
#include <QStringList>
#include <atomic>
#include <mutex>

#include "camera/CameraInterface.h"

typedef struct _ArvBuffer ArvBuffer;
typedef struct _ArvCamera ArvCamera;
typedef struct _ArvDevice ArvDevice;
typedef struct _ArvStream ArvStream;

inline const char* const kGenICamCameraId = "genicam_IID";

// Any GigE Vision or USB3 Vision camera, through Aravis and the standard feature names.
//
// Devices come from broadcast discovery (deployment setting genicam/discover) and from the
// addresses named in genicam/cameras; with discovery off nothing but the named addresses is ever
// contacted. A camera is bound by its serial number: a device at the address that reports
// another serial is not opened.
//
// Frames: a fixed set of stream buffers is allocated at open. The stream thread checks each
// filled buffer (size, pixel format, length fixed at open) and keeps the newest one aside,
// returning the one it replaces to the stream; copyLatestFrame converts that buffer straight into
// the caller's buffer (the one copy) and gives it back. A refused frame goes back at once and
// its reason is logged once.
//
// Loss: the device's control-lost notice, or no frame for genicam/frame_timeout_ms while
// free-running. reconnect() opens the same serial again (by address, or through discovery).
class GenICamCamera : public CameraInterface {
    Q_OBJECT
  public:
    static constexpr int kStreamBuffers = 4;
    // A camera that does not answer a register read within this time is not opened.
    static constexpr int kProbeTimeoutMs = 300;

    // Deployment settings of the family (read when the prototype is made).
    struct Settings {
        bool discover = false;      // genicam/discover (the plant's deploy.ini: true)
        QStringList addresses;      // genicam/cameras: IPv4 addresses, comma separated
        QString localAddress;       // genicam/local_address: empty = the interface on the
                                    // camera's subnet
        QString triggerSource;      // genicam/trigger_source (Line0, Line1, Software ...)
        int frameTimeoutMs = 3000;  // genicam/frame_timeout_ms
        int width = 1920;           // genicam/width, genicam/height: image size asked for at
        int height = 1080;          // open (0 = as the camera is set)
        static Settings FromDeployment();
    };

    explicit GenICamCamera(QObject* parent = nullptr);
    GenICamCamera(const Settings& settings, const CameraDeviceInfo& info,
                  QObject* parent = nullptr);
    ~GenICamCamera() override;

    bool open() override;
    void close() override;
    bool startGrab() override;
    void stopGrab() override;
    void release() override;
    bool reconnect() override;
    QJsonObject autoAdjust(bool start) override;
    void setExposure(int milliseconds) override;
    void setGain(int level) override;
    void setSharpness(int) override {}
    void setContrast(int) override {}
    void setGamma(int level) override;
    void spareHook() override {}
    void setAutoShading(bool) override {}
    void whiteBalanceOnce() override;
    void setAutoExposure(bool) override {}
    void setColorOutput(bool colour) override { m_colour = colour; }
    void attachView(QObject*, quintptr) override {}
    void setMirror(bool horizontal, bool vertical) override;
    void setFrameRateIndex(int index) override;
    void setDetectionContext(const QVariant&, int) override {}
    void queryTemperature(const QVariant&, QVariant&, int) override {}
    bool takeFrameCount(int& frames) override;
    void setTriggerMode(bool external) override;
    void nextSimulatedFrame() override {}
    void resolution(int& width, int& height) override;
    QString typeId() override { return QString::fromLatin1(kGenICamCameraId); }
    QString serialNumber() override { return m_info.serialText(); }
    bool copyLatestFrame(uchar* buffer) override;
    void loadDefaultsAndRead(int* table, int c) override;
    QList<CameraDeviceInfo> enumerate() override;
    int deviceCount() override { return m_deviceCount; }
    std::unique_ptr<CameraInterface> createFor(const CameraDeviceInfo& info) override;
    CAMERA_TYPE cameraType() override { return kCameraVisible; }
    bool isConnected() override;

    // With the trigger source "Software" and external trigger on: one frame now.
    bool softwareTrigger();
    // The exposure the device reports, in microseconds (-1 when not open).
    double exposureTimeUs();
    // The pixel format frames are taken in (PFNC code, 0 before open).
    quint32 pixelFormat() const { return m_pixelFormat; }
    // Frames refused since open.
    int refusedFrames() const { return m_refused.load(); }
    // When the stream thread took the frame the last copyLatestFrame delivered (steady clock,
    // ns): the hand-off's latency is measured from there.
    qint64 lastCopiedArrivalNs() const { return m_copiedArrivalNs; }

  private:
    static void OnNewBuffer(ArvStream* stream, void* self);
    static void OnControlLost(ArvDevice* device, void* self);
    void takeBuffer(ArvStream* stream);
    ArvDevice* openDevice(const QByteArray& address, const QByteArray& discoveredId);
    bool configure();
    bool createStream();
    void destroyStream();
    double levelToRange(const char* feature, int level, int top);

    Settings m_settings;
    bool m_colour = false;
    bool m_mirrorX = false;  // done in software when the camera has no ReverseX / ReverseY
    bool m_mirrorY = false;
    bool m_external = false;
    int m_width = 1920;
    int m_height = 1080;
    bool m_sizeFixed = false;  // the size of the first open stays: the station is sized for it
    quint32 m_pixelFormat = 0;
    int m_deviceCount = 0;
    bool m_silentProbe = false;

    ArvDevice* m_device = nullptr;
    ArvCamera* m_camera = nullptr;
    ArvStream* m_stream = nullptr;
    unsigned long m_lostHandler = 0;
    unsigned long m_bufferHandler = 0;
    bool m_grabbing = false;

    // Guards m_latest and m_new only: held for a pointer swap, never during a copy.
    std::mutex m_lock;
    ArvBuffer* m_latest = nullptr;
    qint64 m_latestArrivalNs = 0;
    qint64 m_copiedArrivalNs = 0;
    std::atomic<int> m_count{0};
    std::atomic<int> m_refused{0};
    std::atomic<bool> m_connected{false};
    std::atomic<qint64> m_lastFrameMs{0};
    std::atomic<unsigned> m_loggedChecks{0};
};
