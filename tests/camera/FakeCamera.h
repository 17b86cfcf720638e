/*
 * Stands in for a real camera driver in tests. An instance made directly serves enumerate() and
 * createFor(); the cameras that createFor() returns carry a device record and share the log.
 * open() looks up that record's serial on the bus, takes over the device's size, sizes both
 * buffers and then registers onFrame() as the callback. From then on a delivered frame is
 * converted into m_converted and handed to m_frame, from which takeFrameCount() and
 * copyLatestFrame() read. The colour mode has to be chosen before open(), because the buffers are
 * sized from it.
 */
#pragma once

#include <QStringList>
#include <memory>
#include <vector>

#include "camera/CameraInterface.h"
#include "camera/LatestFrame.h"
#include "camera/sdk/StandInBus.h"

// A camera family for tests: its devices are those of the stand-in bus under its typeId; frames
// delivered on the bus (from any thread) go through the real LatestFrame hand-off. Every setter
// and acquisition call is appended to a log shared by the family.
class FakeCamera : public CameraInterface {
  public:
    // The default argument is evaluated at each call, so a camera built without a log starts a
    // list of its own. Cameras join one log only when it is passed on, as createFor() does.
    FakeCamera(const QString& typeId, CAMERA_TYPE type,
               std::shared_ptr<QStringList> log = std::make_shared<QStringList>())
        : m_typeId(typeId), m_type(type), m_log(std::move(log)) {}
    // The bus callback captures this, so it must be removed before the members go. Calling
    // unhook() and not close() keeps a destroyed camera from adding a "close" entry to the log.
    ~FakeCamera() override { unhook(); }

    StandInBus& bus() const { return StandInBus::forFamily(m_typeId); }
    QByteArray serial() const { return QByteArray(m_info.serial); }
    std::shared_ptr<QStringList> log() const { return m_log; }

    bool open() override {
        StandInBus::Device device;
        if (!bus().find(serial(), &device) || !device.present || device.openFails) {
            return false;
        }
        m_width = device.width;
        m_height = device.height;
        // Both buffers must have their final size before the callback is registered, since a frame
        // may arrive from another thread right after that.
        m_frame.allocate(FrameLength(m_width, m_height, m_colour));
        m_converted.assign(FrameLength(m_width, m_height, m_colour), 0);
        bus().setCallback(serial(), [this](const uchar* data, int, int w, int h, int bpp) {
            onFrame(data, w, h, bpp);
        });
        m_connected = true;
        add("open");
        return true;
    }
    void close() override {
        unhook();
        add("close");
    }
    bool startGrab() override {
        add("startGrab");
        return true;
    }
    void stopGrab() override { add("stopGrab"); }
    // Leaves two entries in the log, "stopGrab" and then "close".
    void release() override {
        stopGrab();
        close();
    }
    bool reconnect() override {
        // The && chain stops at the first failure: a device missing from the bus adds nothing to
        // the log, while a successful reconnect adds "open" and then "startGrab".
        m_connected = bus().isPresent(serial()) && open() && startGrab();
        return m_connected;
    }
    QJsonObject autoAdjust(bool) override { return QJsonObject(); }
    void setExposure(int v) override { add("setExposure", v); }
    void setGain(int v) override { add("setGain", v); }
    void setSharpness(int v) override { add("setSharpness", v); }
    void setContrast(int v) override { add("setContrast", v); }
    void setGamma(int v) override { add("setGamma", v); }
    void spareHook() override {}
    void setAutoShading(bool on) override { add("setAutoShading", on); }
    void whiteBalanceOnce() override { add("whiteBalanceOnce"); }
    void setAutoExposure(bool on) override { add("setAutoExposure", on); }
    // Set this before open(): the flag decides whether onFrame() writes four bytes per pixel or
    // one, and open() allocates for the value it finds.
    void setColorOutput(bool colour) override { m_colour = colour; }
    void attachView(QObject*, quintptr) override { add("attachView"); }
    // Packs both flags into one number: horizontal only is logged as "setMirror 10", vertical only
    // as "setMirror 1", both as "setMirror 11".
    void setMirror(bool h, bool v) override { add("setMirror", h * 10 + v); }
    void setFrameRateIndex(int index) override { add("setFrameRateIndex", index); }
    void setDetectionContext(const QVariant& context, int flag) override {
        // Only the flag goes into the log; the context is kept whole for context() to return.
        add("setDetectionContext", flag);
        m_context = context;
    }
    void queryTemperature(const QVariant&, QVariant&, int) override {}
    bool takeFrameCount(int& frames) override {
        frames = m_frame.takeCount();
        return frames != 0;
    }
    void setTriggerMode(bool external) override { add("setTriggerMode", external); }
    void nextSimulatedFrame() override {}
    void resolution(int& width, int& height) override {
        width = m_width;
        height = m_height;
    }
    QString typeId() override { return m_typeId; }
    QString serialNumber() override { return m_info.serialText(); }
    bool copyLatestFrame(uchar* buffer) override { return m_frame.copyLatest(buffer); }
    void loadDefaultsAndRead(int*, int) override {}
    QList<CameraDeviceInfo> enumerate() override {
        QList<CameraDeviceInfo> records;
        const auto devices = bus().presentDevices();
        for (int k = 0; k < devices.size(); ++k) {
            CameraDeviceInfo info;
            // The index is the position among the devices present now, so it can shift when a
            // device leaves the bus.
            info.index = k;
            info.typeId = m_typeId;
            info.setSerial(devices[k].serial);
            info.setAddress(devices[k].address);
            records.append(info);
        }
        return records;
    }
    int deviceCount() override { return bus().presentDevices().size(); }
    std::unique_ptr<CameraInterface> createFor(const CameraDeviceInfo& info) override {
        // The new camera is not open yet. Its record must be in place before open(), which finds
        // the device through serial().
        auto camera = std::make_unique<FakeCamera>(m_typeId, m_type, m_log);
        camera->m_info = info;
        return camera;
    }
    CAMERA_TYPE cameraType() override { return m_type; }
    // Asks the bus as well, so taking the device off the bus makes this false without any call on
    // the camera.
    bool isConnected() override { return m_connected && bus().isPresent(serial()); }

    QVariant context() const { return m_context; }

  private:
    void add(const char* call) { m_log->append(QString::fromLatin1(call)); }
    // Gives entries such as "setGain 5"; a bool arrives as an int, so switching on is logged as
    // "setAutoExposure 1".
    void add(const char* call, int value) {
        m_log->append(QStringLiteral("%1 %2").arg(QLatin1String(call)).arg(value));
    }
    void unhook() {
        // A camera without a device record registered nothing and leaves the bus alone. Running
        // this twice, from close() and then the destructor, just sets the empty callback again.
        if (!m_info.typeId.isEmpty()) {
            bus().setCallback(serial(), {});
        }
    }
    // As an SDK callback: convert outside the frame lock, copy in under it.
    void onFrame(const uchar* data, int w, int h, int bpp) {
        // m_converted was sized for the opened dimensions, so a frame of another size would not
        // fit it. Such frames, and pixels of other than one or three bytes, are dropped without a
        // log entry.
        if (w != m_width || h != m_height || (bpp != 1 && bpp != 3)) {
            return;
        }
        const int pixels = w * h;
        uchar* out = m_converted.data();
        for (int k = 0; k < pixels; ++k) {
            // Colour output has four bytes per pixel with the last one zero. Three-byte input
            // keeps its byte order; a one-byte pixel of 7 becomes 7, 7, 7, 0.
            if (m_colour) {
                const uchar* in = data + k * bpp;
                out[4 * k] = in[0];
                out[4 * k + 1] = bpp == 3 ? in[1] : in[0];
                out[4 * k + 2] = bpp == 3 ? in[2] : in[0];
                out[4 * k + 3] = 0;
            } else {
                // From three-byte input only the first byte of each pixel is taken, with no
                // weighting of the channels.
                out[k] = data[k * bpp];
            }
        }
        m_frame.deliver(out, static_cast<int>(m_converted.size()));
    }

    QString m_typeId;
    CAMERA_TYPE m_type;
    std::shared_ptr<QStringList> m_log;
    bool m_colour = false;
    bool m_connected = false;
    int m_width = 1920;
    int m_height = 1080;
    LatestFrame m_frame;
    std::vector<uchar> m_converted;
    QVariant m_context;
};
