/*
 * Keeps simulated devices by family and serial, and passes their frames and cable changes to the
 * callbacks a vendor layer has hooked. Frames come from a direct call or from the pump thread of
 * startStream(), and both paths end in deliverBytes(). That method takes the callback under
 * m_lock, runs it unlocked and counts it in inFlight. Unhooking and clear() wait on m_idle until
 * the count is zero. Pump threads are joined without m_lock, since they need it to deliver.
 */
#include "camera/sdk/StandInBus.h"

#include <QImage>
#include <QMutexLocker>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {
// Guards the map of buses; the devices inside a bus have their own m_lock.
QMutex g_busesLock;
std::map<QString, std::unique_ptr<StandInBus>>& Buses() {
    static std::map<QString, std::unique_ptr<StandInBus>> buses;
    return buses;
}
}  // namespace

StandInBus& StandInBus::forFamily(const QString& typeId) {
    QMutexLocker locker(&g_busesLock);
    auto& bus = Buses()[typeId];
    if (!bus) {
        bus = std::make_unique<StandInBus>();
    }
    return *bus;
}

void StandInBus::resetAll() {
    QMutexLocker locker(&g_busesLock);
    // The buses are emptied but not destroyed, because StandInHandles keeps a reference to its
    // bus.
    for (auto& entry : Buses()) {
        entry.second->clear();
    }
}

// Delivers one picture file at the device's rate on its own thread, as a camera's SDK thread does.
struct StandInBus::Pump {
    std::thread thread;
    std::mutex lock;
    std::condition_variable wake;
    // Read and written under lock.
    bool stop = false;

    // Setting stop under the lock closes the gap between the pump's check and its sleep, where a
    // notification would be lost. The caller must not hold m_lock, which a delivery may be waiting
    // for, and must not be the pump thread, which cannot join itself.
    void halt() {
        {
            std::lock_guard<std::mutex> locker(lock);
            stop = true;
        }
        wake.notify_all();
        if (thread.joinable()) {
            thread.join();
        }
    }
};

void StandInBus::clear() {
    std::vector<std::shared_ptr<Pump>> pumps;
    {
        // The pumps are taken out under the lock and halted after it is released, so their last
        // deliveries can finish.
        QMutexLocker locker(&m_lock);
        for (auto& entry : m_devices) {
            if (entry.second.pump) {
                pumps.push_back(std::move(entry.second.pump));
            }
        }
    }
    for (auto& pump : pumps) {
        pump->halt();
    }
    QMutexLocker locker(&m_lock);
    // Deliveries from other threads may still be running. wait() releases m_lock while sleeping,
    // so all devices are counted again after each wake-up.
    while (true) {
        bool busy = false;
        for (const auto& entry : m_devices) {
            busy = busy || entry.second.inFlight > 0;
        }
        if (!busy) {
            break;
        }
        m_idle.wait(&m_lock);
    }
    m_devices.clear();
    m_order.clear();
}

void StandInBus::addDevice(const Device& device) {
    QMutexLocker locker(&m_lock);
    // Adding a known serial again replaces its device data but keeps its place in the order, its
    // callbacks, its call log and a running pump.
    if (m_devices.find(device.serial) == m_devices.end()) {
        m_order.append(device.serial);
    }
    m_devices[device.serial].device = device;
}

void StandInBus::pullCable(const QByteArray& serial) {
    {
        QMutexLocker locker(&m_lock);
        auto found = m_devices.find(serial);
        if (found == m_devices.end()) {
            return;
        }
        // The flag changes before the callback is told, so a receiver that asks isPresent() sees
        // the new state. A running pump carries on, but deliverBytes() drops its frames until
        // plugIn().
        found->second.device.present = false;
    }
    notifyLink(serial, false);
}

void StandInBus::plugIn(const QByteArray& serial) {
    {
        QMutexLocker locker(&m_lock);
        auto found = m_devices.find(serial);
        if (found == m_devices.end()) {
            return;
        }
        found->second.device.present = true;
    }
    notifyLink(serial, true);
}

void StandInBus::notifyLink(const QByteArray& serial, bool present) {
    LinkCallback link;
    {
        QMutexLocker locker(&m_lock);
        auto found = m_devices.find(serial);
        if (found != m_devices.end()) {
            // The callback is copied and called after the lock is released, so it may use the bus
            // itself; m_lock is not recursive.
            link = found->second.link;
        }
    }
    if (link) {
        link(present);
    }
}

void StandInBus::setLinkCallback(const QByteArray& serial, LinkCallback callback) {
    QMutexLocker locker(&m_lock);
    auto found = m_devices.find(serial);
    if (found != m_devices.end()) {
        found->second.link = std::move(callback);
    }
}

void StandInBus::setProperty(const QByteArray& serial, const QString& key, const QVariant& value) {
    QMutexLocker locker(&m_lock);
    auto found = m_devices.find(serial);
    if (found != m_devices.end()) {
        found->second.device.properties.insert(key, value);
    }
}

QVariant StandInBus::property(const QByteArray& serial, const QString& key) const {
    QMutexLocker locker(&m_lock);
    const auto found = m_devices.find(serial);
    return found == m_devices.end() ? QVariant() : found->second.device.properties.value(key);
}

void StandInBus::recordCall(const QByteArray& serial, const QString& call) {
    QMutexLocker locker(&m_lock);
    auto found = m_devices.find(serial);
    if (found != m_devices.end()) {
        found->second.calls.append(call);
    }
}

QStringList StandInBus::calls(const QByteArray& serial) const {
    QMutexLocker locker(&m_lock);
    const auto found = m_devices.find(serial);
    return found == m_devices.end() ? QStringList() : found->second.calls;
}

void StandInBus::clearCalls(const QByteArray& serial) {
    QMutexLocker locker(&m_lock);
    auto found = m_devices.find(serial);
    if (found != m_devices.end()) {
        found->second.calls.clear();
    }
}

void StandInBus::startStream(const QByteArray& serial) {
    QMutexLocker locker(&m_lock);
    auto found = m_devices.find(serial);
    // A second start leaves the running pump as it is.
    if (found == m_devices.end() || found->second.pump) {
        return;
    }
    const Device& device = found->second.device;
    if (device.framesPerSecond <= 0 || device.picturePath.isEmpty()) {
        return;
    }
    QImage picture(device.picturePath);
    if (picture.isNull()) {
        return;
    }
    // Stretched to exactly the device's size, whatever the picture's proportions, so the frame
    // matches the width and height sent with it.
    picture = picture.convertToFormat(QImage::Format_Grayscale8)
                  .scaled(device.width, device.height, Qt::IgnoreAspectRatio);
    auto frame = std::make_shared<std::vector<uchar>>(size_t(device.width) * device.height);
    // Copied row by row because QImage pads each row to a multiple of 4 bytes: a width of 1918
    // takes 1920 bytes there but 1918 in the frame.
    for (int y = 0; y < device.height; ++y) {
        std::memcpy(frame->data() + size_t(y) * device.width, picture.constScanLine(y),
                    size_t(device.width));
    }
    auto pump = std::make_shared<Pump>();
    // Whole microseconds: 30 frames per second gives 33333. The wait starts after each delivery,
    // so a callback taking 10 ms stretches the interval to about 43 ms.
    const auto period = std::chrono::microseconds(1000000 / device.framesPerSecond);
    const int width = device.width;
    const int height = device.height;
    // A plain pointer is enough, as stopStream() and clear() join the thread before they let go of
    // the Pump. A shared pointer in the lambda could leave the thread holding the last reference
    // to itself.
    Pump* raw = pump.get();
    pump->thread = std::thread([this, raw, frame, serial, period, width, height] {
        std::unique_lock<std::mutex> locker(raw->lock);
        // wait_for() gives false when the period ends without a stop, which is the signal to send
        // a frame. The first one thus comes one period after the start.
        while (!raw->wake.wait_for(locker, period, [raw] { return raw->stop; })) {
            // Unlocked during delivery so that halt() can set stop while a callback runs.
            locker.unlock();
            deliverFrame(serial, frame->data(), width, height, 1);
            locker.lock();
        }
    });
    found->second.pump = std::move(pump);
}

void StandInBus::stopStream(const QByteArray& serial) {
    std::shared_ptr<Pump> pump;
    {
        QMutexLocker locker(&m_lock);
        auto found = m_devices.find(serial);
        if (found == m_devices.end()) {
            return;
        }
        // Moving the pump out empties the slot under the lock, so two callers cannot both join the
        // same thread.
        pump = std::move(found->second.pump);
    }
    if (pump) {
        pump->halt();
    }
}

void StandInBus::setOpenFails(const QByteArray& serial, bool fails) {
    QMutexLocker locker(&m_lock);
    auto found = m_devices.find(serial);
    if (found != m_devices.end()) {
        found->second.device.openFails = fails;
    }
}

QList<StandInBus::Device> StandInBus::presentDevices() const {
    QMutexLocker locker(&m_lock);
    QList<Device> devices;
    for (const QByteArray& serial : m_order) {
        // at() relies on m_order and m_devices holding the same serials; addDevice() and clear()
        // change both under one lock.
        const Device& device = m_devices.at(serial).device;
        if (device.present) {
            devices.append(device);
        }
    }
    return devices;
}

bool StandInBus::find(const QByteArray& serial, Device* device) const {
    QMutexLocker locker(&m_lock);
    const auto found = m_devices.find(serial);
    if (found == m_devices.end()) {
        return false;
    }
    if (device) {
        *device = found->second.device;
    }
    return true;
}

bool StandInBus::isPresent(const QByteArray& serial) const {
    Device device;
    return find(serial, &device) && device.present;
}

void StandInBus::setCallback(const QByteArray& serial, FrameCallback callback) {
    QMutexLocker locker(&m_lock);
    auto found = m_devices.find(serial);
    if (found == m_devices.end()) {
        return;
    }
    Entry& entry = found->second;
    if (callback) {
        // A delivery already running holds its own reference to the previous callback, so
        // replacing it here does not destroy it in mid-call.
        entry.callback = std::make_shared<FrameCallback>(std::move(callback));
        return;
    }
    // Cleared before waiting so that no new delivery can begin; the loop then waits for those
    // already counted.
    entry.callback.reset();
    while (entry.inFlight > 0) {
        m_idle.wait(&m_lock);
    }
}

bool StandInBus::deliverFrame(const QByteArray& serial, const uchar* data, int width, int height,
                              int bytesPerPixel) {
    return deliverBytes(serial, data, width * height * bytesPerPixel, width, height, bytesPerPixel);
}

bool StandInBus::deliverBytes(const QByteArray& serial, const uchar* data, int length, int width,
                              int height, int bytesPerPixel) {
    std::shared_ptr<FrameCallback> callback;
    {
        QMutexLocker locker(&m_lock);
        auto found = m_devices.find(serial);
        if (found == m_devices.end() || !found->second.device.present || !found->second.callback) {
            return false;
        }
        // Taking the callback and raising the count in one locked step means setCallback() either
        // prevents this delivery or waits for it.
        callback = found->second.callback;
        ++found->second.inFlight;
    }
    (*callback)(data, length, width, height, bytesPerPixel);
    QMutexLocker locker(&m_lock);
    // Looked up again because m_lock was released during the callback.
    auto found = m_devices.find(serial);
    if (found != m_devices.end()) {
        --found->second.inFlight;
    }
    // Wakes all waiters, since m_idle is shared by the whole bus and each waiter checks its own
    // condition.
    m_idle.wakeAll();
    return true;
}
