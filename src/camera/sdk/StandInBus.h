#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWaitCondition>
#include <atomic>
#include <functional>
#include <map>
#include <memory>

// Simulated devices for the vendor-library stand-ins. Where a family's vendor library is absent,
// its layer under sdk/ lists the devices of this bus instead, so tests and the demo can add a
// device, deliver a frame from any thread (as an SDK callback thread would) or pull the cable.
// One bus per family typeId. Thread-safe; no lock is held while a frame callback runs.
class StandInBus {
  public:
    struct Device {
        QByteArray serial;
        QByteArray address;
        int width = 1920;
        int height = 1080;
        bool present = true;
        bool openFails = false;
        // Frames from a picture file at this rate while the device streams (0 = only frames
        // delivered by hand).
        QString picturePath;
        int framesPerSecond = 0;
        // Family details the stand-in reads (manufacturer, model, friendly name, resolution code,
        // channel count, rule temperatures "t<rule>" as three reals ...).
        QVariantMap properties;
    };
    // Raw frame as the device sends it: width x height pixels of bytesPerPixel (1 grey, 3 BGR,
    // 2 raw 16-bit), `length` bytes (less than the picture when the cable went mid-frame).
    using FrameCallback = std::function<void(const uchar* data, int length, int width, int height,
                                             int bytesPerPixel)>;
    // Told when the cable is pulled (false) or plugged in again (true).
    using LinkCallback = std::function<void(bool present)>;

    static StandInBus& forFamily(const QString& typeId);
    // Removes every device of every family (tests).
    static void resetAll();

    void addDevice(const Device& device);
    void pullCable(const QByteArray& serial);
    void plugIn(const QByteArray& serial);
    void setOpenFails(const QByteArray& serial, bool fails);
    // Present devices in the order they were added.
    QList<Device> presentDevices() const;
    bool find(const QByteArray& serial, Device* device) const;
    bool isPresent(const QByteArray& serial) const;

    // Hooks a device's frame callback; an empty one unhooks and waits for a delivery in flight,
    // so the receiver may be destroyed afterwards.
    void setCallback(const QByteArray& serial, FrameCallback callback);
    // Runs the device's callback on the calling thread; false when unplugged or unhooked.
    bool deliverFrame(const QByteArray& serial, const uchar* data, int width, int height,
                      int bytesPerPixel);
    // The same with a buffer of `length` bytes, which need not match the picture.
    bool deliverBytes(const QByteArray& serial, const uchar* data, int length, int width,
                      int height, int bytesPerPixel);
    void setLinkCallback(const QByteArray& serial, LinkCallback callback);
    void setProperty(const QByteArray& serial, const QString& key, const QVariant& value);
    QVariant property(const QByteArray& serial, const QString& key) const;

    // Vendor calls in the order they reached the device, as "Name(arguments)".
    void recordCall(const QByteArray& serial, const QString& call);
    QStringList calls(const QByteArray& serial) const;
    void clearCalls(const QByteArray& serial);

    // Starts / stops the picture pump of a device (picturePath at framesPerSecond). Stopping
    // waits for the pump to end.
    void startStream(const QByteArray& serial);
    void stopStream(const QByteArray& serial);

  private:
    struct Pump;
    struct Entry {
        Device device;
        std::shared_ptr<FrameCallback> callback;
        LinkCallback link;
        int inFlight = 0;
        QStringList calls;
        std::shared_ptr<Pump> pump;
    };
    void notifyLink(const QByteArray& serial, bool present);
    void clear();

    mutable QMutex m_lock;
    QWaitCondition m_idle;
    QList<QByteArray> m_order;
    std::map<QByteArray, Entry> m_devices;
};
