#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QVariant>
#include <memory>

#include "camera/CameraTypes.h"

// Every camera the system drives, whatever its make. Drivers implement the operations in this
// order; all are abstract except deviceInfo(). Everything but a driver's frame callback runs on
// the GUI thread.
//
// Frames: width x height pixels, rows without padding; 1 byte grey, or 4 bytes per pixel (blue,
// green, red, 0) when setColorOutput(true) was called before open(). The driver's callback
// converts outside its frame lock and copies the frame into its latest-frame buffer under it
// (see LatestFrame); copyLatestFrame() copies it out under the same lock.
class CameraInterface : public QObject {
    Q_OBJECT
  public:
    explicit CameraInterface(QObject* parent = nullptr) : QObject(parent) {}
    ~CameraInterface() override = default;

    // 1. Connects to the device of the stored record, configures acquisition, registers the frame
    //    callback and sizes the frame buffers.
    virtual bool open() = 0;
    // 2. Disconnects and frees the device handle (stopGrab has run before).
    virtual void close() = 0;
    // 3, 4. Continuous acquisition on / off.
    virtual bool startGrab() = 0;
    virtual void stopGrab() = 0;
    // 5. stopGrab then close where the family needs it.
    virtual void release() = 0;
    // 6. Tries to re-establish the connection; true (and kept as the connected state) only if
    //    the camera is usable again.
    virtual bool reconnect() = 0;
    // 7. Starts (true) or finishes (false) a one-shot adjustment; finishing may return
    //    "ExposureTime" (microseconds) and "Gain".
    virtual QJsonObject autoAdjust(bool start) = 0;
    // 8-12. Levels: exposure in milliseconds, gain 0..64, sharpness 0..100, contrast, gamma 0..250
    //       (thermal cameras give them their own meanings).
    virtual void setExposure(int milliseconds) = 0;
    virtual void setGain(int level) = 0;
    virtual void setSharpness(int level) = 0;
    virtual void setContrast(int level) = 0;
    virtual void setGamma(int level) = 0;
    // 13. Reserved; nothing calls it.
    virtual void spareHook() = 0;
    // 14. Wide dynamic range (automatic shading).
    virtual void setAutoShading(bool on) = 0;
    // 15. One-shot white balance.
    virtual void whiteBalanceOnce() = 0;
    // 16. Continuous automatic exposure flag.
    virtual void setAutoExposure(bool on) = 0;
    // 17. Colour (4 bytes per pixel) or grey frames; called before open().
    virtual void setColorOutput(bool colour) = 0;
    // 18. The camera's view and its native window handle (0 where there is none).
    virtual void attachView(QObject* view, quintptr windowHandle) = 0;
    // 19. Mirror the image.
    virtual void setMirror(bool horizontal, bool vertical) = 0;
    // 20. Frame-rate step, 0 = fastest.
    virtual void setFrameRateIndex(int index) = 0;
    // 21. A variant holding the position's CameraRegionTable*; acts only when flag is 0.
    virtual void setDetectionContext(const QVariant& context, int flag) = 0;
    // 22. Request {"detect": d, "funcNO": i}; result receives region i's temperature in degrees
    //     C (int), or an invalid variant when the camera has no reading. Acts only when flag is
    //     0; non-thermal drivers leave result unchanged.
    virtual void queryTemperature(const QVariant& request, QVariant& result, int flag) = 0;
    // 23. Frames received since the previous call; true if not 0.
    virtual bool takeFrameCount(int& frames) = 0;
    // 24. External hardware trigger on, or free running.
    virtual void setTriggerMode(bool external) = 0;
    // 25. Simulated camera only: load the next image.
    virtual void nextSimulatedFrame() = 0;
    // 26. Current frame size.
    virtual void resolution(int& width, int& height) = 0;
    // 27. Family identifier.
    virtual QString typeId() = 0;
    // 28. The serial text this camera is bound by.
    virtual QString serialNumber() = 0;
    // 29. If a frame arrived since the last call, copies it (one frame length) into buffer,
    //     clears the new-frame mark and returns true; otherwise leaves buffer untouched.
    virtual bool copyLatestFrame(uchar* buffer) = 0;
    // 30. Loads the device's factory set and reads exposure, gain, sharpness, contrast, gamma
    //     back as levels into table[c], table[c + 8], table[c + 16], table[c + 24], table[c + 32].
    virtual void loadDefaultsAndRead(int* table, int c) = 0;
    // 31. Discovers the devices of this family.
    virtual QList<CameraDeviceInfo> enumerate() = 0;
    // 32. Number of devices of the family now present.
    virtual int deviceCount() = 0;
    // 33. A new, unopened camera of this family bound to the record.
    virtual std::unique_ptr<CameraInterface> createFor(const CameraDeviceInfo& info) = 0;
    // 34. Kind of camera.
    virtual CAMERA_TYPE cameraType() = 0;
    // 35. The driver's connection state.
    virtual bool isConnected() = 0;
    // 36. The record this camera was created from (index -1 and empty texts when none).
    virtual CameraDeviceInfo deviceInfo() { return m_info; }
    // 37. The position's target distance (thermal cameras put it into their measurement rules;
    //     the others ignore it). Given before setDetectionContext.
    virtual void setTargetDistance(int distance) { Q_UNUSED(distance) }

  protected:
    CameraDeviceInfo m_info;
};
