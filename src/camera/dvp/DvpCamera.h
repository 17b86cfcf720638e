/*
 * Declares a driver that offers one DVP device through the common VendorCamera interface. Each
 * object keeps its own device record, library handle and open flag. The two static callbacks are
 * shaped to be handed to the library, which reports events and frames through them.
 */
#pragma once

#include <atomic>

#include "camera/VendorCamera.h"
#include "camera/dvp/sdk/DvpSdk.h"

// Industrial cameras through the DVP camera library. Values pass to the device unscaled; the
// frame-rate step is frame decimation (one frame in index + 1 is delivered).
class DvpCamera : public VendorCamera {
    Q_OBJECT
  public:
    static constexpr int kMaxDevices = 16;

    explicit DvpCamera(QObject* parent = nullptr) : VendorCamera(parent) {}
    ~DvpCamera() override;

    bool open() override;
    void close() override;
    bool startGrab() override;
    void stopGrab() override;
    void release() override;
    bool reconnect() override;
    void setExposure(int milliseconds) override;
    void setGain(int level) override;
    void setSharpness(int level) override;
    void setContrast(int level) override;
    void setGamma(int level) override;
    void setAutoShading(bool on) override;
    // Negative indexes become 0, which stands for full rate; index 2 stands for one frame in
    // three. Only the member changes here, so no open device is needed.
    void setFrameRateIndex(int index) override { m_decimation = qMax(0, index); }
    void setTriggerMode(bool external) override;
    QString typeId() override { return QString::fromLatin1(kDo3thinkCameraId); }
    void loadDefaultsAndRead(int* table, int c) override;
    QList<CameraDeviceInfo> enumerate() override;
    int deviceCount() override;
    std::unique_ptr<CameraInterface> createFor(const CameraDeviceInfo& info) override;
    CAMERA_TYPE cameraType() override { return kCameraVisible; }

  private:
    // Static because the library takes plain function pointers, which cannot carry an object; the
    // context argument is the place for it.
    static int OnEvent(dvpHandle handle, int event, void* context, int param);
    static int OnStream(dvpHandle handle, int event, void* context, dvpFrame* frame, void* data);
    void configure();

    dvpCameraInfo m_device = {};
    dvpHandle m_handle = 0;
    bool m_opened = false;
    dvpRegion m_region = {};
    // Atomic, so one thread may set it while another reads it.
    std::atomic<int> m_decimation{0};
    int m_skip = 0;  // callback thread only
};
