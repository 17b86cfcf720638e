/*
 * Declares the Hikrobot driver, whose instances each hold one library handle and remember their
 * camera by serial number, so that it can be found again after a disconnect.
 */
#pragma once

#include "camera/VendorCamera.h"
#include "camera/hikrobot/sdk/HikrobotSdk.h"

// GigE and USB3 machine-vision cameras through the Hikrobot camera library, which addresses
// features by their GenICam names. No contrast, mirror, white balance or wide dynamic range.
class HikrobotCamera : public VendorCamera {
    Q_OBJECT
  public:
    explicit HikrobotCamera(QObject* parent = nullptr) : VendorCamera(parent) {}
    ~HikrobotCamera() override;

    bool open() override;
    void close() override;
    bool startGrab() override;
    void stopGrab() override;
    void release() override;
    bool reconnect() override;
    void setExposure(int milliseconds) override;
    void setGain(int level) override;
    void setSharpness(int level) override;
    void setGamma(int level) override;
    void setFrameRateIndex(int index) override;
    void setTriggerMode(bool external) override;
    QString typeId() override { return QString::fromLatin1(kHikCameraId); }
    QString serialNumber() override { return QString::fromLatin1(m_serial); }
    void loadDefaultsAndRead(int* table, int c) override;
    QList<CameraDeviceInfo> enumerate() override;
    // A fixed figure that does not depend on what enumerate() finds.
    int deviceCount() override { return 12; }
    std::unique_ptr<CameraInterface> createFor(const CameraDeviceInfo& info) override;
    CAMERA_TYPE cameraType() override { return kCameraVisible; }

  private:
    // Static because the library takes plain C function pointers; the object travels in user.
    static void OnFrame(unsigned char* data, MV_FRAME_OUT_INFO_EX* info, void* user);
    static void OnException(unsigned int messageType, void* user);
    bool openDevice(const MV_CC_DEVICE_INFO* device);

    // Points to a record from the enumeration and is not owned. Null lets open() choose a device.
    const MV_CC_DEVICE_INFO* m_device = nullptr;
    // Null whenever no device is open; a failed open resets it too.
    void* m_handle = nullptr;
    QByteArray m_serial;
    // Determined in open() from the model name.
    bool m_colourSensor = false;
};
