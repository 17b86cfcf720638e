#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QWaitCondition>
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
    };
    // Raw frame as the device sends it: width x height pixels of bytesPerPixel (1 grey, 3 BGR).
    using FrameCallback =
        std::function<void(const uchar* data, int width, int height, int bytesPerPixel)>;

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

  private:
    struct Entry {
        Device device;
        std::shared_ptr<FrameCallback> callback;
        int inFlight = 0;
    };
    void clear();

    mutable QMutex m_lock;
    QWaitCondition m_idle;
    QList<QByteArray> m_order;
    std::map<QByteArray, Entry> m_devices;
};
