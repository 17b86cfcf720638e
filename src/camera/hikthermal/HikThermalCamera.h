#pragma once

#include <QByteArray>
#include <QPointer>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "app/Limits.h"
#include "camera/VendorCamera.h"
#include "camera/hikthermal/HikThermalStreamThread.h"
#include "camera/hikthermal/sdk/HikThermalSdk.h"

class CameraRegionTable;

// Hikvision network thermal cameras (and the visible channel of two-channel devices). The live
// stream is decoded by the player library; the worker converts decoded pictures into frames.
// Temperature regions of the camera position become measurement rules on the device, read one
// at a time by queryTemperature. Cameras are contacted only at the addresses of the deployment
// setting "hikthermal/addresses" (comma-separated "host" or "host:port", port kPort by default),
// logged in as "hikthermal/user" (admin by default) with "hikthermal/password".
class HikThermalCamera : public VendorCamera {
    Q_OBJECT
  public:
    static constexpr int kPort = 8000;

    explicit HikThermalCamera(QObject* parent = nullptr) : VendorCamera(parent) {}
    ~HikThermalCamera() override;

    bool open() override;
    void close() override;
    bool startGrab() override;
    void stopGrab() override;
    bool reconnect() override;
    QJsonObject autoAdjust(bool start) override;
    void setContrast(int level) override;
    void attachView(QObject* view, quintptr windowHandle) override;
    void setDetectionContext(const QVariant& context, int flag) override;
    void queryTemperature(const QVariant& request, QVariant& result, int flag) override;
    QString typeId() override { return QString::fromLatin1(kHikIRCameraId); }
    QList<CameraDeviceInfo> enumerate() override;
    int deviceCount() override { return 3; }
    std::unique_ptr<CameraInterface> createFor(const CameraDeviceInfo& info) override;
    CAMERA_TYPE cameraType() override { return m_kind; }
    bool isConnected() override;
    void setTargetDistance(int distance) override { m_distance = distance; }

    // The addresses of "hikthermal/addresses"; none: the family finds nothing.
    static QStringList ConfiguredAddresses();
    // Resolution code -> frame size; false for a code outside the table.
    static bool FrameSizeOf(int code, int* width, int* height);

  private:
    static void OnStream(int playHandle, unsigned int type, unsigned char* buffer,
                         unsigned int size, void* user);
    static void OnDecoded(DISPLAY_INFO* info);
    void convertDecoded();
    void setUpThermometry();
    void storeBasicParameters(bool setRange);
    bool login(const QByteArray& address, QByteArray* serial);

    int m_userId = -2;
    int m_channel = 1;
    CAMERA_TYPE m_kind = kCameraThermal;
    int m_playHandle = -1;
    std::atomic<int> m_port{-1};
    std::vector<uchar> m_decoded;  // under the frame-side lock m_decodedLock
    std::mutex m_decodedLock;
    bool m_decodedReady = false;  // under m_decodedLock
    std::atomic<bool> m_haveDecoded{false};
    int m_missCount = 0;
    int m_contrastLevel = 0;
    int m_distance = 0;
    int m_type[kMaxDetections][kMaxRegions] = {};
    int m_compensation[kMaxDetections][kMaxRegions] = {};
    std::unique_ptr<HikThermalStreamThread> m_worker;
    QPointer<QObject> m_view;
    quintptr m_windowHandle = 0;
};
