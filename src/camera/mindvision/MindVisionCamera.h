#pragma once

#include "camera/VendorCamera.h"
#include "camera/mindvision/sdk/MindVisionSdk.h"

// Industrial cameras through the MindVision camera library. Levels are scaled onto the ranges
// the device reports; frames go through the library's image processing on its callback thread.
class MindVisionCamera : public VendorCamera {
    Q_OBJECT
  public:
    static constexpr int kMaxDevices = 12;

    explicit MindVisionCamera(QObject* parent = nullptr) : VendorCamera(parent) {}
    ~MindVisionCamera() override;

    bool open() override;
    void close() override;
    bool startGrab() override;
    void stopGrab() override;
    void release() override;
    bool reconnect() override;
    QJsonObject autoAdjust(bool start) override;
    void setExposure(int milliseconds) override;
    void setGain(int level) override;
    void setSharpness(int level) override;
    void setContrast(int level) override;
    void setGamma(int level) override;
    void setAutoShading(bool on) override;
    void whiteBalanceOnce() override;
    void setMirror(bool horizontal, bool vertical) override;
    void setFrameRateIndex(int index) override;
    void setTriggerMode(bool external) override;
    QString typeId() override { return QString::fromLatin1(kMindCameraId); }
    void loadDefaultsAndRead(int* table, int c) override;
    QList<CameraDeviceInfo> enumerate() override;
    int deviceCount() override;
    std::unique_ptr<CameraInterface> createFor(const CameraDeviceInfo& info) override;
    CAMERA_TYPE cameraType() override { return kCameraVisible; }

  private:
    static void OnFrame(CameraHandle handle, unsigned char* raw, tSdkFrameHead* head,
                        void* context);
    static void OnConnection(CameraHandle handle, unsigned int status, void* context);
    void applyResolution();
    void applyOutputFormat();
    // Level -> device value with an integer step over the range (0 when the range is narrower
    // than the scale) and back.
    static int Scaled(int level, int minimum, int maximum, int scale);
    static int Level(int value, int minimum, int maximum, int scale);

    tSdkCameraDevInfo m_device = {};
    CameraHandle m_handle = 0;
    tSdkCameraCapbility m_capability = {};
    bool m_colourSensor = false;
    std::vector<uchar> m_isp;
};
