#pragma once

#include <atomic>
#include <vector>

#include "camera/CameraInterface.h"
#include "camera/LatestFrame.h"

// What every vendor driver shares: the stored record, the frame size, the latest-frame hand-off,
// the frame count and the connected flag. Operations a family does not have do nothing here;
// each driver overrides the ones its vendor library offers.
class VendorCamera : public CameraInterface {
    Q_OBJECT
  public:
    explicit VendorCamera(QObject* parent = nullptr) : CameraInterface(parent) {}

    void release() override {}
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
    void nextSimulatedFrame() override {}
    void resolution(int& width, int& height) override;
    QString serialNumber() override { return m_info.serialText(); }
    bool copyLatestFrame(uchar* buffer) override { return m_frame.copyLatest(buffer); }
    void loadDefaultsAndRead(int*, int) override {}
    bool isConnected() override { return m_connected.load(); }

    // Sizes the hand-off (and the conversion buffer) for the current size and colour setting.
    void allocateFrames();
    int frameLength() const { return FrameLength(m_width, m_height, m_colour); }

  protected:
    // Callback side: a frame of the device's size, `bytesPerPixel` and at least `needed` bytes
    // is accepted; anything else is refused for that frame and logged once per camera, so the
    // copy never reads past the end of the buffer the SDK handed over.
    bool acceptFrame(int width, int height, int bytesPerPixel, int expectedBytesPerPixel,
                     qint64 length, qint64 needed);
    // Callback side: converts 3-byte pixels (red first when redFirst, else blue first) into
    // blue, green, red, 0 in the conversion buffer and hands that over.
    void deliverColour(const uchar* pixels, bool redFirst);
    void deliver(const uchar* data) { m_frame.deliver(data, frameLength()); }

    int m_width = 1920;
    int m_height = 1080;
    bool m_colour = false;
    LatestFrame m_frame;
    std::vector<uchar> m_conversion;
    std::atomic<bool> m_connected{false};

  private:
    std::atomic<bool> m_refusalLogged{false};
};
