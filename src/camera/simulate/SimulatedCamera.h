#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <vector>

#include "camera/CameraInterface.h"

// Stands in when no device can be opened. Two devices (index 0 and 1); each shows the image file
// "cammer<index*10+15>/template<k>.bmp" of the working directory, k alternating 0, 1, 0 ... on
// nextSimulatedFrame(). Frames are 1920 x 1080, grey or colour. An image that is missing or of
// another size leaves the frame as it was. The current image is reloaded when its file's
// modification time changes (checked at most every 100 ms, from copyLatestFrame on the GUI
// thread), so a virtual machine can change what the camera sees.
class SimulatedCamera : public CameraInterface {
    Q_OBJECT
  public:
    static constexpr int kWidth = 1920;
    static constexpr int kHeight = 1080;
    static constexpr int kReloadCheckMs = 100;

    explicit SimulatedCamera(QObject* parent = nullptr);

    bool open() override;
    void close() override {}
    bool startGrab() override { return true; }
    void stopGrab() override {}
    void release() override {}
    bool reconnect() override { return false; }
    QJsonObject autoAdjust(bool) override { return QJsonObject(); }
    void setExposure(int) override {}
    void setGain(int) override {}
    void setSharpness(int) override {}
    void setContrast(int) override {}
    void setGamma(int) override {}
    void spareHook() override {}
    void setAutoShading(bool) override {}
    void whiteBalanceOnce() override {}
    void setAutoExposure(bool) override {}
    void setColorOutput(bool colour) override { m_colour = colour; }
    void attachView(QObject*, quintptr) override {}
    void setMirror(bool, bool) override {}
    void setFrameRateIndex(int) override {}
    void setDetectionContext(const QVariant&, int) override {}
    void queryTemperature(const QVariant&, QVariant&, int) override {}
    bool takeFrameCount(int& frames) override;
    void setTriggerMode(bool) override {}
    void nextSimulatedFrame() override;
    void resolution(int& width, int& height) override;
    QString typeId() override { return QString::fromLatin1(kSimulatedCameraId); }
    QString serialNumber() override { return m_info.serialText(); }
    // Always copies the frame and returns false.
    bool copyLatestFrame(uchar* buffer) override;
    void loadDefaultsAndRead(int*, int) override {}
    // Cameras the simulated family offers: deploy.ini "simulation/cameras" (1-8, default 2).
    static int SimulatedCameraCount();
    QList<CameraDeviceInfo> enumerate() override;
    int deviceCount() override { return SimulatedCameraCount(); }
    std::unique_ptr<CameraInterface> createFor(const CameraDeviceInfo& info) override;
    CAMERA_TYPE cameraType() override { return kCameraSimulated; }
    bool isConnected() override { return true; }

    // "cammer<index*10+15>/template<k>.bmp"
    QString imagePath(int k) const;
    // The file the camera shows now (empty before the first nextSimulatedFrame).
    QString currentImagePath() const { return m_currentPath; }
    // Reloads the current image if its file changed since it was read; true when reloaded.
    bool reloadIfChanged();

  private:
    bool loadImage(const QString& path);

    bool m_colour = false;
    std::vector<uchar> m_frame;
    int m_counter = 0;
    QString m_currentPath;
    QDateTime m_currentModified;
    QElapsedTimer m_sinceCheck;
};
