#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QTimer>
#include <atomic>
#include <memory>
#include <vector>

#include "app/Limits.h"
#include "camera/VendorCamera.h"
#include "camera/fotric/FotricRest.h"
#include "camera/fotric/sdk/FotricStreamSdk.h"

// Fotric network thermal cameras: configured and read over their REST interface (JSON bodies),
// raw thermal video through the stream library, rendered as false colour or grey.
//
// Addresses come from the deployment setting "fotric/addresses" (comma-separated "host" or
// "host:port", REST port 10080 by default; the stream is on the next port). Without it the family
// finds nothing. Region temperatures are polled in the background every kPollMs once the
// measurement objects exist; queryTemperature answers from the newest reading if it is younger
// than kFreshMs and otherwise leaves the result invalid (no reading), so it never waits on the
// network and never presents an old reading as the current one.
class FotricCamera : public VendorCamera {
    Q_OBJECT
  public:
    static constexpr int kRestPort = 10080;
    static constexpr int kPollMs = 500;
    static constexpr int kFreshMs = 2000;

    explicit FotricCamera(QObject* parent = nullptr);
    ~FotricCamera() override;

    bool open() override;
    void close() override;
    bool startGrab() override;
    void stopGrab() override;
    bool reconnect() override;
    QJsonObject autoAdjust(bool start) override;
    void setExposure(int value) override;
    void setGain(int value) override;
    void setSharpness(int value) override;
    void setGamma(int value) override;
    void setDetectionContext(const QVariant& context, int flag) override;
    void queryTemperature(const QVariant& request, QVariant& result, int flag) override;
    QString typeId() override { return QString::fromLatin1(kFotricCameraId); }
    QList<CameraDeviceInfo> enumerate() override;
    int deviceCount() override { return 1; }
    std::unique_ptr<CameraInterface> createFor(const CameraDeviceInfo& info) override;
    CAMERA_TYPE cameraType() override { return kCameraThermal; }
    bool isConnected() override;
    void setTargetDistance(int distance) override { m_distance = distance; }

    // "host[:port]" -> host and REST port.
    static void SplitAddress(const QString& address, QString* host, int* port);
    // Renders raw values through the palette (blue, green, red, 0 per pixel).
    static void Render(const unsigned short* raw, int pixels, uchar* bgr0);

  private:
    static void OnFrame(int flag, const unsigned short* frame, int width, int height, int length,
                        void* user);
    void editInstrument(const char* key, double value);
    void poll();

    struct Reading {
        double value = 0;
        QElapsedTimer age;
        bool warned = false;
    };

    std::unique_ptr<FotricRest> m_rest;
    QString m_host;
    int m_port = kRestPort;
    streamsdk_handle m_stream = nullptr;
    bool m_grabbing = false;
    std::vector<uchar> m_work;
    int m_missCount = 0;
    std::atomic<bool> m_frameSinceCheck{false};
    int m_distance = 0;
    int m_type[kMaxDetections][kMaxRegions] = {};
    QList<QPair<int, int>> m_objects;  // (detection, region) with a measurement object
    QHash<int, Reading> m_readings;    // key 100 d + i
    QTimer m_pollTimer;
};
